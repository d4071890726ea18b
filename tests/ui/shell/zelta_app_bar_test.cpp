/*
 * Tests the app bar in two layers. `describeAppBar` turns plain inputs into the rows to show and
 * is checked with tables, without widgets; ZeltaAppBar is then built over the shell's stores to
 * check what it draws, stores and opens. A store change makes the bar rebuild its children, and
 * the old ones go by deferred delete, so the widget tests flush deletes and look children up again
 * before checking them. Services such as reading the outputs are replaced by small coroutines that
 * count or throw.
 */
#include "ui/shell/zelta_app_bar.h"

#include "base/async/errors.h"
#include "engines/daw/daw_services.h"
#include "ui/controls/zelta_switch.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/navigator.h"
#include "shell_fixture.h"
#include "state/providers.h"
#include "run_task.h"
#include "widget_harness.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A ready bar with a 48 kHz, 24 bit session; the cases change just the fields they are about.
AppBarInputs session(const QString &name, Daw currentDaw, std::optional<RunningDaw> daw) {
    AppBarInputs in;
    in.sessionName = name;
    in.currentDaw = currentDaw;
    in.daw = daw;
    in.ready = true;
    in.sessionSampleRateKHz = 48.0;
    in.sessionBitDepth = u"24"_s;
    return in;
}

// Covers which row the name leads to and, for that row, its text, whether it can be clicked and
// which chooser a click opens.
TEST(AppBarRows, SessionRowForEachCase) {
    struct Case {
        const char *name;
        AppBarInputs in;
        SessionRow row;
        QString text;
        bool clickable;
        SessionChooser chooser;
    };
    // Takes the inputs by value, so a case changes its own copy and can be written in a single
    // expression.
    const auto with = [](AppBarInputs in, auto change) {
        change(in);
        return in;
    };
    const Daw pt = Daw::protools;
    const Daw lp = Daw::logicpro;
    // An empty name or a "closed" marker means no session, and the chooser then follows the
    // detected DAW: none gives `noDaw`, both give `all`, not yet detected gives `none`. With a
    // session open, no DAW gives `all` instead. Being not ready blanks and disables the first two
    // kinds of row, but not a session's. Long names are cut to 14 characters when the format
    // follows ("Final Mix Version 12" becomes "Final Mix Vers...") and to 20 when both DAWs run
    // and no format is shown.
    const Case cases[] = {
        {"closed while opening", with(session(u""_s, pt, RunningDaw::proTools), [](auto &i) { i.loading = true; }),
         SessionRow::opening, u"Opening your session"_s, false, SessionChooser::none},
        {"Pro Tools closed", session(u"@@@PROTOOLSCLOSED@@@"_s, pt, RunningDaw::proTools),
         SessionRow::noSession, u"No session currently open"_s, true, SessionChooser::proTools},
        {"Logic closed", session(u"@@@LOGICCLOSED@@@"_s, lp, RunningDaw::logic), SessionRow::noSession,
         u"No session currently open"_s, true, SessionChooser::logicPro},
        {"no DAW", session(u""_s, pt, RunningDaw::none), SessionRow::noSession,
         u"No session currently open"_s, true, SessionChooser::noDaw},
        {"both DAWs, none open", session(u""_s, pt, RunningDaw::both), SessionRow::noSession,
         u"No session currently open"_s, true, SessionChooser::all},
        {"not yet detected", session(u""_s, pt, std::nullopt), SessionRow::noSession,
         u"No session currently open"_s, true, SessionChooser::none},
        {"closed, not ready", with(session(u""_s, pt, RunningDaw::proTools), [](auto &i) { i.ready = false; }),
         SessionRow::noSession, u""_s, false, SessionChooser::none},
        {"multiple", session(u"@@@MULTI@@@"_s, pt, RunningDaw::both), SessionRow::multiple,
         u"Multiple sessions detected"_s, true, SessionChooser::all},
        {"multiple, not ready", with(session(u"@@@MULTI@@@"_s, pt, RunningDaw::both), [](auto &i) { i.ready = false; }),
         SessionRow::multiple, u""_s, false, SessionChooser::none},
        {"Pro Tools session", session(u"Final Mix"_s, pt, RunningDaw::proTools), SessionRow::session,
         u"Current Pro Tools session: Final Mix (48.0kHz - 24bit)"_s, true, SessionChooser::proTools},
        {"long name, 96 kHz 32 bit",
         with(session(u"Final Mix Version 12"_s, pt, RunningDaw::proTools),
              [](auto &i) { i.sessionSampleRateKHz = 96.0; i.sessionBitDepth = u"32"_s; }),
         SessionRow::session, u"Current Pro Tools session: Final Mix Vers... (96.0kHz - 32bit)"_s,
         true, SessionChooser::proTools},
        {"44.1 kHz", with(session(u"Song"_s, pt, RunningDaw::proTools), [](auto &i) { i.sessionSampleRateKHz = 44.1; }),
         SessionRow::session, u"Current Pro Tools session: Song (44.1kHz - 24bit)"_s, true,
         SessionChooser::proTools},
        {"both running, Pro Tools current", session(u"A Very Long Session Name Here"_s, pt, RunningDaw::both),
         SessionRow::session, u"Current Pro Tools session: A Very Long Session ..."_s, true,
         SessionChooser::all},
        {"Logic project", session(u"Beat"_s, lp, RunningDaw::logic), SessionRow::session,
         u"Current Logic Pro project: Beat"_s, true, SessionChooser::logicPro},
        {"session with no DAW code", session(u"Beat"_s, lp, RunningDaw::none), SessionRow::session,
         u"Current Logic Pro project: Beat"_s, true, SessionChooser::all},
        {"session label, not ready", with(session(u"Beat"_s, lp, RunningDaw::logic), [](auto &i) { i.ready = false; }),
         SessionRow::session, u"Current Logic Pro project: Beat"_s, true, SessionChooser::logicPro},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AppBarRows rows = describeAppBar(c.in);
        EXPECT_EQ(rows.row, c.row);
        EXPECT_EQ(rows.sessionText, c.text);
        EXPECT_EQ(rows.labelClickable, c.clickable);
        EXPECT_EQ(rows.chooser, c.chooser);
        // The control at the side belongs to an open session; the other rows must offer none.
        // Which control a session gets is the next test's subject.
        if (c.row != SessionRow::session) {
            EXPECT_EQ(rows.control, AppBarControl::none);
        }
    }
}

TEST(AppBarRows, SettingsButtonAndControlFollowModuleAndFlags) {
    struct Case {
        const char *name;
        AppModule module;
        // `withoutRoutingSwitch` decides first: while it is false the routing switch shows,
        // whatever `exportRefresh` says. Once it is true, `exportRefresh` picks between the
        // refresh button and the move-tracks switch.
        bool ready, withoutRoutingSwitch, exportRefresh;
        QString settings;
        AppBarControl control;
    };
    // Readiness matters to the settings label in the import module alone: "import home, loading"
    // has an empty label, while "export, loading" keeps "Export settings".
    const Case cases[] = {
        {"import home, loading", AppModule::import, false, false, false, u""_s, AppBarControl::routingSwitch},
        {"import home, ready", AppModule::import, true, false, false, u"Import settings"_s, AppBarControl::routingSwitch},
        {"routing page", AppModule::import, true, true, false, u"Import settings"_s, AppBarControl::moveTracks},
        {"multi-session import page", AppModule::import, true, true, true, u"Import settings"_s, AppBarControl::exportRefresh},
        {"export, loading", AppModule::export_, false, true, true, u"Export settings"_s, AppBarControl::exportRefresh},
        {"printing page", AppModule::export_, true, true, true, u"Export settings"_s, AppBarControl::exportRefresh},
        {"export refresh needs the switch hidden", AppModule::export_, true, false, true, u"Export settings"_s, AppBarControl::routingSwitch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An open session is needed throughout, since without one the control would be `none` in
        // each case.
        AppBarInputs in = session(u"Song"_s, Daw::protools, RunningDaw::proTools);
        in.module = c.module;
        in.ready = c.ready;
        in.withoutRoutingSwitch = c.withoutRoutingSwitch;
        in.exportRefresh = c.exportRefresh;
        const AppBarRows rows = describeAppBar(in);
        EXPECT_EQ(rows.settingsLabel, c.settings);
        EXPECT_EQ(rows.control, c.control);
    }
}

// The bar over the shell's stores, with a session named "Final Mix" and Pro Tools running. Tests
// build the bar themselves, as its flags differ between them.
class AppBarTest : public ::testing::Test, public test::ShellFixture {
protected:
    // Registers itself under the context's root key, so dialogs and the shell have a navigator to
    // go to.
    Navigator root{&context.navigatorKey};
    int outputReads = 0;

    AppBarTest() {
        // Counts the reads and returns no outputs. The captured `this` lives in the function
        // stored in `context`, so replacing that function while a read is suspended would leave
        // the coroutine without it; this one ends at once.
        context.getOutputs = [this](QWidget *) -> QCoro::Task<> {
            ++outputReads;
            co_return;
        };
        auto info = container.read(sessionInfoProvider);
        info->setSessionName(u"Final Mix"_s);
        container.read(utilityStatesProvider)->daw = RunningDaw::proTools;
    }

    template <typename T>
    T *child(QWidget &bar, const QString &name) {
        return bar.findChild<T *>(name);
    }
};

TEST_F(AppBarTest, RoutingSwitchStoresItsValueAndReadsOutputsOnlyWhenTurnedOn) {
    ZeltaAppBar bar(context, true);
    auto routes = container.read(routeOutputProvider);
    test::runTask(bar.turnRouting(true));
    EXPECT_TRUE(routes->isRoutingActive);
    // Checked in the preferences as well as in the store, because the setting has to survive a
    // restart.
    EXPECT_EQ(preferences->getBool(u"isRoutingActive"_s), true);
    EXPECT_EQ(outputReads, 1);

    test::runTask(bar.turnRouting(false));
    EXPECT_EQ(preferences->getBool(u"isRoutingActive"_s), false);
    // Still 1: turning the routing off stores the value but starts no read.
    EXPECT_EQ(outputReads, 1);
    test::flushDeletes();
    // Looked up after the rebuild and the flush, so this is the current switch and not one waiting
    // to be deleted.
    auto *toggle = bar.findChild<ZeltaSwitch *>(u"routingSwitch"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(AppBarTest, RoutingRefreshEmptiesTheOutputsAndReadsThemAgain) {
    ZeltaAppBar bar(context, true);
    container.read(routeOutputProvider)->routeOutputs.push_back(RouteOutput{});
    test::runTask(bar.refreshOutputs());
    EXPECT_TRUE(container.read(routeOutputProvider)->routeOutputs.empty());
    EXPECT_EQ(outputReads, 1);
}

TEST_F(AppBarTest, MoveTracksSwitchStoresItsValueAndFadesOutsideProTools) {
    ZeltaAppBar bar(context, true, true, false);
    test::runTask(bar.turnMoveTracks(true));
    EXPECT_EQ(preferences->getBool(u"moveTracks"_s), true);
    test::flushDeletes();
    EXPECT_TRUE(bar.findChild<ZeltaSwitch *>(u"moveTracksSwitch"_s)->isOn());
    EXPECT_EQ(bar.findChild<QWidget *>(u"moveTracksInfo"_s)->toolTip(), ZeltaAppBar::kMoveTracksTip);

    container.read(utilityStatesProvider)->setDawSession(Daw::logicpro);
    // Notified by hand so that the bar rebuilds with the DAW set on the line above.
    container.read(sessionInfoProvider)->notifyListeners();
    test::flushDeletes();
    // Shown as off for Logic Pro, although the user's setting was stored as on a moment ago.
    EXPECT_FALSE(bar.findChild<ZeltaSwitch *>(u"moveTracksSwitch"_s)->isOn());
    EXPECT_EQ(bar.findChild<QWidget *>(u"moveTracksInfo"_s)->toolTip(), ZeltaAppBar::kMoveTracksLogicTip);
}

TEST_F(AppBarTest, ShowsTheRowsItDescribesAndRebuildsOnStoreChanges) {
    // With false, the import bar has no settings button but still names the session and offers the
    // routing switch, as in the "import home, loading" case of the table above.
    ZeltaAppBar bar(context, false);
    EXPECT_EQ(bar.findChild<QWidget *>(u"settingsButton"_s), nullptr);
    auto *text = bar.findChild<QLabel *>(u"sessionText"_s);
    ASSERT_NE(text, nullptr);
    // The fixture sets just the session's name, so the sample rate is formatted from zero and the
    // bit depth from an empty string.
    EXPECT_EQ(text->text(), u"Current Pro Tools session: Final Mix (0.0kHz - bit)"_s);
    EXPECT_NE(bar.findChild<QWidget *>(u"routingSwitch"_s), nullptr);

    container.read(sessionInfoProvider)->setSessionName(u"@@@PROTOOLSCLOSED@@@"_s);
    test::flushDeletes();
    // The `text` pointer from before belongs to the old rows and must not be used after the flush,
    // hence the new lookup.
    EXPECT_EQ(bar.findChild<QLabel *>(u"sessionText"_s), nullptr);
    EXPECT_EQ(bar.findChild<QWidget *>(u"routingSwitch"_s), nullptr);

    switchModule(container, AppModule::export_);
    test::flushDeletes();
    // The export module shows its settings button even in this bar, which was built without one
    // for import.
    EXPECT_NE(bar.findChild<QWidget *>(u"settingsButton"_s), nullptr);
    EXPECT_EQ(bar.rows().settingsLabel, u"Export settings"_s);
}

TEST_F(AppBarTest, AFailedRefreshOfTheOutputsIsShownToTheUser) {
    struct Case {
        const char *name;
        std::function<void()> fail;
        QStringList shown;
    };
    // Both errors leave the read the same way, as an exception from the coroutine. The bar has to
    // tell them apart and show the message of the first alone.
    const Case cases[] = {
        {"a failure", [] { throw Failure(u"Pro Tools is not running"_s); }, {u"Pro Tools is not running"_s}},
        // Stopping the read is the user's own doing, not a failure.
        {"a cancellation", [] { throw CancelledError(u"stopped"_s); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter lives as long as the fixture, so messages from the case before would
        // otherwise be counted again.
        shown->shown.clear();
        // `c` is captured by reference, which holds because the array outlives the bar and the
        // read started in this turn of the loop.
        context.getOutputs = [&c](QWidget *) -> QCoro::Task<> {
            c.fail();
            co_return;
        };
        ZeltaAppBar bar(context, true);
        test::showForInput(bar);
        QWidget *refresh = child<QWidget>(bar, u"routingRefresh"_s);
        ASSERT_NE(refresh, nullptr);
        QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
        EXPECT_EQ(shown->shown, c.shown);
    }
}

TEST_F(AppBarTest, SessionLabelOpensTheSessionsChooserOverTheBar) {
    // The chooser itself, with its reads and its title, is the session feature's to test.
    std::vector<QWidget *> asked;
    context.screens.sessionDialogProTools = [&asked](QWidget *over, AppContext &) { asked.push_back(over); };
    ZeltaAppBar bar(context, true);
    bar.clickSessionLabel();
    // One call, with the bar itself as the widget to open over.
    EXPECT_EQ(asked, std::vector<QWidget *>{&bar});
}

TEST_F(AppBarTest, SettingsButtonOpensTheSettingsOfTheModuleShown) {
    // The import and export navigators, whose keys are read below, come with the shell; without it
    // there is nothing to push the settings page on.
    root.push(new AppShell(context));
    ZeltaAppBar bar(context, true);
    bar.pressSettings();
    EXPECT_EQ(context.importNavigatorKey.currentState()->top().widget->objectName(), u"settingsPage"_s);

    // The same bar is pressed again after the switch, so it must look up the module at the time of
    // the press.
    showExportModule(context);
    bar.pressSettings();
    EXPECT_EQ(context.exportNavigatorKey.currentState()->top().widget->objectName(), u"showExportSettings"_s);
}

// The fresh start brings back only the favourite prints: while a custom print stands the bar
// asks first, and nothing goes until the user says so.
TEST_F(AppBarTest, ExportRefreshStartsTheExportModuleAfreshOnceTheUserLetsCustomPrintsGo) {
    const struct {
        const char *name;
        bool favorite;
        // Empty where no question is expected; otherwise it is also the object name of the button
        // to click in the dialog.
        QString answer;
        bool refreshed;
    } cases[] = {
        {"favourites only", true, {}, true},
        {"a custom print, cancelled", false, u"cancel"_s, false},
        {"a custom print, confirmed", false, u"confirm"_s, true},
    };
    root.push(new AppShell(context));
    showExportModule(context);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Navigator *exportNavigator = context.exportNavigatorKey.currentState();
        // Makes the export navigator two deep, so that a refresh shows as a return to depth 1.
        exportNavigator->push(new QWidget);
        auto model = container.read(exportProvider);
        // The cases share one model, so prints left by the cancelled case must go before the next
        // print is added.
        model->clearPrintsQuietly();
        model->sessionTracks.resize(2);
        auto print = PrintModel::create({});
        print->favorite = c.favorite;
        model->addPrint(print);
        int heard = 0;
        // Added after the setup, so the notification from adding the print is not counted.
        const auto listener = model->addListener([&heard] { ++heard; });

        ZeltaAppBar bar(context, true, true, true);
        // Returns before the question is answered; with a custom print the rest happens after the
        // click below.
        bar.refreshExport();
        if (!c.answer.isEmpty()) {
            QPointer<ConfirmationDialog> alert;
            // The dialog comes up through the event loop, so the test waits for it. The QPointer
            // is set inside the condition and later tells when the dialog has been deleted.
            ASSERT_TRUE(test::spinUntil([&] { return (alert = root.findChild<ConfirmationDialog *>()) != nullptr; }));
            EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Refresh session"_s);
            EXPECT_EQ(model->prints().size(), 1u) << "nothing goes while the question is open";
            QTest::mouseClick(alert->findChild<QWidget *>(c.answer), Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return alert.isNull(); }));
        }
        // The refresh may still have queued work after the dialog is gone: events run first, then
        // the deletes they ask for.
        QCoreApplication::processEvents();
        test::flushDeletes();
        EXPECT_EQ(model->sessionTracks.empty(), c.refreshed);
        EXPECT_EQ(model->prints().empty(), c.refreshed);
        // The store is emptied without notifying its listeners, in the refreshed cases too.
        // Anything that relies on hearing of a refresh through this listener would miss it.
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(exportNavigator->depth(), c.refreshed ? 1 : 2);
        // The listener holds a reference to `heard`, a local of this turn of the loop, so it must
        // be taken off before the turn ends.
        model->removeListener(listener);
        // After a cancelled refresh the extra page is still there; dropping it lets the next case
        // start at depth 1.
        exportNavigator->popToFirst();
        test::flushDeletes();
    }
}

} // namespace
} // namespace kavrin
