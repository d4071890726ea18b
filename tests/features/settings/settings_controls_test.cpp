/*
 * Checks the small controls that settings are built from, by clicking them and reading back
 * labels, geometry and stored values. Pickers and toggles do not adopt a new value themselves:
 * they report the choice to a callback and go on showing what they were built with until their
 * owner makes a new one. The Cancel and Confirm pair is tried on a navigator stack, where it may
 * close its own page and nothing else. The colour style picker is run once for each detected DAW
 * against the instrument notifier, to see which of two stored styles it changes.
 */
#include "features/kit/settings_card.h"
#include "features/kit/settings_picker.h"
#include "features/kit/settings_toggle.h"
#include "features/settings/internal/view/controls/cancel_save.h"
#include "features/settings/internal/view/controls/style_pickers.h"
#include "settings_needs_rig.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/zelta_switch.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"

#include "run_task.h"
#include "settings_rig.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A scoped enum does not convert to or from int, so a picker over it has to hand back the entry's
// value and could not pass an index by mistake.
enum class Method { online, offline, automatic };

// The values have gaps, so they differ from the positions 0, 1 and 2, and a mix-up of value and
// index becomes visible.
const std::vector<SettingsPickerItem<int>> heights{{0, u"Micro"_s}, {3, u"Medium"_s}, {7, u"Fit to window"_s}};

TEST(SettingsPicker, ShowsTheEntryOfTheValueOrAnEmptyBoxAndStillOffersEveryEntry) {
    test::InstalledTheme theme;
    struct Case {
        int value;
        QString shown;
    };
    // The value 2 would be "Fit to window" if it were read as an index; as a value it matches no
    // entry, so the box stays empty, as it does for -1.
    for (const Case &c : {Case{0, u"Micro"_s}, Case{7, u"Fit to window"_s}, Case{2, u""_s}, Case{-1, u""_s}}) {
        SettingsPicker<int> picker(u"Track height"_s, c.value, heights, {}, 200);
        EXPECT_EQ(picker.currentText(), c.shown) << c.value;
        EXPECT_EQ(picker.box()->text(), c.shown) << c.value;
        EXPECT_EQ(picker.itemLabels(), (QStringList{u"Micro"_s, u"Medium"_s, u"Fit to window"_s})) << c.value;
    }
}

TEST(SettingsPicker, AChoiceInTheMenuReportsThatEntrysTypedValue) {
    test::InstalledTheme theme;
    std::vector<Method> reported;
    const std::vector<SettingsPickerItem<Method>> methods{
        {Method::online, u"Online"_s}, {Method::offline, u"Offline"_s}, {Method::automatic, u"Auto"_s}};
    SettingsPicker<Method> picker(u"Export method"_s, Method::online, methods,
                                  [&](const Method &method) { reported.push_back(method); }, 160);
    test::showForInput(picker);
    // The picker goes on showing Online after the first choice, so the second one picks the entry
    // already shown and must be reported all the same.
    test::SettingsRig::choose(&picker, u"Auto"_s);
    test::SettingsRig::choose(&picker, u"Online"_s);
    EXPECT_EQ(reported, (std::vector<Method>{Method::automatic, Method::online}));
    EXPECT_EQ(picker.currentText(), u"Online"_s) << "it shows what its owner gives it, not the choice";

    // Three entries make 0 to 2 the valid indexes; these two lie just outside on either side.
    picker.choose(3);
    picker.choose(-1);
    EXPECT_EQ(reported.size(), 2U) << "an index of no entry is ignored";
}

TEST(SettingsPicker, ALongCaptionIsCutAndTheBoxKeepsItsWidth) {
    test::InstalledTheme theme;
    const QString caption = u"A caption far too long to fit in a picker this narrow"_s;
    SettingsPicker<int> picker(caption, 0, heights, {}, 150);
    picker.show();
    EXPECT_EQ(picker.label(), caption);
    EXPECT_NE(picker.shownCaption(), caption);
    EXPECT_TRUE(picker.shownCaption().endsWith(u"\u2026"_s)) << picker.shownCaption().toStdString();
    EXPECT_EQ(picker.width(), 150);
    EXPECT_EQ(picker.box()->width(), 150);

    // At the same width a caption that fits comes out whole, so the cut depends on the text and is
    // not applied to every picker.
    SettingsPicker<int> shortOne(u"Track height"_s, 0, heights, {}, 150);
    EXPECT_EQ(shortOne.shownCaption(), u"Track height"_s);
}

TEST(SettingsToggle, AFlipAsksForTheOtherValueAndTheGearShowsOnlyWithItsAction) {
    test::InstalledTheme theme;
    for (const bool withGear : {false, true}) {
        std::vector<bool> asked;
        int gearPresses = 0;
        SettingsToggle toggle(u"Strip Silence"_s, true, [&](bool on) { asked.push_back(on); },
                              withGear ? std::function<void()>([&] { ++gearPresses; }) : std::function<void()>(),
                              210);
        test::showForInput(toggle);
        EXPECT_EQ(toggle.width(), 210);
        // right() is the last pixel of the switch, so one ending at 39 has its first free pixel at
        // 40, and the gap of 8 puts the label at 48.
        EXPECT_EQ(toggle.findChild<QLabel *>()->geometry().left(),
                  toggle.toggleSwitch()->geometry().right() + 1 + 8)
            << "the label sits right after the switch";

        QTest::mouseClick(toggle.toggleSwitch(), Qt::LeftButton);
        // The toggle was built switched on, so the click asks for off.
        EXPECT_EQ(asked, std::vector<bool>{false});
        EXPECT_TRUE(toggle.value()) << "the toggle keeps nothing; its owner rebuilds it";

        if (!withGear) {
            EXPECT_EQ(toggle.settingsButton(), nullptr);
            continue;
        }
        ASSERT_NE(toggle.settingsButton(), nullptr);
        EXPECT_EQ(toggle.settingsButton()->geometry().right(), toggle.width() - 1) << "at the right edge";
        QTest::mouseClick(toggle.settingsButton(), Qt::LeftButton);
        EXPECT_EQ(gearPresses, 1);
    }
}

TEST(SettingsCard, PickersWrapOntoANewLineWhenTheCardIsNarrow) {
    test::InstalledTheme theme;
    std::vector<QWidget *> pickers;
    for (int i = 0; i < 3; ++i) {
        pickers.push_back(new SettingsPicker<int>(u"Picker"_s, 0, heights, {}, 200));
    }
    SettingsCard card(u"General"_s, wrapRow(pickers));
    // Three pickers of 200 need at least 600: a card of 900 holds them in one line, 500 has room
    // for two and wraps the third, and 250 puts each on its own line.
    for (const auto &[width, lines] : std::vector<std::pair<int, int>>{{900, 1}, {500, 2}, {250, 3}}) {
        // QWidget answers -1 when its height does not depend on its width; a fixed 400 is used
        // then.
        card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 400);
        card.show();
        // Layout requests are delivered as events, so they have to be processed before the
        // positions are read.
        QCoreApplication::processEvents();
        // Pickers in one line share their top, so the number of different tops is the number of
        // lines.
        QSet<int> rows;
        for (QWidget *picker : pickers) {
            rows.insert(picker->geometry().top());
            EXPECT_LE(picker->geometry().right(), card.child()->width() - 1) << width;
        }
        EXPECT_EQ(rows.size(), lines) << width;
        EXPECT_GE(card.child()->height(), pickers.back()->geometry().bottom()) << "the row grows with its lines";
    }
}

// A navigator with two pages under a settings-like page that holds the Cancel / Confirm pair.
struct CancelSaveTest : ::testing::Test {
    // The settings page is pushed last and so starts on top, the one position from which the pair
    // may close it.
    CancelSaveTest() {
        navigator.push(named(u"first"_s));
        navigator.push(named(u"other"_s));
        navigator.push(page);
        pair = new CancelSave(needsOf(context), page);
    }
    // The name goes into the object name, which is what routes() reads back.
    static QWidget *named(const QString &name) {
        auto *widget = new QWidget;
        widget->setObjectName(name);
        return widget;
    }
    // Lists the stack from the bottom page to the top one.
    QStringList routes() const {
        QStringList names;
        for (const auto &route : navigator.routes()) {
            names << route.widget->objectName();
        }
        return names;
    }

    test::InstalledTheme theme;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::SettingsNeedsRig needsOf;
    Navigator navigator;
    // A guarded pointer, which turns null if the widget is deleted after its page has closed.
    QPointer<QWidget> page = named(u"settings"_s);
    CancelSave *pair = nullptr;
};

TEST_F(CancelSaveTest, ClosesOnlyItsOwnPageAndOnlyWhileItIsOnTop) {
    EXPECT_EQ(pair->cancelButton()->geometry().size(), CancelSave::kButtonSize);
    EXPECT_EQ(pair->confirmButton()->geometry().size(), CancelSave::kButtonSize);
    EXPECT_EQ(pair->cancelButton()->label(), u"Cancel"_s);
    EXPECT_EQ(pair->confirmButton()->label(), u"Confirm"_s);

    // A page pushed over it: neither button reaches below.
    navigator.push(named(u"over"_s));
    pair->cancel();
    test::runTask(pair->confirm());
    EXPECT_EQ(routes(), (QStringList{u"first"_s, u"other"_s, u"settings"_s, u"over"_s}));
    navigator.pop();

    // Confirm pressed twice before the page has gone: the second closes nothing further.
    QCoro::Task<> first = pair->confirm();
    QCoro::Task<> second = pair->confirm();
    pair->cancel();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(routes(), (QStringList{u"first"_s, u"other"_s}));
}

TEST_F(CancelSaveTest, CancelClosesThePage) {
    QTest::mouseClick(pair->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(routes(), (QStringList{u"first"_s, u"other"_s}));
}

// The colour style follows the detected DAW: Logic Pro's styles for Logic Pro alone, Pro Tools' for
// anything else, and a choice changes only that DAW's style.
struct DawCase {
    RunningDaw daw;
    QStringList offered;
    // True when the choice goes to the Logic Pro style. It is false for RunningDaw::both too, so
    // with both DAWs running the Pro Tools list is offered.
    bool logic;
};

struct ColorStylePicker : ::testing::TestWithParam<DawCase> {};

TEST_P(ColorStylePicker, OffersTheStylesOfTheDetectedDawAndChangesOnlyThatOne) {
    test::InstalledTheme theme;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::SettingsNeedsRig needsOf;
    container.read(utilityStatesProvider)->setCurrentDaw(GetParam().daw);
    auto settings = container.read(instrumentNotifierProvider);
    // Each starting style is found in just one of the two lists and neither is "Default", so a
    // wrong list, a wrong current entry or a write to the wrong setting all show up.
    settings->setColorCodeSetting(u"None"_s);
    settings->setColorCodeSettingLogic(u"Auto (24)"_s);
    int rebuilds = 0;

    // The function returns a bare pointer and no parent is given, so the test has to own the
    // picker.
    std::unique_ptr<SettingsPicker<QString>> picker(colorStylePicker(needsOf(context), [&] { ++rebuilds; }));
    EXPECT_EQ(picker->label(), u"Color style"_s);
    EXPECT_EQ(picker->width(), 150);
    EXPECT_EQ(picker->itemLabels(), GetParam().offered);
    EXPECT_EQ(picker->currentText(), GetParam().logic ? u"Auto (24)"_s : u"None"_s);

    test::showForInput(*picker);
    test::SettingsRig::choose(picker.get(), u"Default"_s);
    // For Logic Pro this goes from "Auto (24)" to "Default" while the other stays "None"; for the
    // remaining DAWs it is the other way round.
    EXPECT_EQ(settings->colorCodeSettingsLogic, GetParam().logic ? u"Default"_s : u"Auto (24)"_s);
    EXPECT_EQ(settings->colorCodeSettings, GetParam().logic ? u"None"_s : u"Default"_s);
    EXPECT_EQ(rebuilds, 1);
}

const QStringList logicStyles{u"Color palette"_s, u"Default"_s, u"Auto (96)"_s, u"Auto (24)"_s};
const QStringList proToolsStyles{u"Color palette"_s, u"Default"_s, u"None"_s};

// The last argument turns the DAW's code into the end of the test name, so the codes must differ
// from each other and hold only characters a test name allows.
INSTANTIATE_TEST_SUITE_P(SettingsControls, ColorStylePicker,
                         ::testing::Values(DawCase{RunningDaw::logic, logicStyles, true},
                                           DawCase{RunningDaw::proTools, proToolsStyles, false},
                                           DawCase{RunningDaw::none, proToolsStyles, false},
                                           DawCase{RunningDaw::both, proToolsStyles, false}),
                         [](const auto &info) { return runningDawCode(info.param.daw).toStdString(); });

} // namespace
} // namespace kavrin
