#include "features/kit/multi_import.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "base/async/process_runner.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "clock_turns.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "ptsl/ptsl_errors.h"
#include "screenshot.h"
#include "services_sim.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "run_task.h"
#include "widget_harness.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Answers the serial number's pipeline, or fails it; a held read waits until released.
class SerialRunner final : public ProcessRunner {
public:
    // Counts the read before it may be held, so a read still waiting at its gate is already in
    // `reads`. The serial is looked at after the gate, so a change made during the hold takes
    // effect.
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        ++reads;
        if (hold) {
            OneShot<void> gate;
            // The list gets a copy of the gate while this coroutine waits on its own, so both must
            // share one state for releaseAll() to wake it.
            gates.push_back(gate);
            co_await gate.wait();
        }
        // An empty `serial` makes the expected program fail too: result 1, no output and an error
        // text. That is how a test asks for an unreadable serial number.
        if (request.program != u"bash"_s || serial.isEmpty()) {
            co_return ProcessResult{1, {}, u"ioreg: no such device"_s};
        }
        // The value ends with a newline, as a command's output does, so the reader has to trim it:
        // the analytics tests expect plain "C02TEST42".
        co_return ProcessResult{0, serial + u"\n"_s, {}};
    }

    // The list is emptied before the first gate opens. A read that resumes and adds a new gate
    // can't disturb the loop, and a second call finds nothing left to release.
    void releaseAll() {
        for (auto &gate : std::exchange(gates, {})) {
            gate.setValue();
        }
    }

    QString serial = u"C02TEST42"_s;
    bool hold = false;
    int reads = 0;
    std::vector<OneShot<void>> gates;
};

// One queued session as the queue holds it.
struct Queued {
    QString name;
    Daw daw = Daw::protools;
    QStringList tracks;
    bool stripSilence = true;
    bool routing = false;
    bool moveTracks = false;
    QString route;
};

// "Alpha" gives "/Sessions/Alpha/Alpha.ptx". Logic Pro sessions get the same form, as the fakes
// only compare paths and never touch the disk.
QString pathOf(const QString &name) { return u"/Sessions/"_s + name + u"/"_s + name + u".ptx"_s; }

// Makes a new object at every call, so comparing pointers tells a queued track from its copy.
// "Kick" gets the file "/stems/Kick.wav" and the old name "Kick.wav".
std::shared_ptr<Instrument> trackNamed(const QString &name) {
    return Instrument::create({.color = 0xFF3A7BD5,
                               .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                               .name = name,
                               .oldName = name + u".wav"_s,
                               .type = u"Drums"_s});
}

// What a driver found when it started.
struct DriverCall {
    QString driver; // "protools" or "logic"
    QString session;
    QStringList tracks;
    // The very objects the driver saw, kept so that a test can check they are not the queue's own
    // tracks.
    std::vector<std::shared_ptr<Instrument>> objects;
    bool stripSilence = false;
    bool routing = false;
    bool moveTracks = false;
    // The page handed to the Pro Tools driver; null for Logic Pro, whose service takes no page.
    QWidget *context = nullptr;
};

// The page on a navigator above a first page, with the DAW work answered by fakes that follow a
// simple DAW: opening a session makes it the shown one, as the session poll then reports it.
class MultiImportTest : public ::testing::Test {
protected:
    // Wires the services to the fakes below. The lambdas hold `this`, which works because the
    // context and the navigator are members and go away together with the fixture.
    MultiImportTest() {
        context.clock = &clock;
        context.systemInfo = &systemInfo;
        SessionServices &sessions = context.sessions;
        sessions.openSession = [this](QString path, Daw daw) { return fakeOpen(std::move(path), daw); };
        sessions.shownSession = [this](Daw daw) { return fakeShown(daw); };
        // The job and the report sink are ignored. The fake driver reads the shared stores
        // instead, so a test sees what the page really put there before it called the driver.
        sessions.sessionDialogImport = [this](QWidget *page, ImportJob, ImportReportSink) {
            return fakeDriver(u"protools"_s, page);
        };
        sessions.sessionDialogImportLogic = [this](ImportJob, ImportReportSink) {
            return fakeDriver(u"logic"_s, nullptr);
        };
        sessions.focusZelta = [this] { return fakeFocus(); };
        sessions.sendBrevoEvent = [this](QString token, QString name) { return fakeBrevo(token, name); };
        // The page needs one below it: Back then has somewhere to go, and a depth of 1 means the
        // import page is gone.
        navigator.push(new QWidget);
        navigator.resize(980, 640);
    }

    // Wakes the coroutines still held at a gate while the members they use exist, since a
    // destructor's body runs before its members are destroyed.
    ~MultiImportTest() override {
        releaseDrivers();
        serials.releaseAll();
    }

    // Puts a session in the queue in the form the store keeps. Name and path go into both the data
    // and the session, because the fakes find a session by its path and the cards show its name.
    void queue(const Queued &entry) {
        MultiTrackImportData data;
        data.name = entry.name;
        data.path = pathOf(entry.name);
        data.stripSilence = entry.stripSilence;
        data.routing = entry.routing;
        data.moveTracks = entry.moveTracks;
        for (const QString &name : entry.tracks) {
            data.tracks.push_back(trackNamed(name));
        }
        ZeltaSessionImport session({.daw = entry.daw, .data = std::move(data), .sessionName = entry.name,
                                    .sessionPath = pathOf(entry.name)});
        // No route leaves the outputs empty, which the card shows as "N/A".
        if (!entry.route.isEmpty()) {
            session.routeOutputs.push_back(RouteOutput{.name = entry.route, .type = u"out"_s});
        }
        queueStore->addSession(std::move(session));
    }

    // The DAW shows `name` now, as the session poll reports it.
    void showInDaw(const QString &name) {
        // Three values move together: the session info names the session the fake driver records,
        // the path is what Pro Tools tells, and the name is what Logic Pro tells.
        sessionInfo->setSessionName(name);
        shownPath = pathOf(name);
        shownName = name;
    }

    // Pushing the page is enough to start a run, so sessions are queued first. A test that wants
    // an idle page opens it on an empty queue, lets that run end and only then queues. The
    // navigator is shown because the helpers below look at visible widgets.
    MultiImport *open() {
        page = new MultiImport(context);
        navigator.push(page);
        test::showForInput(navigator);
        return page;
    }

    std::shared_ptr<MultiImportState> state() const { return page->state(); }

    // The default of 400 steps of 250 ms gives the condition up to 100 s of fake time, which
    // covers the runner's 2 s waits many times over.
    bool runUntil(const std::function<bool()> &condition, int steps = 400) {
        return test::turnUntil(clock, condition, steps);
    }
    // Until no run is live, then lets the page's last rebuild happen.
    bool runToEnd() {
        // A page that has been destroyed counts as ended; asking for its state would go through a
        // null pointer.
        const bool ended = runUntil([&] { return !page || !state()->runLive(); });
        QCoreApplication::processEvents();
        return ended;
    }

    // --- What the page shows ---

    // The cards on screen, in queue order.
    std::vector<QWidget *> cards() const {
        std::vector<QWidget *> found;
        for (QWidget *card : page->findChildren<QWidget *>(u"sessionCard"_s)) {
            // isVisible() is false for a widget whose page or window is not shown, so this list
            // stays empty until open() has shown the navigator.
            if (card->isVisible()) {
                found.push_back(card);
            }
        }
        return found;
    }
    // A card with no chip gives an empty string, so the list has one entry per card and its
    // positions match the queue.
    QStringList chips() const {
        QStringList texts;
        for (QWidget *card : cards()) {
            const auto *chip = card->findChild<QLabel *>(u"statusChip"_s);
            texts << (chip ? chip->text() : QString());
        }
        return texts;
    }
    // Read from the badge's property: "check" for a completed card, "ring" for one being opened,
    // otherwise the card's place counted from 1.
    QStringList badges() const {
        QStringList kinds;
        for (QWidget *card : cards()) {
            kinds << card->findChild<QWidget *>(u"sessionBadge"_s)->property("badge").toString();
        }
        return kinds;
    }
    // Clicks the header, which unfolds or folds the card, then lets the rebuild happen so that the
    // rows can be read straight after. Folding needs a second call.
    void toggleCard(int index) {
        QTest::mouseClick(cards().at(std::size_t(index))->findChild<QWidget *>(u"sessionCardHeader"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The icons of an expanded card's step rows: "ring", "check", "skipped", "failed" or "empty".
    QStringList rowIcons(int index) const {
        // A folded card has no rows, so an empty list also tells that a card is folded.
        QStringList icons;
        for (auto *row : cards().at(std::size_t(index))->findChildren<MultiImportBatchProcessRow *>()) {
            using Icon = MultiImportBatchProcessRow::Icon;
            switch (row->icon()) {
            case Icon::ring: icons << u"ring"_s; break;
            case Icon::check: icons << u"check"_s; break;
            case Icon::skipped: icons << u"skipped"_s; break;
            case Icon::failed: icons << u"failed"_s; break;
            case Icon::empty: icons << u"empty"_s; break;
            }
        }
        return icons;
    }
    // What each expanded step row says under its title: "" when it says nothing.
    QStringList rowReasons(int index) const {
        QStringList reasons;
        for (auto *row : cards().at(std::size_t(index))->findChildren<MultiImportBatchProcessRow *>()) {
            const auto *reason = row->findChild<QLabel *>(u"stepReason"_s);
            reasons << (reason ? reason->text() : QString());
        }
        return reasons;
    }
    QWidget *footer() const { return page->findChild<QWidget *>(u"multiImportFooter"_s); }
    QStringList footerButtons() const {
        QStringList labels;
        for (auto *button : footer()->findChildren<ZeltaTextButton *>()) {
            // Hidden buttons are left out, so the list holds what the user can see, with Back
            // first.
            if (button->isVisible()) {
                labels << button->label();
            }
        }
        return labels;
    }
    // The page gives each button its label as object name, so the label finds it. The result is
    // null when the footer has no such button.
    ZeltaTextButton *footerButton(const QString &label) const {
        return footer()->findChild<ZeltaTextButton *>(label);
    }
    // A failed ASSERT leaves this helper but not the test that called it. The mouse event is sent
    // whatever the button's variant is, which is how a test can click a disabled-looking button
    // and check that nothing happens.
    void click(const QString &label) {
        ZeltaTextButton *button = footerButton(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Empty when no snack bar is shown, so tests can compare it without looking for the bar first.
    QString snackText() const {
        const QLabel *bar = shownSnackBar(&navigator);
        return bar ? bar->text() : QString();
    }

    // One "driver:session" entry for each driver started, such as "logic:Beta", in starting order.
    // Drivers still held or later failed are in it too.
    QStringList driverSessions() const {
        QStringList names;
        for (const DriverCall &call : driverCalls) {
            names << call.driver + u":"_s + call.session;
        }
        return names;
    }
    // The tracks of the app's workspace, which the runner fills from a queued session before its
    // driver starts; not the queued tracks themselves.
    QStringList workspaceTracks() const {
        QStringList names;
        for (const auto &track : instruments->tracks) {
            names << track->name;
        }
        return names;
    }
    // Takes the gates out before opening them, so after this call the list holds just the gates of
    // drivers that started later. startThree() counts on that to tell the second driver from the
    // first.
    void releaseDrivers() {
        for (auto &gate : std::exchange(driverGates, {})) {
            gate.setValue();
        }
    }

    // --- The fakes ---

    QCoro::Task<> fakeOpen(QString path, Daw daw) {
        // Traced before a failure can be thrown, so a failed opening still shows in the trace.
        trace << u"open "_s + path;
        // Thrown before showInDaw(), so the DAW keeps showing the session it had.
        if (failOpen) {
            throw Failure(u"The session file is gone"_s);
        }
        QString name;
        // The service is given just a path, so the name is looked up in the queue by that path. A
        // path that is not queued leaves the name empty.
        for (const ZeltaSessionImport &session : queueStore->sessions) {
            if (session.sessionPath == path) {
                name = session.sessionName;
            }
        }
        showInDaw(name);
        // Replaces just the answer fakeShown() will give for this DAW: the path for Pro Tools, the
        // name for Logic Pro. The session info keeps the queued name.
        if (const auto other = shownInstead.find(name); other != shownInstead.end()) {
            (daw == Daw::protools ? shownPath : shownName) = other->second;
        }
        co_return;
    }
    // Pro Tools tells the path of its session and Logic Pro a project name, so the page has to
    // compare a different thing for each.
    QCoro::Task<QString> fakeShown(Daw daw) {
        trace << u"shown"_s;
        // A copy: QCoro's co_return moves from a non-const lvalue, which would empty what the DAW shows.
        const QString shown = daw == Daw::protools ? shownPath : shownName;
        co_return shown;
    }
    QCoro::Task<ImportStepOutcomes> fakeDriver(QString driver, QWidget *on) {
        // The session's name comes from the shared session info and not from the job. Everything
        // is recorded before the first wait, because the runner may load other tracks later.
        DriverCall call{.driver = driver, .session = sessionInfo->sessionName, .context = on};
        for (const auto &track : instruments->tracks) {
            call.tracks << track->name;
            call.objects.push_back(track);
        }
        call.stripSilence = instruments->isStripSilenceActive;
        call.routing = routes->isRoutingActive;
        call.moveTracks = routes->moveTracksToFolder;
        driverCalls.push_back(call);
        trace << u"import "_s + call.session;
        // Counts the drivers inside this function at once. The highest count stays at 1 as long as
        // no two runs overlap.
        ++driversRunning;
        maxDriversRunning = std::max(maxDriversRunning, driversRunning);
        if (holdDrivers) {
            OneShot<void> gate;
            driverGates.push_back(gate);
            co_await gate.wait();
        }
        // Counted down before the throws below, so a failing driver does not stay counted as
        // running.
        --driversRunning;
        // This failure carries no step outcomes, unlike the one thrown further down.
        if (const auto failure = driverFailures.find(call.session); failure != driverFailures.end()) {
            throw Failure(failure->second);
        }
        // Steps set by a test come first; without them the stop flag decides. It is read after the
        // gate, so a stop pressed during the hold counts: the driver then tells of the import
        // alone, and the card shows "check", "empty", "empty".
        const auto told = driverSteps.find(call.session);
        // A stopped driver gets no further than the import, as the real ones.
        const ImportStepOutcomes steps = told != driverSteps.end() ? told->second
                                         : stopFlag->value()       ? ImportStepOutcomes{.importing = StepOutcome::done()}
                                                                   : allDone();
        // Thrown together with the steps, so the page can still show which ones were done before
        // the failure.
        if (const auto failure = driverStepFailures.find(call.session); failure != driverStepFailures.end()) {
            throw ImportStepsFailure(failure->second, steps);
        }
        co_return steps;
    }
    // The order is that of the card's rows: import, routing, strip silence.
    static ImportStepOutcomes allDone() { return {StepOutcome::done(), StepOutcome::done(), StepOutcome::done()}; }
    QCoro::Task<> fakeFocus() {
        trace << u"focus"_s;
        co_return;
    }
    QCoro::Task<> fakeBrevo(QString token, QString name) {
        trace << u"brevo "_s + name;
        // Holds the last token sent, so the test can compare it with the one of the signed-in
        // session.
        brevoToken = token;
        co_return;
    }

    // The order of these members matters. The system info needs the runner, the context needs the
    // container, and the stores are read from the container. Destruction goes the other way, so
    // the navigator and its pages go before the context and the stores they use.
    test::InstalledTheme theme;
    // Fake time stands still until a test or runUntil() moves it on, so a wait can't end by itself
    // between two checks.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    SerialRunner serials;
    SystemInfo systemInfo{serials, Paths{}};
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    std::shared_ptr<ImportSessionStateNotifier> queueStore = container.read(importSessionStateProvider);
    std::shared_ptr<InstrumentNotifier> instruments = container.read(instrumentNotifierProvider);
    std::shared_ptr<RouteOutputNotifier> routes = container.read(routeOutputProvider);
    std::shared_ptr<SessionInfoNotifier> sessionInfo = container.read(sessionInfoProvider);
    std::shared_ptr<UtilityStates> utility = container.read(utilityStatesProvider);
    std::shared_ptr<ValueNotifier<bool>> stopFlag = container.read(importStopRequestedProvider);

    // Shared by the fakes, so that it shows their order among each other: "shown", "open <path>",
    // "focus", "import <name>" and "brevo <name>".
    QStringList trace;
    std::vector<DriverCall> driverCalls;
    // Session name → the failure the driver throws without telling of any step. It is looked up
    // before the steps are.
    std::map<QString, QString> driverFailures;
    // Session name → what the driver tells of its steps (all done when none is given).
    std::map<QString, ImportStepOutcomes> driverSteps;
    // Session name → the failure the driver throws with its steps.
    std::map<QString, QString> driverStepFailures;
    // Session name → what the DAW shows instead after opening it (a path or a project name).
    std::map<QString, QString> shownInstead;
    // What fakeShown() answers for Pro Tools; `shownName` is the answer for Logic Pro.
    QString shownPath;
    QString shownName;
    QString brevoToken;
    // Makes an opening throw for as long as it is set. A session the DAW already shows is not
    // opened and so is not affected.
    bool failOpen = false;
    bool holdDrivers = false;
    // One gate for each driver started while `holdDrivers` was set and not released yet.
    std::vector<OneShot<void>> driverGates;
    int driversRunning = 0;
    int maxDriversRunning = 0;

    Navigator navigator{&context.importNavigatorKey};
    // Turns null when the navigator destroys the page, which runToEnd() and the test of Back rely
    // on.
    QPointer<MultiImport> page;
};

// --- Looks ---

TEST(MultiImportLooks, EachCardStateHasItsChipAndColours) {
    const AppleHigTheme colors = AppleHigTheme::defaults();
    const QColor primary = colors.brandAccent;
    // The green is written out here because it is a fixed colour, while the accent and the error
    // red come from the theme.
    const QColor green = QColor::fromRgba(0xFF30D158);
    auto alpha = [](QColor color, qreal a) {
        color.setAlphaF(a);
        return color;
    };
    struct Case {
        SessionCardState state;
        QString chip;
        QColor chipColor;
        QColor background;
        std::optional<QColor> border;
    };
    const Case cases[] = {
        {SessionCardState::opening, u"Opening..."_s, primary, alpha(primary, 0.5), primary},
        {SessionCardState::completed, u"Completed"_s, green, alpha(green, 0.2), green},
        {SessionCardState::active, u"Active"_s, primary, alpha(primary, 0.3), primary},
        {SessionCardState::failed, u"Failed"_s, colors.errorRed, alpha(colors.errorRed, 0.2), colors.errorRed},
        {SessionCardState::other, QString(), QColor(), QColor::fromRgba(0x66151515), std::nullopt},
    };
    for (const Case &c : cases) {
        const SessionCardLook look = sessionCardLook(c.state, colors);
        EXPECT_EQ(look.chip, c.chip);
        EXPECT_EQ(look.chipColor, c.chipColor) << c.chip.toStdString();
        // Compared as 8-bit values, since QColor keeps its parts at a finer precision. An alpha of
        // 0.2, for example, comes out as 51 of 255.
        EXPECT_EQ(look.background.rgba(), c.background.rgba()) << c.chip.toStdString();
        EXPECT_EQ(look.border, c.border) << c.chip.toStdString();
    }
}

// The rows decide first and the stop flag second. With one of three rows done the button is "Stop
// import", or "Resume import" once stopped. With three done, or with no rows at all, it is "Start
// new" either way, and just the finished rows give the status text.
TEST(MultiImportLooks, FooterFollowsTheLiveStepRows) {
    // Starts from the page's own step rows and sets the first flags in order. The list must not be
    // longer than importProcesses(), as the index is not checked.
    auto rows = [](std::initializer_list<bool> done) {
        std::vector<ImportProcessState> list = importProcesses();
        std::size_t i = 0;
        for (bool flag : done) {
            list[i++].done = flag;
        }
        return list;
    };
    struct Case {
        std::vector<ImportProcessState> processes;
        bool stopped;
        MultiImportFooter expected;
    };
    const std::vector<Case> cases = {
        {rows({false, false, false}), false, {true, QString(), u"Stop import"_s}},
        {rows({true, false, false}), false, {true, QString(), u"Stop import"_s}},
        {rows({true, false, false}), true, {false, QString(), u"Resume import"_s}},
        {rows({true, true, true}), false, {false, u"Import completed"_s, u"Start new"_s}},
        {rows({true, true, true}), true, {false, u"Import completed"_s, u"Start new"_s}},
        {{}, false, {false, QString(), u"Start new"_s}},
        {{}, true, {false, QString(), u"Start new"_s}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MultiImportFooter footer = multiImportFooter(cases[i].processes, cases[i].stopped);
        EXPECT_EQ(footer.ring, cases[i].expected.ring) << i;
        EXPECT_EQ(footer.status, cases[i].expected.status) << i;
        EXPECT_EQ(footer.primaryButton, cases[i].expected.primaryButton) << i;
    }
}

// --- The page's cards and footer for a given state ---

TEST_F(MultiImportTest, CardsShowTheirStateRouteAndRows) {
    // Opened on an empty queue and run to its end first, so no run is live to change the state
    // that the cases below set by hand.
    open();
    ASSERT_TRUE(runToEnd());
    queue({.name = u"Alpha"_s, .tracks = {u"Kick"_s, u"Snare"_s}, .route = u"Out 1-2"_s});
    queue({.name = u"Beta <b>"_s, .tracks = {u"Bass"_s}});
    queue({.name = u"Gamma"_s});
    queue({.name = u"Delta"_s});
    // Lets the page rebuild itself with the four sessions queued after it was opened.
    QCoreApplication::processEvents();
    ASSERT_EQ(cards().size(), 4u);
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(u"sessionSubtitle"_s)->text(), u"2 tracks \u2022 Out 1-2"_s);
    EXPECT_EQ(cards()[1]->findChild<QLabel *>(u"sessionSubtitle"_s)->text(), u"1 tracks \u2022 N/A"_s);
    // A name is shown as it stands, never read as markup.
    EXPECT_EQ(cards()[1]->findChild<QLabel *>(u"sessionName"_s)->textFormat(), Qt::PlainText);

    using Outcome = ZeltaSessionImport::Outcome;
    // The sets and the index name cards counted from 0, while the badges count from 1. `opening`
    // tells whether the running session is still being opened or already imports. A failed card
    // keeps its number as badge, so card 1 shows "2".
    struct Case {
        std::set<int> done;
        std::set<int> failed;
        std::optional<int> runningIndex;
        bool opening;
        QStringList chips;
        QStringList badges;
    };
    const std::vector<Case> cases = {
        // No run: no card claims to be active.
        {{}, {}, std::nullopt, false, {u""_s, u""_s, u""_s, u""_s}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {{}, {}, 0, true, {u"Opening..."_s, u""_s, u""_s, u""_s}, {u"ring"_s, u"2"_s, u"3"_s, u"4"_s}},
        {{0}, {}, 1, true, {u"Completed"_s, u"Opening..."_s, u""_s, u""_s}, {u"check"_s, u"ring"_s, u"3"_s, u"4"_s}},
        {{0, 1}, {}, 2, false, {u"Completed"_s, u"Completed"_s, u"Active"_s, u""_s}, {u"check"_s, u"check"_s, u"3"_s, u"4"_s}},
        // A failed session keeps its card; the active one is the one really running, not the
        // one the count of done sessions points at.
        {{0}, {1}, 3, false, {u"Completed"_s, u"Failed"_s, u""_s, u"Active"_s}, {u"check"_s, u"2"_s, u"3"_s, u"4"_s}},
        {{0, 2}, {1}, 3, true, {u"Completed"_s, u"Failed"_s, u"Completed"_s, u"Opening..."_s}, {u"check"_s, u"2"_s, u"check"_s, u"ring"_s}},
        {{0, 1, 2, 3}, {}, std::nullopt, false, {u"Completed"_s, u"Completed"_s, u"Completed"_s, u"Completed"_s},
         {u"check"_s, u"check"_s, u"check"_s, u"check"_s}},
    };
    const AppleHigTheme colors = appTheme(page);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (int card = 0; card < 4; ++card) {
            auto &entry = queueStore->sessions[std::size_t(card)];
            // The outcomes are written again for all four sessions in each case, so nothing is
            // left over from the case before; the failure text is cleared for the same reason.
            entry.outcome = cases[i].done.contains(card)     ? Outcome::done
                            : cases[i].failed.contains(card) ? Outcome::failed
                                                             : Outcome::pending;
            entry.failure = entry.outcome == Outcome::failed ? u"Pro Tools did not open \"<b>x</b>\""_s : QString();
        }
        state()->runningSessionIndex = cases[i].runningIndex;
        // Set just while the session is being opened, and then equal to the running one.
        state()->openingSessionIndex = cases[i].opening ? cases[i].runningIndex : std::nullopt;
        state()->opening = cases[i].opening;
        // The fields were written directly, so the rebuild has to be asked for before the widgets
        // show them.
        page->scheduleRebuild();
        QCoreApplication::processEvents();
        EXPECT_EQ(chips(), cases[i].chips) << i;
        EXPECT_EQ(badges(), cases[i].badges) << i;
        for (std::size_t card = 0; card < 4; ++card) {
            const SessionCardState cardState = state()->cardState(int(card));
            // The colours themselves are checked in the tests of the looks; here it counts that
            // the card uses the look of its own state.
            EXPECT_EQ(cards()[card]->property("background").value<QColor>(),
                      sessionCardLook(cardState, colors).background)
                << i << "/" << card;
            // A failed card says why, as plain text.
            const auto *reason = cards()[card]->findChild<QLabel *>(u"failureReason"_s);
            // The label must be absent from the other cards, not merely empty.
            EXPECT_EQ(reason != nullptr, cases[i].failed.contains(int(card))) << i << "/" << card;
            if (reason) {
                EXPECT_EQ(reason->text(), u"Pro Tools did not open \"<b>x</b>\""_s);
                EXPECT_EQ(reason->textFormat(), Qt::PlainText);
            }
        }
    }

    // Rows: a done session's rows as its steps came out; the running one the live rows; the others
    // pending.
    for (auto &entry : queueStore->sessions) {
        entry.outcome = ZeltaSessionImport::Outcome::pending;
    }
    queueStore->sessions[0].outcome = ZeltaSessionImport::Outcome::done;
    queueStore->sessions[0].steps = allDone();
    // The second session runs with its first step active and the third has not begun, so the three
    // cards unfolded below show three kinds of rows: finished, live and pending.
    state()->runningSessionIndex = 1;
    state()->openingSessionIndex.reset();
    state()->opening = false;
    state()->processes = importProcesses();
    state()->processes[0].active = true;
    page->scheduleRebuild();
    QCoreApplication::processEvents();
    // The fourth card stays folded, so that its arrow can be compared with that of an unfolded
    // one.
    for (int index : {0, 1, 2}) {
        toggleCard(index);
    }
    EXPECT_EQ(rowIcons(0), (QStringList{u"check"_s, u"check"_s, u"check"_s}));
    EXPECT_EQ(rowIcons(1), (QStringList{u"ring"_s, u"empty"_s, u"empty"_s}));
    EXPECT_EQ(rowIcons(2), (QStringList{u"empty"_s, u"empty"_s, u"empty"_s}));
    EXPECT_TRUE(cards()[1]->findChild<QWidget *>(u"expandArrow"_s)->property("up").toBool());
    EXPECT_FALSE(cards()[3]->findChild<QWidget *>(u"expandArrow"_s)->property("up").toBool());
    // A stopped page shows no ring in a row.
    state()->stopped = true;
    page->scheduleRebuild();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowIcons(1), (QStringList{u"empty"_s, u"empty"_s, u"empty"_s}));
    // A second tap folds the card again.
    toggleCard(1);
    EXPECT_TRUE(rowIcons(1).isEmpty());
    EXPECT_FALSE(cards()[1]->findChild<QWidget *>(u"expandArrow"_s)->property("up").toBool());
}

TEST_F(MultiImportTest, FooterShowsTheButtonsAndStatusOfTheLiveRows) {
    open();
    ASSERT_TRUE(runToEnd());
    struct Case {
        // The number of finished rows; -1 stands for a page with no rows at all.
        int doneRows;
        bool stopped;
        QStringList buttons;
        bool ring;
        QString status;
        bool shade;
    };
    const std::vector<Case> cases = {
        {0, false, {u"Back"_s, u"Stop import"_s}, true, QString(), true},
        {1, true, {u"Back"_s, u"Resume import"_s}, false, QString(), false},
        {3, false, {u"Back"_s, u"Start new"_s}, false, u"Import completed"_s, false},
        {-1, false, {u"Back"_s, u"Start new"_s}, false, QString(), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Builds the rows anew for each case, so ticks from the case before are gone.
        state()->processes = cases[i].doneRows < 0 ? std::vector<ImportProcessState>{} : importProcesses();
        for (int row = 0; row < cases[i].doneRows; ++row) {
            state()->processes[std::size_t(row)].done = true;
        }
        state()->stopped = cases[i].stopped;
        page->scheduleRebuild();
        QCoreApplication::processEvents();
        EXPECT_EQ(footerButtons(), cases[i].buttons) << i;
        EXPECT_EQ(footer()->findChild<QWidget *>(u"footerRing"_s) != nullptr, cases[i].ring) << i;
        const auto *status = footer()->findChild<QLabel *>(u"footerStatus"_s);
        EXPECT_EQ(status ? status->text() : QString(), cases[i].status) << i;
        // Outside the shell, the sidebar is shaded while an import runs.
        EXPECT_EQ(page->findChild<QWidget *>(u"sidebarShade"_s)->isVisible(), cases[i].shade) << i;
        for (auto *button : footer()->findChildren<ZeltaTextButton *>()) {
            EXPECT_EQ(button->size(), Sizes::md);
            // "Start new" is primary here because no run is live; during a live run it has the
            // disabled variant.
            EXPECT_EQ(button->variant(), button->label() == u"Back"_s ? ZeltaTextButtonVariant::secondary
                                                                      : ZeltaTextButtonVariant::primary);
        }
    }
}

// The page knows it is inside the shell from its parents. The shell draws its own sidebar, so the
// page's one takes no width, even with the pending rows that would shade it elsewhere.
TEST_F(MultiImportTest, InTheShellTheSidebarIsEmptyAndNeverShaded) {
    InShell shell;
    auto *layout = new QVBoxLayout(&shell);
    auto *inner = new Navigator(nullptr, &shell);
    layout->addWidget(inner);
    // Placed by hand, since open() would push it on the fixture's navigator, outside the shell.
    // `page` is still set, so that the helpers work on this page.
    page = new MultiImport(context);
    inner->push(page);
    shell.resize(900, 600);
    test::showForInput(shell);
    ASSERT_TRUE(runToEnd());
    // Nothing queued: the three pending rows stay, as outside the shell they would shade it.
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Stop import"_s}));
    EXPECT_FALSE(page->findChild<QWidget *>(u"sidebarShade"_s)->isVisible());
    EXPECT_EQ(page->findChild<Sidebar *>()->width(), 0);
}

// A step the import skipped or that failed is shown so, with its reason, and never ticked: the user
// runs a queue and opens each finished card.
TEST_F(MultiImportTest, SkippedOrFailedStepsShowTheirReasonAndNoTick) {
    const QString noSetStrip = u"The local server can't set Strip Silence here (Bad response: 501)"_s;
    struct Case {
        const char *name;
        ImportStepOutcomes steps;
        // Empty means that the driver returns normally. A step marked as failed does not fail the
        // session by itself: "StripFailed" returns and its chip is "Completed", while
        // "RoutingThrew" throws and gets "Failed".
        QString failure; // the driver throws with the steps
        QString chip;
        QStringList icons;
        QStringList reasons;
    };
    const std::vector<Case> cases = {
        {"AllDone", allDone(), {}, u"Completed"_s, {u"check"_s, u"check"_s, u"check"_s}, {u""_s, u""_s, u""_s}},
        {"StripSkippedByTheLocalServer",
         {StepOutcome::done(), StepOutcome::done(), StepOutcome::skipped(noSetStrip)},
         {},
         u"Completed"_s,
         {u"check"_s, u"check"_s, u"skipped"_s},
         {u""_s, u""_s, u"Skipped: "_s + noSetStrip}},
        {"RoutingAndStripOff",
         {StepOutcome::done(), StepOutcome::skipped(u"Routing is off"_s), StepOutcome::skipped(u"Strip Silence is off"_s)},
         {},
         u"Completed"_s,
         {u"check"_s, u"skipped"_s, u"skipped"_s},
         {u""_s, u"Skipped: Routing is off"_s, u"Skipped: Strip Silence is off"_s}},
        {"StripFailed",
         {StepOutcome::done(), StepOutcome::done(), StepOutcome::failed(u"The local server did not set Strip Silence"_s)},
         {},
         u"Completed"_s,
         {u"check"_s, u"check"_s, u"failed"_s},
         {u""_s, u""_s, u"Failed: The local server did not set Strip Silence"_s}},
        {"RoutingThrew",
         {StepOutcome::done(), StepOutcome::failed(u"No output named Bus 9"_s), std::nullopt},
         u"No output named Bus 9"_s,
         u"Failed"_s,
         {u"check"_s, u"failed"_s, u"empty"_s},
         {u""_s, u"Failed: No output named Bus 9"_s, u""_s}},
    };
    // The cases become sessions of one run, each named after its case, because the fake driver
    // looks up its steps and failures by session name. The run must go past each of them for the
    // last to get its result.
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        driverSteps[name] = c.steps;
        if (!c.failure.isEmpty()) {
            driverStepFailures[name] = c.failure;
        }
        queue({.name = name, .tracks = {u"Kick"_s}});
    }
    open();
    ASSERT_TRUE(runToEnd());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(chips().at(qsizetype(i)), cases[i].chip);
        toggleCard(int(i));
        EXPECT_EQ(rowIcons(int(i)), cases[i].icons);
        EXPECT_EQ(rowReasons(int(i)), cases[i].reasons);
    }
}

// The opening throws, so no driver runs and there are no step outcomes to show. The page then puts
// the session's failure on the first row and leaves the other two empty.
TEST_F(MultiImportTest, ASessionThatFailedBeforeItsDriverShowsTheImportFailed) {
    failOpen = true;
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    open();
    ASSERT_TRUE(runToEnd());
    toggleCard(0);
    EXPECT_EQ(chips(), QStringList{u"Failed"_s});
    EXPECT_EQ(rowIcons(0), (QStringList{u"failed"_s, u"empty"_s, u"empty"_s}));
    EXPECT_EQ(rowReasons(0), (QStringList{u"Failed: The session file is gone"_s, u""_s, u""_s}));
}

// --- The runner ---

TEST_F(MultiImportTest, OneSessionAlreadyOpenIsImportedWithoutOpening) {
    showInDaw(u"Alpha"_s);
    // A track already in the workspace. The driver must find just Kick and Snare, so filling the
    // workspace has to replace what was there.
    instruments->addInstrument(trackNamed(u"Old"_s));
    queue({.name = u"Alpha"_s, .tracks = {u"Kick"_s, u"Snare"_s}});
    test::LogCapture log;
    open();
    // The page shows "Stop import" from its first frame.
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Stop import"_s}));
    ASSERT_TRUE(runToEnd());

    // The DAW is asked what it shows; it shows the queued path, so nothing is opened.
    EXPECT_EQ(trace, (QStringList{u"shown"_s, u"focus"_s, u"import Alpha"_s, u"focus"_s}));
    // The runner waits 2 s once for each session; the next test counts three such waits for three
    // sessions.
    EXPECT_EQ(std::count(clock.delays().begin(), clock.delays().end(), 2000ms), 1);
    ASSERT_EQ(driverCalls.size(), 1u);
    EXPECT_EQ(driverCalls[0].tracks, (QStringList{u"Kick"_s, u"Snare"_s}));
    EXPECT_EQ(driverCalls[0].context, page.data());
    // The driver works on copies: the queued tracks stay the queue's own.
    EXPECT_NE(driverCalls[0].objects[0], queueStore->sessions[0].data.tracks[0]);
    EXPECT_EQ(chips(), QStringList{u"Completed"_s});
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Start new"_s}));
    EXPECT_EQ(footerButton(u"Start new"_s)->variant(), ZeltaTextButtonVariant::primary);
    EXPECT_FALSE(stopFlag->value());
    EXPECT_TRUE(log.contains(u"Importing tracks: 2"_s));
    EXPECT_TRUE(log.contains(u"Added instrument: Snare"_s));
    // No one is signed in: the marketing event is not sent.
    EXPECT_TRUE(log.contains(u"Error event"_s));
}

// Follows the runner's choice between asking and opening. Alpha is already shown, so it is just
// asked about. Beta is opened at once and asked about afterwards. Gamma is asked about, opened,
// and asked about again.
TEST_F(MultiImportTest, OpensOnlySessionsNotShownAndEachQueuedDawPicksItsDriver) {
    showInDaw(u"Alpha"_s);
    // The app's DAW says Pro Tools throughout; each session's own DAW decides.
    utility->currentDaw = Daw::protools;
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    queue({.name = u"Beta"_s, .daw = Daw::logicpro, .tracks = {u"b"_s}});
    queue({.name = u"Gamma"_s, .tracks = {u"c"_s}});
    open();
    ASSERT_TRUE(runToEnd());

    // Logic Pro tells only a name, so its project is always opened by its path.
    EXPECT_EQ(trace, (QStringList{u"shown"_s, u"focus"_s, u"import Alpha"_s, u"focus"_s,
                                  u"open "_s + pathOf(u"Beta"_s), u"shown"_s, u"focus"_s, u"import Beta"_s, u"focus"_s,
                                  u"shown"_s, u"open "_s + pathOf(u"Gamma"_s), u"shown"_s, u"focus"_s,
                                  u"import Gamma"_s, u"focus"_s}));
    EXPECT_EQ(driverSessions(),
              (QStringList{u"protools:Alpha"_s, u"logic:Beta"_s, u"protools:Gamma"_s}));
    // A Logic Pro session between two Pro Tools ones leaves neither neighbour with the wrong
    // driver.
    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Completed"_s, u"Completed"_s}));
    EXPECT_EQ(std::count(clock.delays().begin(), clock.delays().end(), 2000ms), 3);
}

// After an opening the DAW must show the queued session; otherwise nothing goes into the one it
// shows, the failure names the session, and the runner goes on.
TEST_F(MultiImportTest, ImportsOnlyIntoTheSessionTheDawShowsAfterOpening) {
    // Each case gives what the DAW claims to show after Beta was opened. A path with a doubled
    // slash still counts as the same file, so paths are not compared as bare text, and an empty
    // answer counts as not opened.
    struct Case {
        Daw daw;
        std::optional<QString> shown; // none: the queued session
        bool imported;
        QString error;
    };
    const std::vector<Case> cases = {
        {Daw::protools, std::nullopt, true, {}},
        {Daw::protools, u"/Sessions/Beta//Beta.ptx"_s, true, {}},
        {Daw::protools, pathOf(u"Other"_s), false, u"Pro Tools did not open \"Beta\""_s},
        {Daw::protools, u""_s, false, u"Pro Tools did not open \"Beta\""_s},
        {Daw::logicpro, std::nullopt, true, {}},
        {Daw::logicpro, u"Other"_s, false, u"Logic Pro did not open \"Beta\""_s},
    };
    // The cases share one fixture, so the records, the queue, the workspace and the shown session
    // are set back before each new page.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        trace.clear();
        driverCalls.clear();
        shownInstead.clear();
        queueStore->clearSessions();
        // Neither queued session is shown at the start, so Beta has to be opened and the check
        // after opening is reached.
        showInDaw(u"Start"_s);
        instruments->setInstruments({trackNamed(u"Mine"_s)});
        if (cases[i].shown) {
            shownInstead[u"Beta"_s] = *cases[i].shown;
        }
        queue({.name = u"Beta"_s, .daw = cases[i].daw, .tracks = {u"b"_s}});
        // Queued behind Beta to show that the run goes on after a failure.
        queue({.name = u"Gamma"_s, .tracks = {u"c"_s}});
        test::LogCapture log;
        open();
        ASSERT_TRUE(runToEnd());

        if (cases[i].imported) {
            EXPECT_EQ(driverSessions().size(), 2);
            EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Completed"_s}));
        } else {
            // Only Gamma: Beta's tracks never went into the workspace for the wrong session.
            EXPECT_EQ(driverSessions(), QStringList{u"protools:Gamma"_s});
            EXPECT_FALSE(trace.contains(u"import Other"_s));
            EXPECT_EQ(chips(), (QStringList{u"Failed"_s, u"Completed"_s}));
            EXPECT_EQ(cards()[0]->findChild<QLabel *>(u"failureReason"_s)->text(), cases[i].error);
            EXPECT_TRUE(log.contains(u"Batch import session \"Beta\" failed: "_s + cases[i].error));
        }
        navigator.pop();
        // Lets the old page go before the next case opens its own.
        QCoreApplication::processEvents();
    }
}

// A failure from the driver and one from the opening take the same way: the snack bar, the log,
// the card's reason, and then the next session. The tags in the text check that it is shown as it
// stands.
TEST_F(MultiImportTest, AFailingStepShowsItsSnackBarAndTheRunnerGoesOn) {
    showInDaw(u"Alpha"_s);
    driverFailures[u"Alpha"_s] = u"PTSL <b>went</b> away"_s;
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}});
    test::LogCapture log;
    open();
    const QString text = u"Import session \"Alpha\" failed: PTSL <b>went</b> away"_s;
    // Stops at the moment the bar appears instead of at the end of the run, while Beta still has
    // to be imported.
    ASSERT_TRUE(runUntil([&] { return snackText() == text; }));
    const QLabel *bar = shownSnackBar(&navigator);
    EXPECT_EQ(bar->textFormat(), Qt::PlainText);
    EXPECT_TRUE(bar->styleSheet().contains(cssColor(appTheme(page).errorRed)));
    EXPECT_TRUE(log.contains(u"Batch import session \"Alpha\" failed: PTSL <b>went</b> away"_s));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(driverSessions(), (QStringList{u"protools:Alpha"_s, u"protools:Beta"_s}));
    EXPECT_EQ(queueStore->sessions[0].outcome, ZeltaSessionImport::Outcome::failed);
    EXPECT_EQ(queueStore->sessions[1].outcome, ZeltaSessionImport::Outcome::done);
    EXPECT_EQ(chips(), (QStringList{u"Failed"_s, u"Completed"_s}));
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(u"failureReason"_s)->text(), u"PTSL <b>went</b> away"_s);
    test::saveScreenshot(navigator, u"kavrin-multi-import-failed.png"_s);
    // A run with a failed session never says the import completed.
    EXPECT_TRUE(footer()->findChild<QLabel *>(u"footerStatus"_s) == nullptr ||
                footer()->findChild<QLabel *>(u"footerStatus"_s)->text().isEmpty());

    // An opening that throws is reported the same way.
    navigator.pop();
    QCoreApplication::processEvents();
    // Both the queue and the recorded calls are emptied, so the check below really tells that no
    // driver ran for Gamma.
    queueStore->clearSessions();
    driverCalls.clear();
    // The DAW shows Beta by now, so Gamma has to be opened, and that opening throws.
    failOpen = true;
    queue({.name = u"Gamma"_s, .tracks = {u"c"_s}});
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(driverCalls.empty());
    EXPECT_EQ(snackText(), u"Import session \"Gamma\" failed: The session file is gone"_s);
}

// Pro Tools quits mid-import: the card and the snack bar say so in plain words, the log keeps what
// the PTSL client said.
TEST_F(MultiImportTest, AProToolsGoneMidImportIsNamedInPlainWords) {
    // The text comes from the client's own error class, but the fake driver throws it as a plain
    // failure. The page must therefore recognise it by its words and not by its type.
    const QString raw = QString::fromUtf8(
        PtslRpcError(14, "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:31416: Failed "
                         "to connect to remote host: Connection refused")
            .what());
    const QString plain =
        u"Zelta lost the connection to Pro Tools. Make sure Pro Tools is running with a session open, then try again."_s;
    showInDaw(u"Alpha"_s);
    driverFailures[u"Alpha"_s] = raw;
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    test::LogCapture log;
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(snackText(), u"Import session \"Alpha\" failed: "_s + plain);
    EXPECT_EQ(cards()[0]->findChild<QLabel *>(u"failureReason"_s)->text(), plain);
    // The log keeps the raw text, which a maintainer needs to find the cause, while card and snack
    // bar show the plain sentence.
    EXPECT_TRUE(log.contains(u"Batch import session \"Alpha\" failed: "_s + raw));
}

// Three sessions, "Stop import" while the second one imports.
class MultiImportStopTest : public MultiImportTest {
protected:
    // Returns with One finished and Two held inside its driver. Releasing the first gate empties
    // the list, so a count of 1 afterwards can only be the second driver's gate. The caller has to
    // release it, or the run never ends.
    void startThree() {
        showInDaw(u"One"_s);
        queue({.name = u"One"_s, .tracks = {u"Kick"_s, u"Snare"_s}, .route = u"Out 1-2"_s});
        queue({.name = u"Two"_s, .tracks = {u"Bass"_s, u"Keys"_s, u"Pad"_s}, .route = u"Out 3-4"_s});
        queue({.name = u"Three"_s, .tracks = {u"Vox"_s}});
        holdDrivers = true;
        open();
        ASSERT_TRUE(runUntil([&] { return driverGates.size() == 1; }));
        releaseDrivers();
        ASSERT_TRUE(runUntil([&] { return driverGates.size() == 1; }));
        ASSERT_EQ(driverSessions(), (QStringList{u"protools:One"_s, u"protools:Two"_s}));
    }
};

// A stop lets the running driver return but does not count its session as done. Two told of its
// import alone, so it keeps one tick and stays "Active", and Three is left untouched for the next
// run.
TEST_F(MultiImportStopTest, StopDuringTheSecondKeepsItActiveAndNeverOpensTheThird) {
    // The first session's strip silence was skipped: the local server could not set it here.
    driverSteps[u"One"_s] = {StepOutcome::done(), StepOutcome::done(),
                             StepOutcome::skipped(u"The local server can't set Strip Silence here (Bad response: 501)"_s)};
    // One finishes inside this call, so its steps had to be set before it.
    startThree();
    toggleCard(0);
    toggleCard(1);
    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Active"_s, u""_s}));
    EXPECT_EQ(rowIcons(0), (QStringList{u"check"_s, u"check"_s, u"skipped"_s}));
    EXPECT_EQ(rowIcons(1), (QStringList{u"ring"_s, u"empty"_s, u"empty"_s}));
    EXPECT_TRUE(footer()->findChild<QWidget *>(u"footerRing"_s));
    EXPECT_TRUE(page->findChild<QWidget *>(u"sidebarShade"_s)->isVisible());
    test::saveScreenshot(navigator, u"kavrin-multi-import.png"_s);

    click(u"Stop import"_s);
    // The flag goes up at the click, while the driver is still held, so that a real driver could
    // see it and stop.
    EXPECT_TRUE(stopFlag->value());
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume import"_s}));
    releaseDrivers();
    ASSERT_TRUE(runToEnd());

    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Active"_s, u""_s}));
    EXPECT_EQ(rowIcons(1), (QStringList{u"check"_s, u"empty"_s, u"empty"_s}));
    EXPECT_FALSE(trace.contains(u"open "_s + pathOf(u"Three"_s)));
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume import"_s}));
    EXPECT_FALSE(page->findChild<QWidget *>(u"sidebarShade"_s)->isVisible());
    // The flag stays for the drivers until the next run clears it.
    EXPECT_TRUE(stopFlag->value());
}

// The queue's outcomes decide where to begin: One is done and is skipped, and Two was stopped and
// is imported again from its start.
TEST_F(MultiImportStopTest, ResumeStartsAtTheFirstSessionNotDone) {
    startThree();
    click(u"Stop import"_s);
    releaseDrivers();
    ASSERT_TRUE(runToEnd());
    // The drivers of the resumed run must not be held, as nothing releases them here.
    holdDrivers = false;
    // The trace now shows the resumed run alone. The recorded driver calls are kept, so Two
    // appears twice among them.
    trace.clear();

    click(u"Resume import"_s);
    // The new run lowers the flag when it begins, so its start is waited for before its end.
    ASSERT_TRUE(runUntil([&] { return !stopFlag->value(); }));
    ASSERT_TRUE(runToEnd());
    // One is not imported again; Two is already shown, so only Three opens.
    EXPECT_EQ(driverSessions(),
              (QStringList{u"protools:One"_s, u"protools:Two"_s, u"protools:Two"_s, u"protools:Three"_s}));
    EXPECT_EQ(trace.filter(u"open "_s), QStringList{u"open "_s + pathOf(u"Three"_s)}) << trace.join(u" / "_s).toStdString();
    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Completed"_s, u"Completed"_s}));
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Start new"_s}));
}

// The new run may lower the stop flag only after the old one has ended. Lowered earlier, the
// stopped driver would miss the stop, and a second driver could start beside it.
TEST_F(MultiImportStopTest, ResumeWaitsForTheStoppedRunToEnd) {
    startThree();
    click(u"Stop import"_s);
    // Resumed while the stopped driver still runs.
    click(u"Resume import"_s);
    EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Stop import"_s}));
    // 20 s of fake time, far more than the waits of a run, so a second driver would have started
    // by now if nothing held it back.
    for (int i = 0; i < 20; ++i) {
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    // The new run waits: the driver still sees the stop, and no second driver starts.
    EXPECT_TRUE(stopFlag->value());
    EXPECT_EQ(driverCalls.size(), 2u);
    // Set before the release, because Two's second import and Three start right after it and would
    // otherwise be held as well.
    holdDrivers = false;
    releaseDrivers();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(maxDriversRunning, 1);
    EXPECT_FALSE(stopFlag->value());
    EXPECT_EQ(driverSessions(),
              (QStringList{u"protools:One"_s, u"protools:Two"_s, u"protools:Two"_s, u"protools:Three"_s}));
    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Completed"_s, u"Completed"_s}));
}

// A stop before the driver starts ends the run there: nothing is imported, nothing counts as
// done, and the next run imports the session.
TEST_F(MultiImportTest, StopBeforeTheDriverImportsNothingUntilResumed) {
    // The two points between the start of a session and its driver where a stop can fall: while
    // the DAW opens it, and while the serial number is read.
    enum class When { opening, serial };
    for (When when : {When::opening, When::serial}) {
        SCOPED_TRACE(int(when));
        trace.clear();
        driverCalls.clear();
        queueStore->clearSessions();
        // Alpha is not the shown session, so the run has to open it and the "Opening..." chip
        // appears.
        showInDaw(u"Start"_s);
        instruments->setInstruments({trackNamed(u"Mine"_s)});
        queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
        serials.hold = when == When::serial;
        open();
        if (when == When::opening) {
            ASSERT_TRUE(runUntil([&] { return chips() == QStringList{u"Opening..."_s}; }));
        } else {
            ASSERT_TRUE(runUntil([&] { return !serials.gates.empty(); }));
        }
        click(u"Stop import"_s);
        // The hold ends before the gates open, so the read of the resumed run goes straight
        // through.
        serials.hold = false;
        serials.releaseAll();
        ASSERT_TRUE(runToEnd());
        EXPECT_TRUE(driverCalls.empty());
        // Neither completed nor failed: the card stays the one in hand, which is why Resume begins
        // with it.
        EXPECT_EQ(chips(), QStringList{u"Active"_s});
        EXPECT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Resume import"_s}));
        if (when == When::opening) {
            // The workspace is not touched before the import starts.
            EXPECT_EQ(workspaceTracks(), QStringList{u"Mine"_s});
        }

        click(u"Resume import"_s);
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(driverSessions(), QStringList{u"protools:Alpha"_s});
        EXPECT_EQ(chips(), QStringList{u"Completed"_s});
        navigator.pop();
        QCoreApplication::processEvents();
    }
}

// Leaves through the context's home screen, which is replaced here to record how it was asked for.
// Queue, workspace, session info and module must all be back at their start.
TEST_F(MultiImportTest, StartNewEmptiesTheQueueAndTheWorkspaceAndAsksForASession) {
    QStringList homes;
    context.screens.home = [&](AppContext &, bool needImportDialog) {
        homes << (needImportDialog ? u"home asking"_s : u"home"_s);
        auto *home = new QWidget;
        home->setObjectName(u"freshHome"_s);
        return home;
    };
    // Set away from the import module, so that the return to it can be seen; the changed flag
    // below is set for the same reason.
    container.read(appModuleProvider)->module = AppModule::export_;
    showInDaw(u"Alpha"_s);
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    open();
    ASSERT_TRUE(runToEnd());
    sessionInfo->setChangedSession(true);

    click(u"Start new"_s);
    EXPECT_TRUE(queueStore->sessions.empty());
    EXPECT_TRUE(instruments->tracks.empty());
    EXPECT_FALSE(sessionInfo->changedSession);
    EXPECT_TRUE(sessionInfo->sessionName.isEmpty());
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::import);
    EXPECT_EQ(homes, QStringList{u"home asking"_s});
    // The fresh home takes the place of both the import page and the first page below it, so the
    // user can't go back to the emptied run.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.top().widget->objectName(), u"freshHome"_s);
}

TEST_F(MultiImportTest, StartNewIsInertWhileARunIsLive) {
    showInDaw(u"Alpha"_s);
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}});
    open();
    // Between two sessions the footer offers "Start new", but the run goes on.
    ASSERT_TRUE(runUntil([&] { return trace.contains(u"open "_s + pathOf(u"Beta"_s)); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(footerButtons(), (QStringList{u"Back"_s, u"Start new"_s}));
    // The label stays and just the variant changes, so checking the text alone would miss this
    // state.
    EXPECT_EQ(footerButton(u"Start new"_s)->variant(), ZeltaTextButtonVariant::disabled);
    // Had the click worked, the queue would be emptied while the runner is still going through it.
    click(u"Start new"_s);
    EXPECT_EQ(queueStore->sessions.size(), 2u);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(chips(), (QStringList{u"Completed"_s, u"Completed"_s}));
    EXPECT_EQ(footerButton(u"Start new"_s)->variant(), ZeltaTextButtonVariant::primary);
}

// Leaving destroys the page while its run is held in a driver. The run has to finish Alpha without
// the page and then stop, with no snack bar and no second session.
TEST_F(MultiImportTest, BackLetsTheRunningImportFinishAndStartsNoOther) {
    showInDaw(u"Alpha"_s);
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}});
    holdDrivers = true;
    open();
    ASSERT_TRUE(runUntil([&] { return driverGates.size() == 1; }));
    // Set by hand because the fake driver does not do it, so the check below shows that the run
    // clears it at the end.
    utility->setBusy(true);
    click(u"Back"_s);
    EXPECT_EQ(navigator.depth(), 1);
    releaseDrivers();
    // Waits until the page is gone and the focus that follows the import was traced. The result is
    // not looked at, since the trace check below would fail anyway.
    runUntil([&] { return page.isNull() && trace.count(u"focus"_s) == 2; });
    // Another 20 s of fake time, so that Beta would have been opened if the run had gone on.
    for (int i = 0; i < 20; ++i) {
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    // The import in hand finished (focus, busy cleared); Beta never opened.
    EXPECT_EQ(trace, (QStringList{u"shown"_s, u"focus"_s, u"import Alpha"_s, u"focus"_s}));
    EXPECT_FALSE(utility->busy);
    EXPECT_TRUE(snackText().isEmpty());
}

// After the serial is read the run has to look whether its page is still there, before it changes
// the workspace or starts a driver. Otherwise the user would find Alpha's tracks in place of their
// own.
TEST_F(MultiImportTest, LeftWhileTheSerialIsReadRunsNoDriverAndKeepsTheWorkspace) {
    showInDaw(u"Alpha"_s);
    instruments->setInstruments({trackNamed(u"Mine"_s)});
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}});
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}});
    serials.hold = true;
    open();
    ASSERT_TRUE(runUntil([&] { return !serials.gates.empty(); }));
    click(u"Back"_s);
    serials.hold = false;
    serials.releaseAll();
    // 40 steps of 500 ms, 20 s in all, for anything the run might still do.
    for (int i = 0; i < 40; ++i) {
        clock.advance(500ms);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(driverCalls.empty());
    EXPECT_EQ(workspaceTracks(), QStringList{u"Mine"_s});
    EXPECT_FALSE(trace.contains(u"open "_s + pathOf(u"Beta"_s)));
}

TEST_F(MultiImportTest, EachSessionsChoicesAreRestoredAndKept) {
    showInDaw(u"Alpha"_s);
    // All three settings are the opposite of Alpha's choices, so the driver can only see the right
    // values if they were taken from the queue.
    instruments->setStripSilenceActive(true);
    routes->setRoutingActive(false);
    routes->setMoveTracksToFolder(false);
    queue({.name = u"Alpha"_s, .tracks = {u"a"_s}, .stripSilence = false, .routing = true, .moveTracks = true});
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}, .stripSilence = true, .routing = false, .moveTracks = true});
    int stripNotices = 0;
    Subscriptions listening;
    // Counts the store's notices, as widgets showing the switch learn of the change through them.
    listening.listen(instruments, [&] { ++stripNotices; });
    open();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(driverCalls.size(), 2u);
    EXPECT_FALSE(driverCalls[0].stripSilence);
    EXPECT_TRUE(driverCalls[0].routing);
    EXPECT_TRUE(driverCalls[0].moveTracks);
    EXPECT_TRUE(driverCalls[1].stripSilence);
    EXPECT_FALSE(driverCalls[1].routing);
    // The last session's choices stay for the app.
    EXPECT_TRUE(instruments->isStripSilenceActive);
    EXPECT_FALSE(routes->isRoutingActive);
    EXPECT_TRUE(routes->moveTracksToFolder);
    EXPECT_GT(stripNotices, 0);

    // A single session with strip silence off leaves it off after the run.
    navigator.pop();
    QCoreApplication::processEvents();
    queueStore->clearSessions();
    // Strip silence is on after the run before, so finding it off at the end shows that the
    // session's own choice was kept and the earlier value not put back.
    queue({.name = u"Beta"_s, .tracks = {u"b"_s}, .stripSilence = false});
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_FALSE(instruments->isStripSilenceActive);
}

// --- Analytics, against the analytics stand-in ---

class MultiImportAnalyticsTest : public MultiImportTest {
protected:
    MultiImportAnalyticsTest() { context.analytics = &analytics; }

    // The requests arrive in real time, so this spins on the real clock. The list is built anew at
    // each try, which keeps an event from being counted twice. It may come back shorter than
    // `count`, so tests check the size before they index.
    std::vector<nlohmann::ordered_json> events(const std::string &name, std::size_t count) {
        std::vector<nlohmann::ordered_json> found;
        test::spinUntil([&] {
            found.clear();
            for (const auto &entry : services.events()) {
                if (entry.value("event", "") == name) {
                    found.push_back(entry["properties"]);
                }
            }
            return found.size() >= count;
        });
        return found;
    }
    static QStringList namesOf(const nlohmann::ordered_json &tracks) {
        QStringList names;
        for (const auto &track : tracks) {
            names << QString::fromStdString(track.value("name", ""));
        }
        return names;
    }

    // Declared first because both clients take its address when they are built. They use the
    // system clock, so moving the fake time does not touch their own timing.
    test::ServicesSim services;
    PostHogClient analytics{PostHogOptions{.host = services.url(), .apiKey = u"phc_test"_s}, systemClock()};
    MemorySecretStore secrets;
    SupabaseClient backend{SupabaseOptions{.url = services.url(), .anonKey = test::ServicesSim::anonKey()}, secrets,
                           systemClock()};
};

TEST_F(MultiImportAnalyticsTest, ImportButtonCarriesTheTracksFromBeforeEachCopy) {
    showInDaw(u"Alpha"_s);
    utility->daw = RunningDaw::proTools;
    // Two workspace tracks, then one in Alpha: the differing counts tell the two button events
    // apart whatever their order.
    instruments->setInstruments({trackNamed(u"W1"_s), trackNamed(u"W2"_s)});
    queue({.name = u"Alpha"_s, .tracks = {u"a1"_s}});
    queue({.name = u"Beta"_s, .tracks = {u"b1"_s, u"b2"_s}});
    // Signed in before the page opens, because the marketing event needs the session's token from
    // the first import on.
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    context.backend = &backend;
    open();
    ASSERT_TRUE(runToEnd());
    // Signed in: the marketing event goes out with the session's token, once per session here
    // (sending it once per installation is the event's own business).
    EXPECT_EQ(trace.filter(u"brevo"_s), (QStringList{u"brevo import_clicked"_s, u"brevo import_clicked"_s}));
    EXPECT_EQ(brevoToken, backend.currentSession()->accessToken);

    // The events are sent without waiting, so they may arrive in either order.
    const auto buttons = events("import_button", 2);
    ASSERT_EQ(buttons.size(), 2u);
    QList<QStringList> sent{namesOf(buttons[0]["tracks"]), namesOf(buttons[1]["tracks"])};
    // The longer list goes first, which gives a fixed order to compare: W1 and W2, then a1.
    std::sort(sent.begin(), sent.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    // Before the first session: the workspace's tracks; before the second: the first one's copies.
    EXPECT_EQ(sent, (QList<QStringList>{{u"W1"_s, u"W2"_s}, {u"a1"_s}}));
    for (const auto &button : buttons) {
        EXPECT_EQ(button["serial"], "C02TEST42");
        EXPECT_EQ(button["daw"], "protools");
        EXPECT_EQ(button["strip_silence"], true);
    }
    const auto data = events("import_data", 2);
    ASSERT_EQ(data.size(), 2u);
    // A set, because the order of arrival is open: Alpha sends a count of 1 and Beta a count of 2.
    std::set<int> counts{data[0]["tracks"].get<int>(), data[1]["tracks"].get<int>()};
    EXPECT_EQ(counts, (std::set<int>{1, 2}));
    EXPECT_EQ(data[1]["current_daw"], "Pro Tools");
    // Four reads for two sessions, so the number is read again each time and not kept from the
    // first read.
    EXPECT_EQ(serials.reads, 4);
    // The screen goes out 5 s after each session's import starts.
    clock.advance(5s);
    const auto screens = events("$screen", 2);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]["$screen_name"], "Batch import");
}

// An empty serial makes the runner answer with a failure. It must cost no more than a log entry:
// the event is still sent, with an empty string in place of the number, and the session is
// imported.
TEST_F(MultiImportAnalyticsTest, AnUnreadableSerialIsSentEmptyAndTheImportGoesOn) {
    showInDaw(u"Alpha"_s);
    serials.serial.clear();
    queue({.name = u"Alpha"_s, .tracks = {u"a1"_s}});
    test::LogCapture log;
    open();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(chips(), QStringList{u"Completed"_s});
    EXPECT_EQ(driverSessions(), QStringList{u"protools:Alpha"_s});
    EXPECT_TRUE(log.contains(u"Serial number unreadable: Failed to get Mac serial number: "_s));
    const auto buttons = events("import_button", 1);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]["serial"], "");
}

} // namespace
} // namespace kavrin
