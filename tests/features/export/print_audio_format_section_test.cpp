/*
 * Drives the audio format section of the print settings through real clicks and keys, then
 * compares the widgets with the format list and the selected index behind them. Two plain tests
 * pin the index and sample rate rules; the fixture tests seed the formats first, open the section,
 * act on it and read both sides back. The buttons are numbered from 1 while the selected index
 * counts from 0, so the tests shift by one between them. The refresh count tells how often an
 * action asked for a rebuild. Table tests pop the section after each case, because the next case
 * opens it again.
 */
#include "features/export/internal/delete_confirmation.h"
#include "features/export/internal/print_format_rules.h"
#include "features/kit/settings_toggle.h"
#include "print_sections_rig.h"
#include "ui/controls/custom_circular_button.h"
#include "ui/controls/zelta_switch.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::PrintSectionsRig;

class PrintAudioFormatSectionTest : public PrintSectionsRig {
protected:
    // Takes the number as printed on the button, so number(1) belongs to index 0. The tests rely
    // on null when no such button is shown.
    CustomCircularButton *number(int n) const {
        return shown<CustomCircularButton>(audio, u"formatButton%1"_s.arg(n));
    }
    QWidget *plus() const { return shown<QWidget>(audio, u"addFormatButton"_s); }

    // Hovers the number to show its badge and clicks the badge.
    void clickBadge(int n) {
        // ASSERT macros return only from the function they stand in, so a failure here ends this
        // helper and the calling test still runs on.
        CustomCircularButton *button = number(n);
        ASSERT_NE(button, nullptr);
        // The hover has to come first: the badge is hidden until the pointer is over the circle,
        // and the click below aims at the badge's own hit box.
        QTest::mouseMove(button, button->circleBox().center());
        ASSERT_TRUE(button->isCloseBadgeVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->closeHitBox().center());
        settle();
    }

    // Stands for the formats by sample rate, in list order. A removal test needs a different rate
    // for each format, or it couldn't tell which one went.
    std::vector<int> rates() const {
        std::vector<int> out;
        for (const auto &format : formatList->formats()) {
            out.push_back(format->sampleRate);
        }
        return out;
    }

    // Collects the labels in the order findChildren yields them, and the tests compare whole
    // lists, so a changed order of the checkboxes fails just as a missing one does.
    QStringList logicOptions() const {
        QStringList labels;
        for (auto *box : audio->findChildren<ZeltaCheckbox *>()) {
            // isVisibleTo asks only about the widgets between the box and the section, so a box
            // hidden by the section is left out whatever the state of the window around it.
            if (box->isVisibleTo(audio)) {
                labels << box->accessibleName();
            }
        }
        return labels;
    }
};

TEST(PrintFormatRules, RemovalIndexRule) {
    struct Case {
        int removed, selected, expected;
    };
    // The selection moves down by one when the removed index is at or before it, but not below 0.
    // Removing 1 with 2 selected gives 1, and removing 0 with 0 selected stays at 0. Removing a
    // later one, such as 3 with 0 selected, changes nothing.
    const Case cases[] = {
        {2, 2, 1}, {0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {0, 2, 1}, {2, 1, 1}, {3, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(selectedIndexAfterRemoval(c.removed, c.selected), c.expected)
            << "removed " << c.removed << ", selected " << c.selected;
    }
}

TEST(PrintFormatRules, ShownSampleRateMatchesWholeKilohertzElse48) {
    // The comparison is on rate / 1000 without the remainder: 44000 and 44100 both give 44, and
    // 96999 gives 96, so it shows as 96000. 22050 gives 22, which no offered rate has, so it falls
    // back to 48000, as do 0 and 384000.
    const std::pair<int, int> cases[] = {
        {44100, 44100}, {44000, 44100}, {48000, 48000}, {88200, 88200}, {96999, 96000}, {176400, 176400},
        {192000, 192000}, {22050, 48000}, {32000, 48000}, {0, 48000}, {384000, 48000},
    };
    for (const auto &[stored, shown] : cases) {
        EXPECT_EQ(shownSampleRate(stored), shown) << stored;
    }
}

TEST_F(PrintAudioFormatSectionTest, RemovingAFormatKeepsTheRightOneShown) {
    struct Case {
        const char *name;
        // Counts from 0, unlike removeNumber below, which is the number on the button.
        int selected;
        int removeNumber;
        bool confirm;
        std::vector<int> left;
        int selectedAfter;
    };
    // In the second case index 2 (96000) is shown and button 2 (index 1) is removed. 96000 then
    // slides to index 1, so the selection has to become 1 for the same format to stay on screen.
    const Case cases[] = {
        {"the shown last one: the one before shows", 2, 3, true, {44100, 48000}, 1},
        {"an earlier one: the same format shows, one number lower", 2, 2, true, {44100, 96000}, 1},
        {"a later one: the index stays", 0, 3, true, {44100, 48000}, 0},
        {"the shown second: the first shows", 1, 2, true, {44100, 96000}, 0},
        {"dismissed: nothing changes", 2, 3, false, {44100, 48000, 96000}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        formats({44100, 48000, 96000}, c.selected);
        openAudio();
        // Set to zero after opening, so the count checked below belongs to the removal alone.
        refreshes = 0;
        clickBadge(c.removeNumber);
        auto *alert = popup<DeleteConfirmationDialog>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Do you want to delete this audio format?"_s);
        click(alert->findChild<QWidget *>(c.confirm ? u"Delete"_s : u"Dismiss"_s));

        // Either answer closes the dialog; only the confirmed one may touch the list.
        EXPECT_EQ(popup<DeleteConfirmationDialog>(), nullptr);
        EXPECT_EQ(rates(), c.left);
        EXPECT_EQ(selectedIndex->value(), c.selectedAfter);
        EXPECT_EQ(refreshes, c.confirm ? 1 : 0);
        // Walks all remaining buttons, so a second button left selected by mistake is caught too.
        for (int n = 1; n <= int(c.left.size()); ++n) {
            ASSERT_NE(number(n), nullptr);
            EXPECT_EQ(number(n)->isSelected(), n - 1 == c.selectedAfter) << n;
        }
        // The number past the end has to be gone: after one of three formats is removed, button 3
        // no longer exists.
        EXPECT_EQ(number(int(c.left.size()) + 1), nullptr);
        root.pop();
        settle();
    }
}

TEST_F(PrintAudioFormatSectionTest, TheFirstFormatHasNoBadgeAndTheOnlyOneIsNeverRemoved) {
    formats({44100, 48000});
    openAudio();
    // Without the hover a hidden badge would prove nothing, since the badges of other formats also
    // appear only under the pointer.
    QTest::mouseMove(number(1), number(1)->circleBox().center());
    EXPECT_FALSE(number(1)->isCloseBadgeVisible());
    // The keyboard's removal of the first format asks nothing either.
    number(1)->setFocus();
    QTest::keyClick(number(1), Qt::Key_Delete);
    settle();
    EXPECT_EQ(popup<DeleteConfirmationDialog>(), nullptr);
    EXPECT_EQ(formatList->formats().size(), 2u);
}

TEST_F(PrintAudioFormatSectionTest, PlusAddsADefaultFormatUpToSixWithoutShowingIt) {
    // Five formats leave room for exactly one more, and index 1 is selected so that a jump to the
    // new format would be noticed.
    formats({48000, 48000, 48000, 48000, 48000}, 1);
    openAudio();
    refreshes = 0;
    click(plus());
    ASSERT_EQ(formatList->formats().size(), 6u);
    // Refers to the object held by the list, so it's read only before the removal further down.
    const auto &added = *formatList->formats().back();
    EXPECT_EQ(added.audioFormat, AudioFormat::wav);
    EXPECT_EQ(added.bitDepth, 24);
    EXPECT_EQ(added.sampleRate, 44100);
    EXPECT_EQ(added.fileFormat, FileFormat::interleaved);
    EXPECT_FALSE(added.routeOutput.has_value());
    EXPECT_EQ(selectedIndex->value(), 1);
    EXPECT_EQ(refreshes, 1);
    // The plus goes away at six formats and has to come back once the list is at five again.
    EXPECT_EQ(plus(), nullptr);
    ASSERT_NE(number(6), nullptr);

    // A number selects its format; the shown one again does nothing.
    click(number(6));
    EXPECT_EQ(selectedIndex->value(), 5);
    EXPECT_EQ(picker(audio, u"Sample rate"_s)->currentText(), u"44.1 kHz"_s);
    // The count was 1 after the plus and 2 after the first click on 6. This repeated click must
    // leave it at 2.
    click(number(6));
    EXPECT_EQ(refreshes, 2);

    // The removed format is the shown one at index 5, so the selection steps back to 4.
    clickBadge(6);
    click(popup<DeleteConfirmationDialog>()->findChild<QWidget *>(u"Delete"_s));
    EXPECT_EQ(formatList->formats().size(), 5u);
    EXPECT_EQ(selectedIndex->value(), 4);
    EXPECT_NE(plus(), nullptr);
}

TEST_F(PrintAudioFormatSectionTest, FieldsFollowTheDawTheMasterBounceAndTheFormat) {
    struct Case {
        const char *name;
        Daw daw;
        bool includeMaster;
        Method method;
        AudioFormat type;
        int index;
        QStringList pickers;
        bool suffix;
        QStringList options;
    };
    const Daw proTools = Daw::protools, logic = Daw::logicpro;
    // MP3 swaps the bit depth for a quality picker, and the suffix switch belongs to index 0
    // alone. Logic Pro hides the sample rate unless the master is bounced; with the master it
    // drops the automation and bypass options, and the second cycle pass appears for the online
    // method only.
    const Case cases[] = {
        {"Pro Tools, first format", proTools, false, Method::online, AudioFormat::wav, 0,
         {u"Type"_s, u"Bit depth"_s, u"Sample rate"_s}, true, {}},
        {"Pro Tools, second format as MP3", proTools, true, Method::online, AudioFormat::mp3, 1,
         {u"Type"_s, u"MP3 quality"_s, u"Sample rate"_s}, false, {}},
        {"Logic without the master", logic, false, Method::online, AudioFormat::aiff, 0,
         {u"Type"_s, u"Bit depth"_s, u"Normalize"_s}, true,
         {u"Include Audio Tail"_s, u"Include Automations"_s, u"Add to Project"_s, u"Bypass Effects"_s}},
        {"Logic through the master in realtime", logic, true, Method::online, AudioFormat::wav, 1,
         {u"Type"_s, u"Bit depth"_s, u"Normalize"_s, u"Sample rate"_s}, false,
         {u"Include Audio Tail"_s, u"Add to Project"_s, u"2nd Cycle Pass"_s}},
        {"Logic through the master offline", logic, true, Method::offline, AudioFormat::mp3, 0,
         {u"Type"_s, u"MP3 quality"_s, u"Normalize"_s, u"Sample rate"_s}, true,
         {u"Include Audio Tail"_s, u"Add to Project"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        daw(c.daw);
        model->includeMaster = c.includeMaster;
        model->method = c.method;
        formats({44100, 44100}, c.index);
        // The type is written straight into the format before the section opens, so the section is
        // built from it.
        formatList->formats()[std::size_t(c.index)]->audioFormat = c.type;
        openAudio();
        EXPECT_EQ(pickerCaptions(audio), c.pickers);
        EXPECT_EQ(shown<SettingsToggle>(audio, u"addSuffixFormat"_s) != nullptr, c.suffix);
        // The divider needs something below it: the suffix switch or Logic Pro's options. Only the
        // second format in Pro Tools has neither.
        EXPECT_EQ(shown<QWidget>(audio, u"divider"_s) != nullptr, c.suffix || c.daw == logic);
        EXPECT_EQ(logicOptions(), c.options);
        root.pop();
        settle();
    }
}

TEST_F(PrintAudioFormatSectionTest, ShownRateAndDepthLeaveOddStoredValuesUntilAPick) {
    struct Case {
        int rate;
        int bits;
        QString rateShown;
        QString bitsShown;
    };
    // 22050 matches no offered rate and reads as 48 kHz, while the depth is shown as stored, even
    // 20, which the menu doesn't offer.
    const Case cases[] = {
        {22050, 20, u"48 kHz"_s, u"20 Bit"_s},
        {44000, 16, u"44.1 kHz"_s, u"16 Bit"_s},
        {88200, 32, u"88.2 kHz"_s, u"32 Bit"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        formats({c.rate});
        formatList->formats()[0]->bitDepth = c.bits;
        openAudio();
        // Reads the text on the box itself, because a stored 20 Bit shows there without being one
        // of the entries.
        EXPECT_EQ(picker(audio, u"Sample rate"_s)->box()->text(), c.rateShown);
        EXPECT_EQ(picker(audio, u"Bit depth"_s)->box()->text(), c.bitsShown);
        EXPECT_EQ(entries(picker(audio, u"Bit depth"_s)), (QStringList{u"16 Bit"_s, u"24 Bit"_s, u"32 Bit"_s}));
        // Opening the section mustn't write the displayed fallback back: the model still holds
        // 22050 while the box says 48 kHz.
        EXPECT_EQ(formatList->formats()[0]->sampleRate, c.rate);
        EXPECT_EQ(formatList->formats()[0]->bitDepth, c.bits);
        root.pop();
        settle();
    }

    formats({22050});
    formatList->formats()[0]->bitDepth = 20;
    openAudio();
    int notified = 0;
    formatList->formats()[0]->addListener([&] { ++notified; });
    choose(picker(audio, u"Sample rate"_s), u"96 kHz"_s);
    choose(picker(audio, u"Bit depth"_s), u"24 Bit"_s);
    EXPECT_EQ(formatList->formats()[0]->sampleRate, 96000);
    EXPECT_EQ(formatList->formats()[0]->bitDepth, 24);
    EXPECT_EQ(picker(audio, u"Bit depth"_s)->box()->text(), u"24 Bit"_s);
    // Two picks give two notifications from the format and two refreshes, one of each per pick.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(PrintAudioFormatSectionTest, SwitchingToMp3KeepsTheBitDepth) {
    formats({48000});
    // 32 isn't the 24 that a newly added format gets, so a reset to the default on the change of
    // type would show up.
    formatList->formats()[0]->bitDepth = 32;
    openAudio();
    choose(picker(audio, u"Type"_s), u"MP3"_s);
    const auto &format = *formatList->formats()[0];
    EXPECT_EQ(format.audioFormat, AudioFormat::mp3);
    EXPECT_EQ(format.bitDepth, 32);
    EXPECT_EQ(entries(picker(audio, u"MP3 quality"_s)),
              (QStringList{u"Low (128 kbps)"_s, u"Medium (192 kbps)"_s, u"High (320 kbps)"_s}));
    EXPECT_EQ(picker(audio, u"Bit depth"_s), nullptr);
    choose(picker(audio, u"MP3 quality"_s), u"Medium (192 kbps)"_s);
    EXPECT_EQ(format.mp3Quality, MP3Quality::medium);
}

TEST_F(PrintAudioFormatSectionTest, AnIndexPastARecalledListShowsTheLastFormat) {
    // Index 4 points past the two formats added below. Opening the section has to pull it back to
    // 1, the last valid index, and store that value.
    selectedIndex->setValue(4);
    formatList->clearQuietly();
    formatList->addAudioF(MultipleAudioFormatModel::create({.sampleRate = 44100}));
    formatList->addAudioF(MultipleAudioFormatModel::create({.sampleRate = 96000}));
    openAudio();
    EXPECT_EQ(selectedIndex->value(), 1);
    EXPECT_TRUE(number(2)->isSelected());
    EXPECT_EQ(picker(audio, u"Sample rate"_s)->currentText(), u"96 kHz"_s);
}

TEST_F(PrintAudioFormatSectionTest, SuffixSwitchIsStoredQuietlyAndLogicOptionsToggleTheirFormat) {
    daw(Daw::logicpro);
    model->includeMaster = false;
    formats({44100});
    openAudio();
    // Both listeners are added after opening, so they count only what the clicks cause.
    int modelNotified = 0;
    model->addListener([&] { ++modelNotified; });
    int formatNotified = 0;
    formatList->formats()[0]->addListener([&] { ++formatNotified; });

    click(shown<SettingsToggle>(audio, u"addSuffixFormat"_s)->toggleSwitch());
    EXPECT_TRUE(model->usePrefixSampleRate);
    EXPECT_TRUE(shown<SettingsToggle>(audio, u"addSuffixFormat"_s)->value());
    // The switch writes to the model without notifying its listeners; the refresh callback is what
    // brings the new value to the screen.
    EXPECT_EQ(modelNotified, 0);
    EXPECT_EQ(refreshes, 1);

    click(shown<ZeltaCheckbox>(audio, u"Bypass Effects"_s));
    click(shown<ZeltaCheckbox>(audio, u"Include Audio Tail"_s));
    const auto &format = *formatList->formats()[0];
    EXPECT_TRUE(format.bypassEffects);
    EXPECT_FALSE(format.includeAudioTail);
    EXPECT_TRUE(shown<ZeltaCheckbox>(audio, u"Bypass Effects"_s)->value());
    // Each checkbox notifies the format and refreshes once, so the refresh count goes from the
    // switch's 1 to 3.
    EXPECT_EQ(formatNotified, 2);
    EXPECT_EQ(refreshes, 3);
}

} // namespace
} // namespace kavrin
