/*
 * Tests the text line that describes an audio file, and the routing page worked by mouse and
 * keyboard inside a test rig. The rig holds what the page shares with the rest of the app, such as
 * tracks, output store, instrument classes, session queue, navigator and a clock moved by hand. A
 * test sets up that state, opens the page, clicks, lets pending work settle and then reads the
 * state back, along with what the rows display. notifyListeners() is what tells the open page
 * about tracks edited directly.
 */
#include "routing_rig.h"

#include "base/async/errors.h"
#include "features/kit/multi_import.h"
#include "features/routing/internal/routing_action_buttons.h"
#include "log_capture.h"
#include "run_task.h"
#include "screenshot.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(RoutingList, TheAudioLineSaysWhatTheFileIs) {
    const QString dot = u"  \u00b7  "_s;
    // A rate is shown in kHz with at least one decimal: 48000 gives "48.0 kHz", 22050 gives "22.05
    // kHz". Bit depth is taken as a number or as text, but the rate just as a number. Without a
    // channel count the line says Stereo, and a conversion type replaces the channel word.
    const struct {
        const char *name;
        Json info;
        Json f2m;
        QString line;
    } cases[] = {
        {"mono, 48 kHz, 24 bit", {{"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}}, {},
         u"Mono"_s + dot + u"48.0 kHz"_s + dot + u"24 bit"_s},
        {"stereo, 44.1 kHz", {{"channels", 2}, {"sample_rate", 44100}}, {}, u"Stereo"_s + dot + u"44.1 kHz"_s},
        {"a rate keeps its decimals", {{"channels", 2}, {"sample_rate", 22050}, {"bit_depth", "32f"}}, {},
         u"Stereo"_s + dot + u"22.05 kHz"_s + dot + u"32f bit"_s},
        {"a rate sent as text is left out", {{"channels", 2}, {"sample_rate", "48000"}, {"bit_depth", 16}}, {},
         u"Stereo"_s + dot + u"16 bit"_s},
        {"converted as hard panned left", {{"channels", 2}, {"sample_rate", 48000}}, {{"type", "Hard Panned Left"}},
         u"Hard Panned L"_s + dot + u"48.0 kHz"_s},
        {"six channels are counted", {{"channels", 6}, {"sample_rate", 48000}}, {}, u"6 ch"_s + dot + u"48.0 kHz"_s},
        {"no channels at all", Json::object(), {}, u"Stereo"_s},
        {"silence says only that", {{"is_silence", "True"}, {"channels", 1}, {"sample_rate", 48000}}, {},
         u"Empty audio file"_s},
        {"silence only as the text True", {{"is_silence", true}, {"channels", 1}}, {}, u"Mono"_s},
    };
    for (const auto &c : cases) {
        auto track = Instrument::create({.info = c.info, .name = u"t"_s});
        // A case without a conversion leaves the track's f2m as it was created, rather than
        // storing a JSON null in it.
        if (!c.f2m.is_null()) {
            track->f2m = c.f2m;
        }
        EXPECT_EQ(audioMetaLine(*track), c.line) << c.name;
    }
}

class RoutingPageUi : public ::testing::Test {
protected:
    void addTracks(int count) {
        const quint32 palette[] = {0xFFE53935, 0xFF3F51B5, 0xFF43A047, 0xFFFB8C00, 0xFF8E24AA};
        for (int i = 1; i <= count; ++i) {
            // Names count from 1 while rows count from 0, so "Track 1" is row 0. The five colours
            // repeat: track 6 gets the first one again.
            rig.addTrack(u"Track %1"_s.arg(i), palette[(i - 1) % 5]);
        }
    }
    static void click(QWidget *widget, Qt::KeyboardModifiers modifiers = {}, QPoint at = {}) {
        // A null point stands for the centre. QPoint(0, 0) is null too, so the very corner of a
        // widget cannot be clicked through this helper.
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, at.isNull() ? widget->rect().center() : at);
    }
    // A click on the row's own surface, left of its controls.
    void clickRow(int index, Qt::KeyboardModifiers modifiers = {}) {
        RoutingRow *row = rig.rows().at(index);
        click(row, modifiers, QPoint(6, row->height() / 2));
        QCoreApplication::processEvents();
    }
    // Opens the row's picker, types the query into its search field once that has the focus, as
    // the menu gives it after its first frame, and takes the first hit with Enter.
    void pick(int index, const QString &query) {
        click(rig.rows().at(index)->picker());
        // A failed ASSERT in a helper ends just the helper; the calling test still runs on.
        ASSERT_TRUE(test::spinUntil([] {
            QWidget *menu = QApplication::activePopupWidget();
            return menu != nullptr && QApplication::focusWidget() != nullptr &&
                   menu->isAncestorOf(QApplication::focusWidget());
        }));
        QTest::keyClicks(QApplication::focusWidget(), query);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        test::RoutingRig::settle();
    }
    QString route(int index) const {
        const auto &track = rig.instruments()->tracks.at(std::size_t(index));
        // A dash stands for no route, so a missing route cannot be mistaken for a name under test.
        // An index past the last track throws from at().
        return track->outputRoute ? track->outputRoute->name : u"-"_s;
    }
    RoutingActionButtons &bar() const { return *rig.page->actionButtons(); }

    test::RoutingRig rig;
};

TEST_F(RoutingPageUi, ClicksSelectRowsAsShiftCmdAndPlainClicksDo) {
    addTracks(5);
    rig.open();
    using Mods = Qt::KeyboardModifiers;
    // Clicks are applied in order, and `selected` lists rows 0 to 4. In the third case rows 0 and
    // 3 are selected when Shift lands on row 1: the range runs from the first selected row, 0, to
    // 1, and row 3 stays selected outside it.
    const struct {
        const char *name;
        std::vector<std::pair<int, Mods>> clicks;
        std::vector<bool> selected;
    } cases[] = {
        {"Shift without a selected row changes nothing", {{3, Qt::ShiftModifier}}, {0, 0, 0, 0, 0}},
        {"Shift from the first selected row, either way", {{4, {}}, {1, Qt::ShiftModifier}}, {0, 1, 1, 1, 1}},
        {"Shift keeps the rows outside the range", {{0, {}}, {3, Qt::ControlModifier}, {1, Qt::ShiftModifier}},
         {1, 1, 0, 1, 0}},
        {"Cmd toggles one row", {{1, {}}, {3, Qt::ControlModifier}, {1, Qt::ControlModifier}}, {0, 0, 0, 1, 0}},
        {"a plain click keeps only its row", {{1, {}}, {3, Qt::ControlModifier}, {4, {}}}, {0, 0, 0, 0, 1}},
        {"a plain click on the only selected row clears it", {{2, {}}, {2, {}}}, {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, and a leftover selection would change the outcome: the Shift
        // click of the first case, for one, needs to find no selected row.
        for (const auto &track : rig.instruments()->tracks) {
            track->setIsSelected(false);
        }
        for (const auto &[index, modifiers] : c.clicks) {
            clickRow(index, modifiers);
        }
        EXPECT_EQ(rig.selection(), c.selected);
    }
}

TEST_F(RoutingPageUi, APickGoesToItsRowAndEverySelectedRowAndOnlyItsRowIsHandMarked) {
    addTracks(4);
    rig.open();
    clickRow(0);
    clickRow(2, Qt::ControlModifier);
    const auto &tracks = rig.instruments()->tracks;
    // A track marked by hand earlier: a pick that reaches it through the selection must not take
    // the mark away.
    tracks[2]->routeSet = true;

    // Row 1 is not selected itself; it gets the route because its picker was used, rows 0 and 2
    // because they are selected.
    pick(1, u"bus 2"_s);

    EXPECT_EQ(route(0), u"Bus 2"_s);
    EXPECT_EQ(route(1), u"Bus 2"_s);
    EXPECT_EQ(route(2), u"Bus 2"_s);
    EXPECT_NE(route(3), u"Bus 2"_s);
    // Track 0 got its route through the selection and stays unmarked, track 1 is marked by its own
    // picker, and track 2 keeps the mark it had.
    EXPECT_EQ((std::vector<bool>{tracks[0]->routeSet, tracks[1]->routeSet, tracks[2]->routeSet}),
              (std::vector<bool>{false, true, true}));
    EXPECT_EQ(rig.selection(), (std::vector<bool>{false, false, false, false}));
    // The rows show it.
    EXPECT_EQ(rig.rows().at(0)->pickerLabel(), u"Bus 2"_s);
    EXPECT_EQ(rig.rows().at(2)->pickerLabel(), u"Bus 2"_s);

    clickRow(3);
    test::RoutingRig::settle();
    test::saveScreenshot(rig.navigator, u"kavrin-routing-page.png"_s);
}

TEST_F(RoutingPageUi, TheClearButtonEmptiesItsRowAndKeepsTheSelection) {
    addTracks(3);
    rig.open();
    const auto &tracks = rig.instruments()->tracks;
    for (const auto &track : tracks) {
        track->outputRoute = RouteOutput{u"Bus 1"_s, u"bus"_s};
        track->routeSet = true;
    }
    // The tracks were changed directly; this makes the rows take up the routes before the clear
    // button is used.
    rig.instruments()->notifyListeners();
    clickRow(1);
    clickRow(2, Qt::ControlModifier);

    RouteClearButton *clear = rig.rows().at(1)->clearButton();
    EXPECT_FALSE(clear->isHovered());
    QTest::mouseMove(clear, clear->rect().center());
    QTest::mouseClick(clear, Qt::LeftButton);
    test::RoutingRig::settle();

    EXPECT_FALSE(tracks[1]->outputRoute);
    EXPECT_FALSE(tracks[1]->routeSet);
    // Row 2 is selected along with row 1 and still keeps its route and mark: clearing, unlike
    // picking, does not spread over the selection.
    EXPECT_EQ(route(0), u"Bus 1"_s);
    EXPECT_EQ(route(2), u"Bus 1"_s);
    EXPECT_TRUE(tracks[2]->routeSet);
    EXPECT_EQ(rig.selection(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(rig.rows().at(1)->pickerLabel(), QString());
}

TEST_F(RoutingPageUi, ThePageAssignsAsItComesUpAndAgainWhenItIsOnTopAgain) {
    rig.classes()->setInstrumentClasses(
        {InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
    const auto kick = rig.addTrack(u"Kick"_s);
    kick->instrumentType = u"drums"_s;
    rig.open();
    // Assignment can go on after open() returns, so the test waits for it to end before reading a
    // route.
    ASSERT_TRUE(test::spinUntil([&] { return !rig.page->assigning(); }));
    EXPECT_EQ(route(0), u"Bus 1"_s);
    EXPECT_EQ(rig.rows().at(0)->pickerLabel(), u"Bus 1"_s);
    // No Routing switch on this page's bar.
    EXPECT_EQ(rig.page->findChild<ZeltaAppBar *>()->rows().control, AppBarControl::moveTracks);

    // A class route changed meanwhile is applied once the page is on top again, not on a resize.
    rig.classes()->setInstrumentClassOutput(0, u"Bus 2"_s);
    // With the route taken away, a value found later has to come from a new assignment. The resize
    // must not start one; covering the page with another widget and uncovering it must.
    kick->outputRoute.reset();
    rig.navigator.resize(1100, 720);
    QCoreApplication::processEvents();
    EXPECT_FALSE(kick->outputRoute);
    rig.navigator.push(new QWidget);
    QCoreApplication::processEvents();
    rig.navigator.pop();
    test::RoutingRig::settle();
    ASSERT_TRUE(test::spinUntil([&] { return !rig.page->assigning(); }));
    EXPECT_EQ(route(0), u"Bus 2"_s);
}

TEST_F(RoutingPageUi, WhileOutputsAreMissingOneAssignmentWaitsAndEndsWithThePage) {
    // With no outputs in the store the class's "Bus 1" cannot be assigned yet, so the page keeps
    // assigning and waits on the clock between attempts.
    rig.routes()->addAllRouteOutputs({});
    rig.classes()->setInstrumentClasses(
        {InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s, .routeOutput = u"Bus 1"_s})});
    rig.addTrack(u"Kick"_s)->instrumentType = u"drums"_s;
    rig.open();
    EXPECT_TRUE(rig.page->assigning());
    EXPECT_EQ(rig.rows().at(0)->pickerLabel(), QString());
    // On top again while the first one waits: still one wait at a time.
    rig.navigator.push(new QWidget);
    QCoreApplication::processEvents();
    rig.navigator.pop();
    test::RoutingRig::settle();
    // delays() counts waits begun, not waits pending: one after opening, still one after the page
    // came back on top, and two once the first two seconds are over and the store is still empty.
    EXPECT_EQ(rig.clock.delays().size(), 1u);
    rig.clock.advance(2s);
    EXPECT_EQ(rig.clock.delays().size(), 2u);

    rig.navigator.pop();
    test::RoutingRig::settle();
    // The output arrives after the page has gone. The second wait then runs out, but no third one
    // begins and the track stays without a route; an attempt outliving its page would have set
    // "Bus 1".
    rig.routes()->addAllRouteOutputs({{u"Bus 1"_s, u"bus"_s}});
    rig.clock.advance(2s);
    rig.clock.advance(10s);
    EXPECT_EQ(rig.clock.delays().size(), 2u);
    EXPECT_FALSE(rig.instruments()->tracks[0]->outputRoute);
}

TEST_F(RoutingPageUi, AddToQueueNeedsAProcessedTrack) {
    rig.addTrack(u"Kick"_s)->processed = false;
    rig.open();
    EXPECT_FALSE(bar().addToQueueButton()->isActionable());
    EXPECT_EQ(bar().addToQueueButton()->variant(), ZeltaTextButtonVariant::disabled);
    rig.instruments()->tracks[0]->processed = true;
    rig.instruments()->notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar().addToQueueButton()->isActionable());
    EXPECT_EQ(bar().addToQueueButton()->variant(), ZeltaTextButtonVariant::secondary);
    EXPECT_EQ(bar().importButton()->variant(), ZeltaTextButtonVariant::primary);
}

TEST_F(RoutingPageUi, AddToQueueQueuesForTheRunningDawThenStartsTheNextSession) {
    // In the first two cases the app's own DAW differs from the running one, so the queued value
    // shows which of them was used.
    const struct {
        std::optional<RunningDaw> daw;
        Daw currentDaw;
        Daw queued;
    } cases[] = {
        {RunningDaw::proTools, Daw::logicpro, Daw::protools},
        {RunningDaw::logic, Daw::protools, Daw::logicpro},
        // With no DAW running the app's own DAW is queued, as on the Import screen.
        {RunningDaw::none, Daw::logicpro, Daw::logicpro},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runningDawCode(c.daw).toStdString());
        // Queueing empties the session and leaves the page, so each case needs a rig of its own.
        test::RoutingRig fresh;
        auto &r = fresh;
        r.addTrack(u"Kick"_s)->outputRoute = RouteOutput{u"Bus 1"_s, u"bus"_s};
        r.addTrack(u"Snare"_s);
        r.utility()->daw = c.daw;
        r.utility()->currentDaw = c.currentDaw;
        r.open();
        test::LogCapture log;
        click(r.page->actionButtons()->addToQueueButton());
        ASSERT_TRUE(test::spinUntil([&] { return !r.queue()->sessions.empty(); }));
        test::RoutingRig::settle();

        const ZeltaSessionImport &entry = r.queue()->sessions[0];
        // An entry for Logic gets the path of a Logic project, for which a script is run; one for
        // Pro Tools gets the session's own path and runs no script. The path inside the data is
        // the same either way.
        const bool logic = c.queued == Daw::logicpro;
        EXPECT_EQ(entry.daw, c.queued);
        EXPECT_EQ(r.scripts(), logic ? QStringList{u"logic project path"_s} : QStringList{});
        EXPECT_EQ(entry.data.path, u"/Sessions/Song.ptx"_s);
        EXPECT_EQ(entry.sessionPath, logic ? u"/Projects/Song.logicx"_s : u"/Sessions/Song.ptx"_s);
        // The entry still has both tracks although the instrument list is empty by now, so
        // clearing must not reach into what was queued.
        ASSERT_EQ(entry.data.tracks.size(), 2u);
        EXPECT_EQ(entry.data.tracks[0]->outputRoute->name, u"Bus 1"_s);
        EXPECT_EQ(entry.routeOutputs.size(), 3u);
        for (const char *line : {"DEBUG SESSION CREATE DIALOG (Import): Creating session with 2 tracks",
                                 "DEBUG SESSION CREATE DIALOG (Import): Session name: Song",
                                 "DEBUG SESSION CREATE DIALOG (Import): Capturing 3 route outputs for session (deep copies)",
                                 "Error event"}) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
        }
        // Cleared, and a fresh Import screen asks for the next session.
        EXPECT_TRUE(r.instruments()->tracks.empty());
        EXPECT_EQ(r.navigator.depth(), 1);
        auto *home = test::StandInScreen::named(r.navigator.top().widget, u"Home"_s);
        ASSERT_NE(home, nullptr);
        EXPECT_TRUE(home->needImportDialog);
        EXPECT_TRUE(r.events.isEmpty());
    }
}

TEST_F(RoutingPageUi, AFailedQueueingSaysSoAndClearsNothing) {
    for (const bool addToQueue : {true, false}) {
        SCOPED_TRACE(addToQueue ? "Add to queue" : "Import");
        test::RoutingRig fresh;
        auto &r = fresh;
        r.addTrack(u"Kick"_s);
        // With Logic running, both buttons ask for the project path while queueing, so a failure
        // there hits either of them.
        r.utility()->daw = RunningDaw::logic;
        r.context.sessions.getLogicProjectPath = []() -> QCoro::Task<> {
            // The co_return below is not reached but makes the lambda a coroutine: the exception
            // is kept in the task and comes out where it is awaited, not at the call.
            throw Failure(u"Logic Pro stopped answering"_s);
            co_return;
        };
        r.open();
        test::LogCapture log;
        RoutingActionButtons &buttons = *r.page->actionButtons();
        click(addToQueue ? buttons.addToQueueButton() : buttons.importButton());
        ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&r.navigator) != nullptr; }));
        QLabel *snack = shownSnackBar(&r.navigator);
        EXPECT_EQ(snack->text(), u"Failed to add session to queue: Logic Pro stopped answering"_s);
        EXPECT_TRUE(snack->styleSheet().contains(cssColor(AppleHigTheme::defaults().errorRed)));
        EXPECT_TRUE(log.contains(u"ERROR: Failed to add session to import queue: Logic Pro stopped answering"_s));
        EXPECT_TRUE(r.queue()->sessions.empty());
        EXPECT_EQ(r.instruments()->tracks.size(), 1u);
        // The buttons differ in what follows the failure: Add to queue stays on the routing page,
        // Import moves on with nothing queued.
        if (addToQueue) {
            test::RoutingRig::settle();
            EXPECT_EQ(r.top<RoutingPage>(), r.page);
        } else {
            // The import page opens all the same.
            ASSERT_TRUE(test::spinUntil([&] { return r.top<MultiImport>() != nullptr; }));
        }
        // The message is timed by the rig's clock, so it goes after three seconds of test time
        // without a real wait.
        r.clock.advance(3s);
        test::RoutingRig::settle();
        EXPECT_EQ(shownSnackBar(&r.navigator), nullptr);
    }
}

TEST_F(RoutingPageUi, ImportQueuesForTheDawItFindsOrOpensTheChooser) {
    // A single running DAW is queued for directly. With none or both running the choice is left to
    // a chooser; with no value at all neither a chooser nor the import page opens. `queued` is set
    // just where `multiImport` is true, which is why it is dereferenced in that branch alone.
    const struct {
        std::optional<RunningDaw> daw;
        std::optional<Daw> queued;
        bool multiImport;
        QStringList choosers;
    } cases[] = {
        {RunningDaw::proTools, Daw::protools, true, {}},
        {RunningDaw::logic, Daw::logicpro, true, {}},
        {RunningDaw::none, std::nullopt, false, {u"all"_s}},
        {RunningDaw::both, std::nullopt, false, {u"all"_s}},
        {std::nullopt, std::nullopt, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runningDawCode(c.daw).toStdString());
        test::RoutingRig fresh;
        auto &r = fresh;
        r.addTrack(u"Kick"_s);
        r.utility()->daw = c.daw;
        r.open();
        test::LogCapture log;
        click(r.page->actionButtons()->importButton());
        if (c.multiImport) {
            ASSERT_TRUE(test::spinUntil([&] { return r.top<MultiImport>() != nullptr; }));
            ASSERT_EQ(r.queue()->sessions.size(), 1u);
            EXPECT_EQ(r.queue()->sessions[0].daw, *c.queued);
            EXPECT_EQ(r.scripts(), *c.queued == Daw::logicpro ? QStringList{u"logic project path"_s} : QStringList{});
            EXPECT_TRUE(log.contains(u"DEBUG SESSION CREATE DIALOG (Import): Session added to queue successfully"_s));
            // Home screen, routing page and import page: the import page is put on top and nothing
            // beneath it is taken away.
            EXPECT_EQ(r.navigator.depth(), 3);
        } else {
            // Nothing is expected to appear, so there is no condition to wait for; pending work is
            // run before the queue is checked for being empty.
            test::RoutingRig::settle();
            EXPECT_TRUE(r.queue()->sessions.empty());
            EXPECT_EQ(r.top<RoutingPage>(), r.page);
        }
        EXPECT_EQ(r.choosers, c.choosers);
        // Nothing is cleared and no event is sent.
        EXPECT_EQ(r.instruments()->tracks.size(), 1u);
        EXPECT_TRUE(r.events.isEmpty());
        EXPECT_FALSE(log.contains(u"Error event"_s));
    }
}

TEST_F(RoutingPageUi, PreviousBringsBackTheImportScreenWithTheRoutesAndClearEmptiesIt) {
    rig.addTrack(u"Kick"_s)->outputRoute = RouteOutput{u"Bus 2"_s, u"bus"_s};
    rig.instruments()->tracks[0]->routeSet = true;
    rig.open();
    click(bar().previousButton());
    test::RoutingRig::settle();
    EXPECT_EQ(rig.navigator.depth(), 1);
    EXPECT_NE(test::StandInScreen::named(rig.navigator.top().widget, u"Home"_s), nullptr);
    ASSERT_EQ(rig.instruments()->tracks.size(), 1u);
    // Unlike Clear below, Previous keeps the session: route and hand mark survive leaving the
    // page.
    EXPECT_EQ(route(0), u"Bus 2"_s);
    EXPECT_TRUE(rig.instruments()->tracks[0]->routeSet);

    // bar() goes through rig.page, the page just left, so the new page's own buttons are used
    // here.
    auto *page = new RoutingPage(routingPageNeeds(rig.context));
    rig.navigator.push(page);
    QCoreApplication::processEvents();
    click(page->actionButtons()->clearButton());
    test::RoutingRig::settle();
    EXPECT_TRUE(rig.instruments()->tracks.empty());
    EXPECT_TRUE(rig.session()->sessionName.isEmpty());
    EXPECT_EQ(rig.navigator.depth(), 1);
}

} // namespace
} // namespace kavrin
