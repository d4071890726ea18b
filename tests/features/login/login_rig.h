/*
 * Builds the surroundings a sign-in test runs in. A LoginSeed is turned into the simulator's
 * tables, the rig starts the simulator from them and hangs its own clients and fakes on the
 * fixture's context, and the screen or the model then takes its needs from that context. Whatever
 * changes the backend or the Accessibility answer therefore belongs before show().
 */
#pragma once

#include "../../ui/shell/shell_fixture.h"
#include "features/login/login_needs.h"
#include "base/async/detached.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "fake_process_runner.h"
#include "features/login/login.h"
#include "platform/secret_store.h"
#include "platform/url_opener.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "services_sim.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"

#include <QTemporaryDir>

#include <memory>

namespace kavrin::test {

using namespace Qt::StringLiterals;

struct LoginSeed {
    // Works together with mandatoryUpdate: 999.0.0 with the flag leads to the update view, 999.0.0
    // without it does not, and the tests use 0.0.0 for no update at all.
    QString utilsVersion = u"0.0.0"_s;
    bool mandatoryUpdate = false;
    bool onboarded = true;
    nlohmann::ordered_json dynamicComponents = nlohmann::ordered_json::object();
};

// The default user and the tables the sign-in screen reads and writes.
inline nlohmann::ordered_json loginSeed(const LoginSeed &options = {}) {
    nlohmann::ordered_json seed = ServicesSim::defaultSeed();
    seed["users"][0]["user_metadata"]["onboarding_v1"] = options.onboarded;
    // The outer braces are the list array() takes and the next pair is one row. A list made up of
    // string-keyed pairs becomes an object, so this is a table with a single row.
    seed["tables"]["utils"] = nlohmann::ordered_json::array(
        {{{"id", 1},
          {"variables", {{"domain", "https://kavrin.app"}, {"domain_no_scheme", "kavrin.app"}}},
          {"samply", {{"active", true}, {"loginUrl", "https://samply.app/login"}, {"apiUrl", "https://api.samply.app"}}},
          {"dynamic_components", options.dynamicComponents},
          {"version", options.utilsVersion.toStdString()},
          {"silicon_link", "https://kavrin.app/download/silicon"},
          {"intel_link", "https://kavrin.app/download/intel"}}});
    // 9.0.0 has the latest date and is the row that carries the caller's flag. The third row's
    // date is null, so a reader of this table has to cope with one.
    seed["tables"]["product_versions"] = nlohmann::ordered_json::array(
        {{{"id", 1}, {"version", "0.1.0"}, {"release_date", "2026-01-01"}, {"mandatory_update", false}},
         {{"id", 2}, {"version", "9.0.0"}, {"release_date", "2026-06-01"}, {"mandatory_update", options.mandatoryUpdate}},
         {{"id", 3}, {"version", "0.0.1"}, {"release_date", nullptr}, {"mandatory_update", false}}});
    return seed;
}

// services-sim over a real socket, the backend and analytics clients pointed at it, fake
// osascript/defaults/uname answers, and a root navigator to show the screen in.
struct LoginRig {
    explicit LoginRig(const LoginSeed &options = {}) : LoginRig(loginSeed(options)) {}
    // The members are already built when this body runs, so the context gets the addresses of live
    // objects. It merely borrows them: the rig must outlive whatever uses the context.
    explicit LoginRig(const nlohmann::ordered_json &seed) : sim(seed) {
        fixture.context.backend = backend.get();
        fixture.context.analytics = &analytics;
        fixture.context.permissions = &permissions;
        fixture.context.systemInfo = &systemInfo;
        fixture.context.urlOpener = &opener;
    }

    // Before show(): the answer the Accessibility probe gives.
    void setAccessibility(bool granted) { accessibility = granted; }

    // A session kept by an earlier run, brought back as at start-up.
    void keepSession() {
        {
            // Shares the secret store with the client made below and is destroyed before that one
            // is built. What passes between them is what the store holds, not a session in memory.
            SupabaseClient previous({sim.url(), ServicesSim::anonKey()}, secrets, systemClock());
            runTask(previous.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        }
        // The assignment destroys the client registered so far, so the context's raw pointer has
        // to be set again right after it.
        backend = std::make_unique<SupabaseClient>(SupabaseOptions{sim.url(), ServicesSim::anonKey()}, secrets,
                                                   systemClock());
        fixture.context.backend = backend.get();
    }

    // The restore that start-up begins, not waited for.
    void startRestore() { startDetached(backend->restoreSession()); }

    // Signed in on this run's client, without a restore.
    void signInNow() { runTask(backend->signInWithPassword(u"ana@example.com"_s, u"right-password"_s)); }

    // The Accessibility probe's answer as set, and the machine's architecture.
    void answerProbes() {
        // The flag is read at this moment. A later setAccessibility() has no effect until
        // answerProbes() runs again.
        processes.onContaining(u"osascript"_s, u"UI elements enabled"_s).result = {
            0, accessibility ? u"true\n"_s : u"false\n"_s, {}};
        processes.on(u"uname"_s, QStringList{u"-m"_s}).result = {0, u"arm64\n"_s, {}};
    }

    // The probes are scripted before the screen exists, so it can't ask too early. The navigator
    // disposes of the screen when it is replaced, so callers don't delete the pointer and keep it
    // in a QPointer.
    Login *show(std::optional<QString> token = {}) {
        answerProbes();
        auto *login = new Login(loginNeeds(fixture.context), std::move(token));
        root.push(login);
        root.resize(900, 700);
        return login;
    }

    // Whether the shell has replaced everything.
    bool inShell() {
        // Replaced screens are deleted late, so they are flushed first. Depth 1 tells a shell that
        // took over the stack from one pushed on top of the sign-in screen.
        flushDeletes();
        return root.depth() == 1 && qobject_cast<AppShell *>(root.top().widget) != nullptr;
    }

    // The order of these members matters: sim and secrets are needed to build backend, and
    // processes to build scripts, permissions and systemInfo. Destruction runs backwards, so root
    // and fixture go before the clients they point to.
    ServicesSim sim;
    MemorySecretStore secrets;
    bool accessibility = true;
    std::unique_ptr<SupabaseClient> backend =
        std::make_unique<SupabaseClient>(SupabaseOptions{sim.url(), ServicesSim::anonKey()}, secrets, systemClock());
    PostHogClient analytics{PostHogOptions{sim.url(), u"phc_test"_s}, systemClock()};
    FakeProcessRunner processes;
    AppleScriptRunner scripts{processes};
    Permissions permissions{scripts, processes};
    QTemporaryDir applications;
    // One temporary directory serves as all three paths, so the machine's own home and
    // applications don't influence a test.
    SystemInfo systemInfo{processes, Paths{.home = applications.path(), .resourcesDir = applications.path(), .applications = applications.path()}};
    RecordingUrlOpener opener;
    ShellFixture fixture;
    Navigator root{&fixture.context.navigatorKey};
};

} // namespace kavrin::test
