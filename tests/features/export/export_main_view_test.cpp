/*
 * Checks the Export screen's main view and the start-up read behind it against faked processes and
 * a simulated Pro Tools. The view tests write to the shared stores, let the event loop settle and
 * then look widgets up by object name, so a test must open the view before it can find or click
 * anything. A restart of the screen is recorded rather than performed. The initData tests build no
 * widget: they start the simulator, run the coroutine to its end and compare the stores, the
 * window scripts and the requests it left behind.
 */
#include "features/export/internal/export_main_view.h"

#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "features/export/internal/prints_table.h"
#include "log_capture.h"
#include "prints_rig.h"
#include "ptsl_sim.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "screenshot.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "ui/shell/placeholder_page.h"

#include <QDir>
#include <QTemporaryDir>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Pro Tools' own language as the `defaults` stand-in answers it, and whether it runs.
void answerLanguage(test::FakeProcessRunner &processes, const QString &applications, bool running, bool german) {
    // pgrep exits with 0 and prints a process id when it finds a match, and exits with 1 and
    // prints nothing when it doesn't; both halves of the answer follow `running`.
    processes.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result =
        ProcessResult{running ? 0 : 1, running ? u"4242\n"_s : QString(), {}};
    // The fake application folder offers English and German, so the bundle's languages alone don't
    // decide the outcome; the preference answered below does.
    QDir().mkpath(applications + u"/Pro Tools.app/Contents/Resources/en.lproj"_s);
    QDir().mkpath(applications + u"/Pro Tools.app/Contents/Resources/de.lproj"_s);
    // The application's own language key is answered as unset, which leaves the AppleLanguages
    // list as the only preference that names a language.
    processes.on(u"defaults"_s, QStringList{u"read"_s, u"com.avid.ProTools"_s, u"ProToolsPreferredLanguage"_s}).result =
        ProcessResult{1, u"The domain/default pair does not exist"_s, {}};
    // An array in the form `defaults read` prints it: parentheses around quoted entries, one to a
    // line. With `german` the single entry is "de-DE", otherwise "en".
    processes.on(u"defaults"_s, QStringList{u"read"_s, u"com.avid.ProTools"_s, u"AppleLanguages"_s}).result =
        ProcessResult{0, german ? u"(\n    \"de-DE\"\n)\n"_s : u"(\n    \"en\"\n)\n"_s, {}};
}

// Adds fake DAW services and a recorded restart to the prints rig. The stores the tests write to,
// such as utility, routes and model, come from the base class.
class ExportMainViewTest : public test::PrintsRig {
protected:
    ExportMainViewTest() {
        // The members below are already constructed when this body runs, so the services can be
        // given them here. Rules that a test adds to `processes` later still take effect, which is
        // why each test can choose its own language answers.
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{.clock = clock,
                                                                         .processes = processes,
                                                                         .applications = applications.path()}));
        // Replaces the factory for the whole Export screen. A restart then leaves one entry in
        // `restarts` and a bare widget, so the view under test stays in place and can be clicked
        // again.
        context.screens.exportMain = [this](AppContext &, std::shared_ptr<ExportDataModel>, bool openCreateCustomPrint,
                                            std::optional<std::vector<RouteOutput>>) {
            restarts.push_back(openCreateCustomPrint);
            return new QWidget;
        };
    }

    ExportMainView *open(bool fromRecall = false) { return view = place(new ExportMainView(context, fromRecall)); }

    // A hidden widget counts as missing, so a comparison with nullptr holds both when the view
    // never built the widget and when it built it but doesn't show it. Needs `view`, so open()
    // comes first.
    QWidget *find(const QString &name) const {
        QWidget *found = view->findChild<QWidget *>(name);
        return found != nullptr && found->isVisible() ? found : nullptr;
    }
    // Measures language checks by launches of pgrep. The `defaults` calls are left out, so reading
    // several preferences within one check doesn't raise the count.
    int languageChecks() const {
        return int(std::count_if(processes.calls().begin(), processes.calls().end(),
                                 [](const ProcessRequest &call) { return call.program == u"pgrep"_s; }));
    }

    QTemporaryDir applications;
    test::FakeProcessRunner processes;
    Navigator exportNavigator{&context.exportNavigatorKey};
    // One entry per restart, holding the flag that asks the new screen to open the create dialog
    // at once: {true} means a single restart that goes on to the dialog.
    std::vector<bool> restarts;
    ExportMainView *view = nullptr;
};

TEST_F(ExportMainViewTest, EmptyStateFollowsTheDetectedDawAndTheTrackReading) {
    answerLanguage(processes, applications.path(), false, false);
    // The keys as this platform names them; the Mac's names elsewhere would be keys nobody has.
#ifdef Q_OS_MACOS
    const QString grouped = u"Cmd + Opt + C"_s, individual = u"Cmd + Opt + V"_s, others = u"Ctrl + Opt + C"_s;
#else
    const QString grouped = u"Meta + Alt + C"_s, individual = u"Meta + Alt + V"_s, others = u"Ctrl + Alt + C"_s;
#endif
    // Compared character for character with the accessible description, so the curly apostrophe,
    // the indents and the space before the last line break all matter.
    const QString proToolsHelp =
        u"In your DAW, select the stems (or even entire folders if you’re on Pro Tools) you want to export then use one "
        u"of these methods:\n\n    • "_s + grouped + u" on selected stems or folders to create a single grouped print and "
        u"export all these tracks as a single file.\n    • "_s + individual + u" on selected stems to create a print that will "
        u"export these tracks as individual files.\n    • "_s + others + u" on selected stems or folders to create a single "
        u"grouped print that included everything BUT the selected items.\n\nOn routing folders, "_s + individual + u" has two "
        u"behaviours:\n    • On a single folder, it prints all tracks inside as single files.\n    • On multiple "
        u"routing folders, it prints each one as a group. \n"_s;
    const QString logicHelp =
        u"In Logic Pro, select the stems you want to export then use one of these methods:\n\n    • "_s + grouped + u" on "
        u"selected stems or stacks to create a single grouped print and export all these tracks as a single file.\n    "
        u"• "_s + individual + u" on selected stems to create a print that will export these tracks as individual files.\n\n    "
        u"Note: Only tracks that are visible in the Track View will be included in the print created with these "
        u"shortcuts.\n"_s;
    // One state of the stores and what the empty state must show for it.
    struct Case {
        RunningDaw daw;
        bool reading;
        QString label;
        ZeltaTextButtonVariant variant;
        QString help; // empty: no shortcut line
    };
    // The rows run in order on one open view, so each also tests the change from the row before.
    // `both` expects the Pro Tools help, which shows that Pro Tools takes precedence over Logic
    // Pro.
    const Case cases[] = {
        {RunningDaw::none, false, u"Open your daw"_s, ZeltaTextButtonVariant::primary, {}},
        {RunningDaw::proTools, false, u"Create custom print"_s, ZeltaTextButtonVariant::primary, proToolsHelp},
        {RunningDaw::proTools, true, u"Refreshing tracks..."_s, ZeltaTextButtonVariant::disabled, proToolsHelp},
        {RunningDaw::logic, false, u"Create custom print"_s, ZeltaTextButtonVariant::primary, logicHelp},
        {RunningDaw::both, false, u"Create custom print"_s, ZeltaTextButtonVariant::primary, proToolsHelp},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE((runningDawCode(c.daw) + (c.reading ? u" reading"_s : QString())).toStdString());
        utility->setCurrentDaw(c.daw);
        utility->setGettingExportTracks(c.reading);
        settle();
        auto *button = qobject_cast<ZeltaTextButton *>(find(u"emptyStateButton"_s));
        // Stops the test here, since the button is dereferenced on the next lines.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->label(), c.label);
        EXPECT_EQ(button->variant(), c.variant);
        EXPECT_EQ(button->isActionable(), !c.reading);
        if (c.help.isEmpty()) {
            EXPECT_EQ(find(u"shortcutInfo"_s), nullptr);
        } else {
            EXPECT_EQ(qobject_cast<QLabel *>(find(u"shortcutLine"_s))->text(),
                      u"Alternatively, use the shortcut method for an even faster flow"_s);
            EXPECT_EQ(find(u"shortcutInfo"_s)->accessibleDescription(), c.help);
        }
    }
    // Where no key can act, the line and its help say so instead of offering the keys.
    UnavailableGlobalHotkeys none;
    // Assigning the pointer tells no listener. The change of DAW below, from the `both` of the
    // last row to `logic`, is what makes the view build its text again.
    context.globalHotkeys = &none;
    utility->setCurrentDaw(RunningDaw::logic);
    settle();
    EXPECT_EQ(qobject_cast<QLabel *>(find(u"shortcutLine"_s))->text(), QString::fromUtf8(shortcutsUnavailableText));
    EXPECT_EQ(find(u"shortcutInfo"_s)->accessibleDescription(), QString::fromUtf8(shortcutsUnavailableText));
    // Put back before `none` goes out of scope, or the context would keep a pointer to a destroyed
    // object.
    context.globalHotkeys = &hotkeys;

    // "Refreshing tracks..." does nothing when pressed.
    utility->setGettingExportTracks(true);
    settle();
    click(find(u"emptyStateButton"_s));
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(popup<AddOrEditPrintDialog>(), nullptr);

    // With a print the table alone is shown.
    utility->setGettingExportTracks(false);
    add({.name = u"Mix"_s});
    settle();
    EXPECT_EQ(find(u"emptyState"_s), nullptr);
}

// `name` becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and needs each one to be unique.
struct LanguageCase {
    const char *name;
    bool running;
    bool german;
    bool warned;
};

class LanguageWarning : public ExportMainViewTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageWarning, IsAskedOncePerDawAndKept) {
    const LanguageCase &c = GetParam();
    answerLanguage(processes, applications.path(), c.running, c.german);
    utility->setCurrentDaw(RunningDaw::proTools);
    open();
    // The answer is an empty optional until the asynchronous check ends. Waiting for a value keeps
    // the "no warning" cases from passing merely because nothing has been decided yet.
    ASSERT_TRUE(test::spinUntil([&] { return view->warnsNotEnglish().has_value(); }));
    settle();
    EXPECT_EQ(find(u"languageWarning"_s) != nullptr, c.warned);
    if (c.warned) {
        EXPECT_EQ(qobject_cast<QLabel *>(find(u"languageWarning"_s))->text(),
                  u"Kavrin requires Pro Tools to be set to English. Please change your session language."_s);
    }
    // Rebuilds for every store change ask no more.
    const int asked = languageChecks();
    for (int i = 0; i < 5; ++i) {
        sessionInfo->notifyListeners();
        model->notifyListeners();
        settle();
    }
    EXPECT_EQ(languageChecks(), asked);
    // Another DAW detected: asked again.
    utility->setCurrentDaw(RunningDaw::both);
    settle();
    // The new check also runs asynchronously, so the test waits for the count to rise instead of
    // reading it once.
    EXPECT_TRUE(test::spinUntil([&] { return languageChecks() > asked; }));
}

// NotRunning is set to German yet expects no warning: the language matters only while Pro Tools
// runs.
INSTANTIATE_TEST_SUITE_P(ExportMainView, LanguageWarning,
                         ::testing::Values(LanguageCase{"German", true, true, true},
                                           LanguageCase{"English", true, false, false},
                                           LanguageCase{"NotRunning", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExportMainViewTest, AFailedLanguageCheckWarnsOfNothing) {
    // The process can't be started at all, unlike an exit status of 1, which is pgrep's normal
    // answer for "not found".
    processes.on(u"pgrep"_s).startFailure = u"No such file or directory"_s;
    utility->setCurrentDaw(RunningDaw::proTools);
    open();
    ASSERT_TRUE(test::spinUntil([&] { return view->warnsNotEnglish().has_value(); }));
    settle();
    // An empty optional doesn't equal false, so this demands a check that has finished and decided
    // against the warning.
    EXPECT_EQ(view->warnsNotEnglish(), false);
    EXPECT_EQ(find(u"languageWarning"_s), nullptr);
}

TEST_F(ExportMainViewTest, SessionChangedPromptDismissesOrRefreshesTheScreen) {
    answerLanguage(processes, applications.path(), false, false);
    utility->setCurrentDaw(RunningDaw::proTools);
    // Routes, a track and a print are filled in so that the clearing done by a refresh, and its
    // absence after a dismissal, can be seen.
    routes->setRouteOutputsExport({RouteOutput{.name = u"Out 1-2"_s, .type = u"out"_s}});
    model->sessionTracks = {test::printTrack(u"Kick"_s)};
    add({.name = u"Mix"_s});

    // A recalled queued session never shows it.
    open(true);
    sessionInfo->setChangedSession(true);
    settle();
    EXPECT_EQ(find(u"sessionChangedCard"_s), nullptr);
    // Only the view goes; the changed flag stays set in the store. The next view therefore has to
    // show the card from the start, without a new notification.
    delete view;

    open();
    ASSERT_NE(find(u"sessionChangedCard"_s), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(find(u"message"_s))->text(),
              u"Your DAW session has been updated.\nWould you like to refresh the tracks?\n\nMake sure your session is "
              u"fully loaded.\n\nThis will clear all current prints and tracks."_s);
    test::saveScreenshot(root, u"export-session-changed.png"_s);
    click(find(u"Dismiss"_s));
    // Dismissing lowers the flag and nothing else: the print is still there and no restart was
    // asked for.
    EXPECT_FALSE(sessionInfo->changedSession);
    EXPECT_EQ(find(u"sessionChangedCard"_s), nullptr);
    EXPECT_EQ(model->prints().size(), 1u);
    EXPECT_TRUE(restarts.empty());

    sessionInfo->setChangedSession(true);
    settle();
    click(find(u"Refresh session"_s));
    EXPECT_FALSE(sessionInfo->changedSession);
    EXPECT_TRUE(routes->routeOutputsExport.empty());
    EXPECT_TRUE(model->sessionTracks.empty());
    EXPECT_TRUE(model->prints().empty());
    // The restart carries false, so a refresh leads back to the plain screen and not to the create
    // dialog.
    EXPECT_EQ(restarts, std::vector<bool>{false});
}

TEST_F(ExportMainViewTest, CreateCustomPrintRestartsWithoutSessionTracksElseOpensTheDialog) {
    answerLanguage(processes, applications.path(), false, false);
    utility->setCurrentDaw(RunningDaw::proTools);
    routes->setRouteOutputsExport({RouteOutput{.name = u"Out 1-2"_s, .type = u"out"_s}});
    open();
    test::saveScreenshot(root, u"export-empty.png"_s);

    click(find(u"emptyStateButton"_s));
    // Without session tracks there is nothing to pick from, so the press clears the routes and
    // restarts with true, leaving the dialog to the new screen.
    EXPECT_EQ(restarts, std::vector<bool>{true});
    EXPECT_TRUE(routes->routeOutputsExport.empty());
    EXPECT_EQ(popup<AddOrEditPrintDialog>(), nullptr);

    // Set without a notification, so the button must look at the tracks when it is pressed. The
    // count stays at 1 from the first press and the dialog opens in this view instead.
    model->sessionTracks = {test::printTrack(u"Kick"_s)};
    click(find(u"emptyStateButton"_s));
    EXPECT_EQ(restarts.size(), 1u);
    ASSERT_NE(popup<AddOrEditPrintDialog>(), nullptr);
    EXPECT_TRUE(popup<AddOrEditPrintDialog>()->isCreating());

    // No DAW: the session chooser.
    popup<AddOrEditPrintDialog>()->reject();
    settle();
    utility->setCurrentDaw(RunningDaw::none);
    settle();
    click(find(u"emptyStateButton"_s));
    // The session tracks are still loaded here, so a missing DAW is decided before the tracks are
    // looked at.
    EXPECT_EQ(sessionChoosers, 1);
}

// initData against ptsl-sim, with every window script answered empty.
class InitDataTest : public ::testing::Test {
protected:
    explicit InitDataTest() { processes.on(u"osascript"_s); }

    // Must run before initData, since it supplies the simulator and the services. `script` holds
    // replies that replace the simulator's normal ones; the default has none.
    void start(const Json &script = Json::array()) {
        sim = std::make_unique<test::PtslSim>(
            Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                 {"tracks", Json::array({test::simTrack("Kick"), test::simTrack("Bass"), test::simTrack("Vox")})},
                 {"script", script}});
        // Comes after the simulator is built, because its address is known only then.
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{.clock = clock,
                                                                         .processes = processes,
                                                                         .ptslAddress = sim->address(),
                                                                         .executablePath = u"/Applications/Kavrin.app/Kavrin"_s}));
        context.notifications = &notifications;
    }

    // Names of the window scripts in the order they were launched; other programs are left out.
    QStringList scripts() const {
        QStringList names;
        for (const ProcessRequest &call : processes.calls()) {
            if (call.program == u"osascript"_s) {
                names << test::scriptNameOf(call.args);
            }
        }
        return names;
    }

    test::FakeProcessRunner processes;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::RecordingNotifications notifications;
    std::unique_ptr<test::PtslSim> sim;
    // Declared ahead of the context and the stores, which are built from it, and after the fakes,
    // which therefore outlive it on destruction.
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    std::shared_ptr<ExportDataModel> model = providers.read(exportProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);
};

TEST_F(InitDataTest, ReadsTheSessionTracksAndTheSessionFolder) {
    start();
    std::vector<bool> readingFlags;
    // Records the flag at each notification, so the test can tell that it was raised during the
    // read although it is down again at the end.
    const auto id = utility->addListener([&] { readingFlags.push_back(utility->gettingExportTracks); });
    test::runTask(initData(context));
    // The listener refers to a local vector, so it is removed as soon as the run is over.
    utility->removeListener(id);

    ASSERT_EQ(model->sessionTracks.size(), 3u);
    EXPECT_EQ(model->sessionTracks[2].name, u"Vox"_s);
    // No export categories: the tracks keep empty routing and no I/O is scraped.
    EXPECT_EQ(model->sessionTracks[0].input, QString());
    EXPECT_FALSE(scripts().contains(u"bus scrape"_s));
    EXPECT_EQ(utility->exportTrackCount, 3);
    EXPECT_FALSE(utility->gettingExportTracks);
    EXPECT_EQ(readingFlags.front(), true);
    ASSERT_TRUE(model->location.has_value());
    EXPECT_TRUE(model->location->isSessionFolder);
    EXPECT_EQ(model->location->customDirectory, QString());
    // The Edit window in front before the tracks are read.
    EXPECT_TRUE(scripts().contains(u"set edit view"_s)) << scripts().join(u' ').toStdString();
}

TEST_F(InitDataTest, AFailedReadLeavesTheTracksAndLocationAsTheyWere) {
    // Makes the track list request fail with an error that isn't a mere warning.
    start(Json::parse(R"([{"command": "GetTrackList", "error_json": {"errors": [
        {"command_error_type": "PT_UnknownError", "command_error_message": "Busy", "is_warning": false}]}}])"));
    // Chosen to differ from what a successful read would store, which is three tracks and the
    // session folder, so any overwriting would show.
    model->sessionTracks = {test::printTrack(u"Old"_s)};
    model->location = LocationModel{.isSessionFolder = false, .customDirectory = u"/Prints"_s};
    test::LogCapture log;

    test::runTask(initData(context));

    ASSERT_EQ(model->sessionTracks.size(), 1u);
    EXPECT_EQ(model->sessionTracks[0].name, u"Old"_s);
    EXPECT_EQ(model->location->customDirectory, u"/Prints"_s);
    // The flag must come down on failure too, or the button would stay on "Refreshing tracks...".
    EXPECT_FALSE(utility->gettingExportTracks);
}

TEST_F(InitDataTest, WithLogicProTheSessionTracksBecomeEmpty) {
    start();
    utility->setDawSession(Daw::logicpro);
    model->sessionTracks = {test::printTrack(u"Old"_s)};

    test::runTask(initData(context));

    EXPECT_TRUE(model->sessionTracks.empty());
    EXPECT_TRUE(model->location->isSessionFolder);
    // The simulator is running and could have answered, so the empty list shows that initData sent
    // Pro Tools nothing. No window script was launched either, yet the location still becomes the
    // session folder.
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_TRUE(processes.calls().empty());
}

} // namespace
} // namespace kavrin
