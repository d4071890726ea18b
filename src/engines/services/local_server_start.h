#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace kavrin {

class SupabaseClient;

// Receives what the local server wrote in its first moments: its standard output and standard
// error. The backend's "localserverlogs" insert plugs in here.
using LocalServerLogSink = std::function<QCoro::Task<>(QString serverLog, QString serverError)>;

struct LocalServerStart {
    ProcessRunner &processes;
    Clock &clock;
    QString home;            // the parent of the user's Documents folder
    QString executablePath;  // the running app's executable
    LocalServerLogSink sendLogs;
    std::chrono::milliseconds collectFor = std::chrono::seconds(20);
    // Output kept per stream for the report; what comes beyond is read and dropped.
    std::size_t reportCap = 1024 * 1024;
    // The ports the manager app and the local server are started on, where the app will call them;
    // none leaves each on its own default.
    std::optional<int> managerPort = std::nullopt;
    std::optional<int> localServerPort = std::nullopt;
    // The run started both companions itself: nothing is looked for or started.
    bool startedByRun = false;
};

// The backend's end of the seam: the report becomes one "localserverlogs" row of the signed-in
// user. `supabase` must outlive the start.
LocalServerLogSink sendLogsToBackend(SupabaseClient &supabase);

// The Info.plist of the bundle the executable runs from: the text before the last
// "/Contents/MacOS/" of its path, then "/Contents/Info.plist". Nothing outside a bundle.
std::optional<QString> bundleInfoPlist(const QString &executablePath);

// How long `defaults` may take to answer before the version counts as unreadable.
inline constexpr std::chrono::milliseconds kBundleVersionLimit = std::chrono::seconds(5);

// The app's version from its bundle through `defaults`; empty when it can't be read, also when
// `defaults` has not answered within kBundleVersionLimit on `clock`. The run and the limit may end
// after the call, so `processes` and `clock` must outlive it by that limit.
QCoro::Task<QString> readBundleVersion(ProcessRunner &processes, Clock &clock, const QString &executablePath);

// Opens the manager app and starts the local server of the installed version, then reports the
// server's first output to `sendLogs`. The server keeps running after the app ends. Nothing is
// started when the version can't be read or a program fails the trust check; a server that can't
// be started fails the call.
QCoro::Task<> initLocalServer(LocalServerStart start);

} // namespace kavrin
