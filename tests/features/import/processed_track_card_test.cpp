/*
 * Checks what a track's card shows in the import list, first as plain values and then as a live
 * widget. The info line is worked out from the track and a set of card values (import setting,
 * session rate and depth, DAW), so its rules are tested without a window. The widget tests then
 * show tracks on a real card and read back its labels, sizes and buttons. One card is reused for
 * several tracks, so state left from the track before would show up as a failure. The last test
 * covers the rename field's keys.
 */
#include "features/import/internal/processed_track_card.h"

#include "widget_harness.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Builds a track that is ready to be shown. The type is "drums" unless the caller gives another,
// which matters because "others" brings up the card's warning.
std::shared_ptr<Instrument> trackWith(Json info, const QString &type = u"drums"_s) {
    auto track = Instrument::create({.color = 0xFF3A7BD5, .info = std::move(info), .name = u"Kick"_s,
                                     .oldName = u"Kick.wav"_s, .type = type});
    // Without this flag the info line is not shown at all, as the pending track further down
    // proves.
    track->processed = true;
    track->nameText = track->name;
    return track;
}

// With setting "1" the line gives the session's values, since the file will be converted to them;
// where the session has none (rate 0, empty depth) it falls back to the file's own in amber. With
// "2" the file's values stand and are not amber. Rates come from Hz as kHz with at least one
// decimal: 44100 gives "44.1", 48000 gives "48.0" and 22050 keeps both decimals as "22.05".
TEST(ProcessedInfoLine, ChannelsRateDepthAndTheirColours) {
    const Json file44 = {{"channels", 2}, {"sample_rate", 44100}, {"bit_depth", 16}};
    const struct {
        const char *name;
        Json info;
        Daw daw;
        QString importSetting;
        double sessionRate;
        QString sessionDepth;
        const char *f2m; // the analysis's type, or none
        const char *channels, *rate, *dash, *depth;
        bool rateAmber, depthAmber;
    } cases[] = {
        {"copy & convert into a 48 kHz session", file44, Daw::protools, u"1"_s, 48.0, u"24"_s, nullptr,
         "Stereo", "48.0 kHz", " - ", "24 bit", false, false},
        {"copy & convert without session values: the file's own, amber", file44, Daw::protools, u"1"_s, 0, u""_s,
         nullptr, "Stereo", "44.1 kHz", " - ", "16 bit", true, true},
        {"copy keeps the file's values", file44, Daw::protools, u"2"_s, 48.0, u"24"_s, nullptr, "Stereo",
         "44.1 kHz", " - ", "16 bit", false, false},
        {"Logic Pro shows the file's rate alone", Json{{"channels", 1}, {"sample_rate", 22050}, {"bit_depth", 24}},
         Daw::logicpro, u"1"_s, 48.0, u"24"_s, nullptr, "Mono", "22.05 kHz", "", "", false, false},
        {"no rate: no rate or depth text", Json{{"channels", 2}}, Daw::protools, u"1"_s, 0, u""_s, nullptr,
         "Stereo", "", " - ", "", false, false},
        {"a hard panned stereo file becomes mono", file44, Daw::protools, u"2"_s, 0, u""_s, "Hard Panned Left",
         "Mono", "44.1 kHz", " - ", "16 bit", false, false},
        // An MP3 has no bit depth: none is shown unless the import converts it to the session's.
        {"an MP3 kept as it is shows no depth", Json{{"channels", 2}, {"sample_rate", 44100}}, Daw::protools,
         u"2"_s, 48.0, u"24"_s, nullptr, "Stereo", "44.1 kHz", " - ", "", false, false},
        {"an MP3 converted shows the session's depth", Json{{"channels", 2}, {"sample_rate", 44100}},
         Daw::protools, u"1"_s, 48.0, u"24"_s, nullptr, "Stereo", "48.0 kHz", " - ", "24 bit", false, false},
        {"six channels are counted", Json{{"channels", 6}, {"sample_rate", 48000}, {"bit_depth", 24}}, Daw::protools,
         u"2"_s, 48.0, u"24"_s, nullptr, "6 ch", "48.0 kHz", " - ", "24 bit", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto track = trackWith(c.info);
        // The analysis result is held in two fields, the JSON and its flag, so both are set
        // together.
        if (c.f2m != nullptr) {
            track->f2m = Json{{"type", c.f2m}};
            track->hasF2m = true;
        }
        const ProcessedCardValues values{.importSettings = c.importSetting,
                                         .sessionRateKHz = c.sessionRate,
                                         .sessionBitDepth = c.sessionDepth,
                                         .currentDaw = c.daw};
        ProcessedInfoLine line = processedInfoLine(*track, values);
        // A hidden line would make the text checks below meaningless, so the test stops here if it
        // is not shown.
        ASSERT_TRUE(line.shown);
        EXPECT_EQ(line.channels, QString::fromLatin1(c.channels));
        EXPECT_EQ(line.rate, QString::fromLatin1(c.rate));
        EXPECT_EQ(line.dash, QString::fromLatin1(c.dash));
        EXPECT_EQ(line.depth, QString::fromLatin1(c.depth));
        EXPECT_EQ(line.rateAmber, c.rateAmber);
        EXPECT_EQ(line.depthAmber, c.depthAmber);
        // A selected track is never amber.
        track->setIsSelected(true);
        line = processedInfoLine(*track, values);
        EXPECT_FALSE(line.rateAmber || line.depthAmber);
    }
    // Nothing before classification or without information.
    auto pending = trackWith(file44);
    pending->processed = false;
    EXPECT_FALSE(processedInfoLine(*pending, {}).shown);
    // This track is processed, so the empty information alone hides the line.
    EXPECT_FALSE(processedInfoLine(*trackWith(Json::object()), {}).shown);
}

// The class name shows whole where the line has room, and is cut by the ellipsis only where not.
TEST(ProcessedTrackCardView, TheClassLabelIsCutOnlyWhereTheCardHasNoRoom) {
    test::InstalledTheme theme;
    // The class lists "shaker" among its types, and the track's instrumentType is "shaker"; that
    // match is what gives the track this class name.
    InstrumentClass percussion({.color = 1, .id = u"percussion"_s, .types = {{u"shaker"_s, u"shaker"_s}},
                                .name = u"Orchestral Percussion, Mallets and Ethnic Drums"_s});
    const auto track = trackWith(Json{{"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}});
    track->instrumentType = u"shaker"_s;
    const QString className = u"Orchestral Percussion, Mallets and Ethnic Drums"_s;
    EXPECT_EQ(processedInfoLine(*track, {.classes = {percussion}}).classLabel, className);
    // In a row, as the list holds it: the row decides the width.
    QWidget row;
    row.resize(700, 100);
    // The row is the card's parent and deletes it, so the reference needs no delete of its own.
    auto &card = *new ProcessedTrackCard(&row);
    test::showForInput(row);
    const struct {
        int width;
        bool whole;
    } cases[] = {{450, true}, {200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        card.setGeometry(0, 0, c.width, ProcessedTrackCard::kClosedHeight);
        card.showTrack(track, {.classes = {percussion}, .halfWindowWidth = c.width});
        // Lets pending layout and resize events run, so that the label has its final text and
        // geometry before they are read.
        QCoreApplication::processEvents();
        ElidedLabel *label = card.classLabel();
        // The full text stays whole even when the shown text is cut, so the two are compared
        // separately.
        EXPECT_EQ(label->fullText(), className);
        EXPECT_EQ(label->text() == className, c.whole) << label->text().toStdString() << " in " << card.width();
        // Measured in the label's own font: whatever text is shown, cut or whole, has to fit its
        // width in pixels.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        // Never over the rate and depth in the middle.
        EXPECT_GE(label->geometry().left(), card.depthLabel()->geometry().right());
    }
}

TEST(ProcessedInfoLine, TheNameIsCutToItsRoom) {
    // (450 - 105) / 7 = 49 characters.
    EXPECT_EQ(nameRoom(450), 49);
    // A card of 100 is narrower than the 105 set aside, which leaves room for no characters.
    EXPECT_EQ(nameRoom(100), 0);
}

// Takes one card through a silent track, an "others" track, a normal one, a long name and an
// opened one, then presses its menu button.
TEST(ProcessedTrackCardView, SilenceOthersAndTheMenuButton) {
    ProcessedTrackCard card;
    card.resize(450, ProcessedTrackCard::kClosedHeight);
    test::showForInput(card);
    // Silence is given as the string "True", not as a JSON boolean.
    const auto silent = trackWith(Json{{"channels", 1}, {"sample_rate", 48000}, {"is_silence", "True"}});
    card.showTrack(silent, {});
    EXPECT_FALSE(card.nameLabel()->isVisible());
    EXPECT_FALSE(card.classLabel()->isVisible());

    const auto others = trackWith(Json{{"channels", 1}, {"sample_rate", 48000}}, u"others"_s);
    card.showTrack(others, {.halfWindowWidth = 500});
    EXPECT_TRUE(card.warning()->isVisible());
    EXPECT_EQ(card.warning()->toolTip(), u"Check audio file"_s);
    // The warning costs the name 26 pixels: 500 - 160 = 340 with it, against 500 - 134 = 366
    // without it below.
    EXPECT_EQ(card.nameLabel()->width(), 500 - 160);
    // The same information under the default type "drums", so the type alone makes the warning go
    // and the name grow.
    card.showTrack(trackWith(others->info.toJson()), {.halfWindowWidth = 500});
    EXPECT_FALSE(card.warning()->isVisible());
    EXPECT_EQ(card.nameLabel()->width(), 500 - 134);

    const auto longName = trackWith(others->info.toJson());
    longName->name = QString(60, u'n');
    // At a half window width of 450 there is room for 49 characters, so 60 are cut to 49 and the
    // dots come on top of that.
    card.showTrack(longName, {.halfWindowWidth = 450});
    EXPECT_EQ(card.nameLabel()->text(), QString(49, u'n') + u"..."_s);

    const auto opened = trackWith(others->info.toJson());
    opened->isopened = true;
    card.showTrack(opened, {});
    EXPECT_EQ(card.height(), ProcessedTrackCard::kOpenedHeight);

    QList<QPoint> asked;
    card.onMenu = [&](QPoint global) { asked << global; };
    QToolButton *button = card.menuButton();
    // The menu is asked for on the press, before any release, and at the pointer's place in screen
    // coordinates rather than the button's.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 6));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], button->mapToGlobal(QPoint(5, 6)));
    // Ends the press, so the button is not left held down.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 6));
}

// Tab and Shift+Tab reach the field's handler instead of moving the focus.
TEST(ProcessedTrackCardView, TheRenameFieldTakesTabAndBacktab) {
    QWidget window;
    auto *field = new RenameField(&window);
    // A second field gives Tab somewhere to go; without it the focus would stay put even if the
    // key were not taken.
    auto *next = new QLineEdit(&window);
    next->move(0, 40);
    test::showForInput(window);
    field->setFocus();
    QList<int> steps;
    int entered = 0;
    int cancelled = 0;
    field->onTab = [&](int step) { steps << step; };
    field->onEnter = [&] { ++entered; };
    field->onCancel = [&] { ++cancelled; };
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Enter);
    QTest::keyClick(field, Qt::Key_Escape);
    // Tab steps forward as 1 and Shift+Tab back as -1.
    EXPECT_EQ(steps, (QList<int>{1, -1}));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(field->hasFocus());
}

} // namespace
} // namespace kavrin
