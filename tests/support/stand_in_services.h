#pragma once

#include "base/paths/paths.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/applescript_runner.h"
#include "engines/services/permissions.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "fake_clock.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "platform/secret_store.h"
#include "recording_notifications.h"
#include "recording_url_opener.h"
#include "ui/shell/app_context.h"

#include <algorithm>
#include <span>

namespace kavrin::test {

// A stand-in for each service of the context, none of which reaches anything: the clients point
// at a closed loopback port, no process runs, time moves only when told. For a test whose screens
// are made through their checked factories but that looks at none of these; wire() fills only the
// services the test left empty, so what a test wires itself stays.
struct StandInServices {
    // `leftOut` stay as they are.
    void wire(AppContext &context, std::span<const Service> leftOut = {}) {
        const auto fill = [leftOut](auto *&slot, auto &standIn, Service service) {
            if (slot == nullptr && std::ranges::find(leftOut, service) == leftOut.end()) {
                slot = &standIn;
            }
        };
        fill(context.backend, backend, Service::backend);
        fill(context.manager, manager, Service::manager);
        fill(context.urlOpener, urlOpener, Service::urlOpener);
        fill(context.analytics, analytics, Service::analytics);
        fill(context.permissions, permissions, Service::permissions);
        fill(context.systemInfo, systemInfo, Service::systemInfo);
        fill(context.fileDialogs, fileDialogs, Service::fileDialogs);
        fill(context.notifications, notifications, Service::notifications);
        fill(context.clock, clock, Service::clock);
        // The DAW-side slots do nothing: no DAW answers here.
        if (!context.sessions.focusZelta) {
            context.sessions.focusZelta = []() -> QCoro::Task<> { co_return; };
        }
        if (!context.getOutputs) {
            context.getOutputs = [](QWidget *) -> QCoro::Task<> { co_return; };
        }
    }

    FakeClock clock{FakeClock::Mode::manual};
    FakeProcessRunner processes;
    AppleScriptRunner scripts{processes};
    MemorySecretStore secrets;
    SupabaseClient backend{SupabaseOptions{.url = QStringLiteral("http://127.0.0.1:9"), .anonKey = QStringLiteral("k")},
                           secrets, clock};
    ManagerClient manager{QStringLiteral("http://127.0.0.1:9"), clock};
    RecordingUrlOpener urlOpener;
    PostHogClient analytics{PostHogOptions{.host = QStringLiteral("http://127.0.0.1:9"), .apiKey = QStringLiteral("k")},
                            clock};
    Permissions permissions{scripts, processes, [] { return false; }};
    SystemInfo systemInfo{processes, Paths{}};
    FakeFileDialogs fileDialogs;
    RecordingNotifications notifications;
};

} // namespace kavrin::test
