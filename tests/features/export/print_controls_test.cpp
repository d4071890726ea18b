/*
 * Checks the small controls of a print: the timecode formatter and the timeline fields that use
 * it, the file type menu and the solo or mute switch. The formatter is tested as a plain function
 * from old and typed text to new text and caret, then once more through real key presses. The
 * selectors write straight into a shared print and report through a callback, so the tests count
 * callback calls and print notifications separately. Choosing a type notifies the print, while
 * switching the mode doesn't.
 */
#include "features/export/internal/print_controls.h"

#include "features/export/internal/timecode_input_formatter.h"
#include "prints_rig.h"

#include <QLineEdit>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(TimecodeInputFormatter, KeepsTheFormHoursMinutesSecondsFrames) {
    // Characters other than digits and colons are dropped, each field keeps its last two digits,
    // and the last four fields count. So a trailing colon shifts everything one field to the left
    // and leaves 00 for the frames. Hours, minutes and seconds stop at 59, but frames may go up to
    // 99. In the 160 case the cut gives 60, which is then limited to 59.
    const std::pair<QString, QString> cases[] = {
        {u""_s, u"00:00:00:00"_s},
        {u"1"_s, u"00:00:00:01"_s},
        {u"00:00:00:012"_s, u"00:00:00:12"_s},
        {u"00:00:00:123"_s, u"00:00:00:23"_s},
        {u"00:00:00:12:"_s, u"00:00:12:00"_s},
        {u"1:75:30:99"_s, u"01:59:30:99"_s},
        {u"99:00:00:00"_s, u"59:00:00:00"_s},
        {u"1:2:3:4:5"_s, u"02:03:04:05"_s},
        {u"0a1:b2-3"_s, u"00:00:01:23"_s},
        // A long field is cut before it is limited.
        {u"00:00:160:00"_s, u"00:00:59:00"_s},
        {u"00:00:00:99"_s, u"00:00:00:99"_s},
    };
    for (const auto &[typed, shown] : cases) {
        const TimecodeEditValue out =
            TimecodeInputFormatter::formatEditUpdate({u"00:00:00:00"_s, 0, 0}, {typed, 1, 1});
        // The caret always lands behind the last character, at 11, although it was at 1 in the
        // typed value.
        EXPECT_EQ(out, (TimecodeEditValue{shown, int(shown.size()), int(shown.size())})) << typed.toStdString();
    }
}

class PrintControlsTest : public test::PrintsRig {
protected:
    template <typename W>
    W *show(W *widget) {
        // The width is fixed before the widget is placed, so its layout doesn't depend on the
        // length of its text.
        widget->setFixedWidth(300);
        return place(widget);
    }

    std::shared_ptr<PrintModel> print = test::makePrint({.name = u"Mix"_s});
    int changes = 0;
    // Counts the reports of a control, apart from the print's own notifications.
    std::function<void()> onChanged = [this] { ++changes; };
};

TEST_F(PrintControlsTest, TimecodeFieldsFormatWhatIsTyped) {
    auto *section = show(new PrintTimelineSection(QString(), u"00:00:10:00"_s));
    QLineEdit *start = section->startController();
    EXPECT_EQ(section->stopController()->text(), u"00:00:10:00"_s) << "the stored text is shown as it is";
    // Each key acts on the text the previous one left. Typing 2 after 00:00:00:01 makes
    // 00:00:00:012, which is cut to 12 frames; the colon then moves the 12 to the seconds, and 3
    // fills the new frames field.
    const std::pair<QString, QString> typing[] = {
        {u"1"_s, u"00:00:00:01"_s}, {u"2"_s, u"00:00:00:12"_s}, {u"x"_s, u"00:00:00:12"_s},
        {u":"_s, u"00:00:12:00"_s}, {u"3"_s, u"00:00:12:03"_s},
    };
    for (const auto &[keys, shown] : typing) {
        QTest::keyClicks(start, keys);
        EXPECT_EQ(start->text(), shown) << keys.toStdString();
        // The caret has to stay at the end, or the next key would go into the middle of the text.
        EXPECT_EQ(start->cursorPosition(), shown.size());
    }
    // Clearing the field doesn't leave it empty: the formatter turns no text into zeros.
    start->selectAll();
    QTest::keyClick(start, Qt::Key_Backspace);
    EXPECT_EQ(start->text(), u"00:00:00:00"_s);
}

TEST_F(PrintControlsTest, TypeMenuOffersMonoOnlyWithProTools) {
    struct Case {
        bool proTools;
        FormatModel format;
        QString box;
        QStringList items;
        QString ticked;
    };
    // The two format values are the channel and whether each track gets its own file. The box
    // names the stored format even when the menu doesn't offer it.
    const Case cases[] = {
        {true, {Channel::stereo, false}, u"1 file (Interleaved)"_s,
         {u"1 file (Interleaved)"_s, u"1 file (Mono)"_s, u"Individual files (Interleaved)"_s, u"Individual files (Mono)"_s},
         u"1 file (Interleaved)"_s},
        {true, {Channel::mono, true}, u"Individual files (Mono)"_s,
         {u"1 file (Interleaved)"_s, u"1 file (Mono)"_s, u"Individual files (Interleaved)"_s, u"Individual files (Mono)"_s},
         u"Individual files (Mono)"_s},
        {false, {Channel::stereo, true}, u"Individual files (Interleaved)"_s,
         {u"1 file (Interleaved)"_s, u"Individual files (Interleaved)"_s}, u"Individual files (Interleaved)"_s},
        // A mono print in Logic Pro keeps its format; no item matches it.
        {false, {Channel::mono, false}, u"1 file (Mono)"_s, {u"1 file (Interleaved)"_s, u"Individual files (Interleaved)"_s},
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box.toStdString() + (c.proTools ? " Pro Tools" : " Logic Pro"));
        // The print is shared by all cases, so its format is replaced before the selector is made
        // from it.
        print->format = c.format;
        auto *selector = show(new PrintFormatSelector(print, c.proTools, onChanged));
        EXPECT_EQ(selector->box()->text(), c.box);
        click(selector->box());
        QMenu *menu = selector->openMenu();
        ASSERT_NE(menu, nullptr);
        QStringList items;
        // Stays empty when no action is checked, which is what the last case expects.
        QString ticked;
        for (QAction *action : menu->actions()) {
            items << action->text();
            if (action->isChecked()) {
                ticked = action->text();
            }
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(ticked, c.ticked);
        // The menu is closed here so that the next case opens one of its own.
        menu->close();
        settle();
    }
}

TEST_F(PrintControlsTest, ChoosingATypeSetsAndNotifiesThePrint) {
    int notified = 0;
    print->addListener([&] { ++notified; });
    auto *selector = show(new PrintFormatSelector(print, true, onChanged));
    click(selector->box());
    // Position 3 is the last of the four Pro Tools entries, the individual mono files.
    selector->openMenu()->actions().at(3)->trigger();
    settle();
    EXPECT_EQ(print->format.channel, Channel::mono);
    EXPECT_TRUE(print->format.individualTracks);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changes, 1);
    selector->refresh(true);
    EXPECT_EQ(selector->box()->text(), u"Individual files (Mono)"_s);
}

TEST_F(PrintControlsTest, ModeHalvesSetSoloOrMuteWithoutNotifying) {
    int notified = 0;
    print->addListener([&] { ++notified; });
    // Declared ahead of its assignment because the callback captures it by reference. The callback
    // runs only on a press, when the pointer has been set.
    PrintModeSelector *selector = nullptr;
    selector = show(new PrintModeSelector(print, [&] {
        ++changes;
        // The dialog's rebuild.
        selector->refresh();
    }));
    PrintModeSwitch *modes = selector->modeSwitch();
    // Without animation the thumb is at its final place right after a press, so its rectangle can
    // be compared at once.
    modes->setAnimationsEnabled(false);
    EXPECT_TRUE(modes->isSolo()) << "a new print is on S";
    EXPECT_EQ(modes->size(), QSize(104, 30));
    // The second press on the same half must not flip the mode back: the halves set a value, they
    // don't toggle it.
    const std::pair<int, bool> presses[] = {{1, false}, {1, false}, {0, true}};
    for (const auto &[segment, solo] : presses) {
        QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(segment).center().toPoint());
        EXPECT_EQ(print->isSetSoloExport, solo);
        EXPECT_EQ(modes->isSolo(), solo);
        // The switch is 104 wide, so each half takes 52 and the thumb starts at 0 for solo or at
        // 52 for mute.
        EXPECT_EQ(modes->thumbRect().left(), solo ? 0 : 52);
    }
    // The repeated press is reported as well, hence three changes for three presses.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(notified, 0);
}

} // namespace
} // namespace kavrin
