// The sidebar's "Log out" against services-sim and the real manager app.

#include "breakable_secret_store.h"
#include "companion_secret_file.h"
#include "base/async/errors.h"
#include "models/import/instrument.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/supabase_client.h"
#include "platform/secret_store.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/sidebar.h"
#include "run_task.h"
#include "services_sim.h"
#include "shell_fixture.h"
#include "state/providers.h"

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The real manager app on a free port.
class Manager {
public:
    // Port 0 lets the system choose a free port, so the real one has to be read from the first
    // line the process prints.
    Manager() {
        process_.start(QStringLiteral(KAVRIN_MANAGER_PATH), {u"--port"_s, u"0"_s, u"--secret-file"_s, secret_.path()});
        // If this throws, `~Manager` does not run, but the QProcess member is still destroyed, and
        // its destructor kills the process.
        if (!process_.waitForStarted() ||
            !test::spinUntil([this] { return process_.canReadLine(); }, 5000ms)) {
            throw std::runtime_error("the manager did not start");
        }
        const QString first = QString::fromUtf8(process_.readLine()).trimmed();
        if (!first.startsWith(u"listening on "_s)) {
            throw std::runtime_error("unexpected first line: " + first.toStdString());
        }
        // "listening on " is 13 characters long, so "listening on 51234" gives 51234.
        port_ = first.mid(13).toInt();
    }
    ~Manager() {
        // Waiting after the kill makes sure the process has ended before the secret file,
        // destroyed after it, goes away.
        process_.kill();
        process_.waitForFinished();
    }
    // Where the app reaches it, with the user's secret it was started with.
    CompanionAddress address() const { return secret_.address(u"http://localhost:%1"_s.arg(port_)); }
    // The module the manager holds for the signed-in user (null once signed out).
    std::string module() const {
        // Asks the manager directly, past the ManagerClient under test. The "unreachable" answer
        // never equals the signed-out body, so a dead manager counts as still signed in.
        httplib::Client http("127.0.0.1", port_);
        auto answer = http.Get("/module", {{std::string(kCompanionSecretHeader), secret_.secret()}});
        return answer ? answer->body : std::string("unreachable");
    }

private:
    // Declared before `process_`, so the file exists when the process starts and outlives it.
    test::CompanionSecretFile secret_;
    QProcess process_;
    int port_ = 0;
};

// Signs in at both services, fills the stores, and has listeners write down what happens and what
// each service knew at that moment. The list of steps thus proves the order between local clearing
// and remote calls, not just the end state.
TEST(SignOut, RunsItsStepsInOrderAgainstTheServices) {
    test::ServicesSim sim;
    Manager manager;
    MemorySecretStore secrets;
    SupabaseClient backend({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    ManagerClient managerClient(manager.address(), systemClock());
    test::ShellFixture fixture;
    AppContext &context = fixture.context;
    context.backend = &backend;
    context.manager = &managerClient;
    ProviderContainer &container = fixture.container;

    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    // Gives the manager a module, so that its later `null` is a result of the sign-out.
    test::runTask(managerClient.sendModule(u"export"_s));
    Navigator root(&context.navigatorKey);
    root.push(new AppShell(context));
    // Leaves the default module, so the return to import is a change that its listener hears.
    switchModule(container, AppModule::export_);
    // One dropped file and its track, for the sign-out to clear.
    const InstrumentFile dropped = ExtendedFile::fromPath(u"/stems/Kick.wav"_s);
    container.read(instrumentNotifierProvider)->tracks.push_back(Instrument::create({.file = dropped, .name = u"Kick"_s}));
    container.read(fileProvider)->files.push_back(dropped);

    // Each step notes what the two services had seen by then.
    QStringList steps;
    // Samples both services at the moment of the call: the backend counts as out once the
    // simulator has seen a logout request, the manager once its module is null. A step noted
    // between the two calls reads "files emptied (backend out, manager in)".
    const auto note = [&](const QString &step) {
        steps << u"%1 (backend %2, manager %3)"_s.arg(step)
                     .arg(sim.countRequests(u"/auth/v1/logout"_s) > 0 ? u"out"_s : u"in"_s)
                     .arg(manager.module() == R"({"module":null})" ? u"out"_s : u"in"_s);
    };
    auto instruments = container.read(instrumentNotifierProvider);
    // The listeners go on after the setup above, so the steps hold nothing but the sign-out's own.
    // The text depends on the list at the time of the call: a notification sent before the
    // clearing would read "tracks".
    instruments->addListener([&] { note(instruments->tracks.empty() ? u"tracks emptied"_s : u"tracks"_s); });
    container.read(fileProvider)->addListener([&] { note(u"files emptied"_s); });
    container.read(appModuleProvider)->addListener([&] { note(u"module switched"_s); });
    QObject::connect(&root, &Navigator::routesChanged, [&] { note(u"root replaced"_s); });

    test::runTask(logOut(context));
    // The replaced shell is deleted by a deferred delete, which needs this to happen before the
    // checks.
    test::flushDeletes();

    // The backend is signed out before anything local is cleared, and the manager is signed out
    // before the root route is replaced. Moving a step across either call changes an "in" or "out"
    // here.
    EXPECT_EQ(steps, (QStringList{
                         u"tracks emptied (backend out, manager in)"_s,
                         u"tracks emptied (backend out, manager in)"_s, // the undo log
                         u"files emptied (backend out, manager in)"_s,
                         u"module switched (backend out, manager in)"_s,
                         u"root replaced (backend out, manager out)"_s,
                     }));
    EXPECT_FALSE(backend.currentSession().has_value());
    EXPECT_TRUE(container.read(instrumentNotifierProvider)->changes.empty());
    EXPECT_TRUE(container.read(fileProvider)->files.empty());
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::import);
    ASSERT_EQ(root.depth(), 1);
    EXPECT_NE(test::StandInScreen::named(root.top().widget, u"Login"_s), nullptr);
}

// The manager call fails to connect, and the sign-out must still reach the login screen without
// throwing.
TEST(SignOut, AnUnreachableManagerDoesNotStopIt) {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    SupabaseClient backend({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    // Nothing listens on port 9 of the loopback.
    ManagerClient managerClient(u"http://127.0.0.1:9"_s, systemClock());
    test::ShellFixture fixture;
    fixture.context.backend = &backend;
    fixture.context.manager = &managerClient;
    Navigator root(&fixture.context.navigatorKey);
    root.push(new AppShell(fixture.context));

    test::runTask(logOut(fixture.context));
    test::flushDeletes();
    EXPECT_NE(test::StandInScreen::named(root.top().widget, u"Login"_s), nullptr);
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

// The keychain does not answer the removal of the kept sign-in: the sign-out runs to the sign-in
// screen, the user is told, and the next start signs nobody in with what the keychain still holds.
TEST(SignOut, AKeptSignInTheKeychainCouldNotRemoveIsToldAndUnusedAtTheNextStart) {
    test::ServicesSim sim;
    QTemporaryDir dir;
    // The path is shared by both RunFallbackSecretStore objects below, so notes written by the
    // first can be read by the second.
    const QString notes = dir.filePath(u"forgotten-secrets"_s);
    test::BreakableSecretStore keychain;
    RunFallbackSecretStore secrets(keychain, notes);
    SupabaseClient backend({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    ManagerClient managerClient(u"http://127.0.0.1:9"_s, systemClock());
    test::ShellFixture fixture;
    fixture.context.backend = &backend;
    fixture.context.manager = &managerClient;
    // Has to come before the keychain is made to fail, so that a refresh token is really kept in
    // it.
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    Navigator root(&fixture.context.navigatorKey);
    auto *shell = new AppShell(fixture.context);
    root.push(shell);

    keychain.failing = 1;
    // The entry is taken by position, the last in the menu, and its text is checked before it is
    // triggered.
    QAction *logOutEntry = shell->sidebar()->menu()->actions().back();
    ASSERT_EQ(logOutEntry->text(), u"Log out"_s);
    logOutEntry->trigger();
    // Triggering the action gives no task to wait for, so the message to the user serves as the
    // sign that the sign-out got that far.
    ASSERT_TRUE(test::spinUntil([&] { return !fixture.shown->shown.isEmpty(); }));
    test::flushDeletes();
    // Compares the whole list, so a second message would fail the test as well.
    EXPECT_EQ(fixture.shown->shown,
              QStringList{u"You are signed out, but the keychain could not remove your kept sign-in (The name "
                          u"org.freedesktop.secrets was not provided); it won't be used again."_s});
    EXPECT_NE(test::StandInScreen::named(root.top().widget, u"Login"_s), nullptr);
    EXPECT_FALSE(backend.currentSession().has_value());

    // Reads the store inside the breakable one to prove the token is still there. Without this the
    // last check could pass merely because nothing was left to restore.
    EXPECT_TRUE(test::runTask(keychain.kept.read(SupabaseClient::refreshTokenKey())).has_value());
    // Plays the next start of the app: a new store and a new client over the same keychain, notes
    // path and simulator, with no memory of the first run's objects.
    RunFallbackSecretStore nextSecrets(keychain, notes);
    SupabaseClient nextStart({sim.url(), test::ServicesSim::anonKey()}, nextSecrets, systemClock());
    test::runTask(nextStart.restoreSession());
    EXPECT_FALSE(nextStart.currentSession().has_value());
}

TEST(SignOut, AFailedBackendSignOutClearsNothingAndStaysInTheShell) {
    test::ShellFixture fixture;
    ProviderContainer &container = fixture.container;
    Navigator root(&fixture.context.navigatorKey);
    root.push(new AppShell(fixture.context));
    // Not the default module, so a reset to import would be seen below.
    switchModule(container, AppModule::export_);
    // One dropped file and its track, which a failed sign-out must leave.
    const InstrumentFile dropped = ExtendedFile::fromPath(u"/stems/Kick.wav"_s);
    container.read(instrumentNotifierProvider)->tracks.push_back(Instrument::create({.file = dropped, .name = u"Kick"_s}));
    container.read(fileProvider)->files.push_back(dropped);
    // The backend is gone by the time the user signs out: the first step fails.
    fixture.context.backend = nullptr;

    // The error comes out of `logOut` itself, and the checks after it show that no later step ran:
    // the track, the file, the module and the shell are all as before.
    EXPECT_THROW(test::runTask(logOut(fixture.context)), StateError);
    EXPECT_EQ(container.read(instrumentNotifierProvider)->tracks.size(), 1u);
    EXPECT_EQ(container.read(fileProvider)->files.size(), 1u);
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::export_);
    EXPECT_NE(qobject_cast<AppShell *>(root.top().widget), nullptr);
}

} // namespace
} // namespace kavrin
