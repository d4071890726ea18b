#pragma once

#include "base/async/process_runner.h"
#include "engines/daw/daw_services.h"
#include "models/daw.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kavrin {

class SessionInfoNotifier;

enum class InstalledDaws { none, logicOnly, proToolsOnly, both };

// Text form "InstalledDaws.logicOnly", as the detection logs it.
template <>
struct EnumNames<InstalledDaws> {
    static constexpr std::string_view type = "InstalledDaws";
    static constexpr std::array<std::string_view, 4> names{"none", "logicOnly", "proToolsOnly", "both"};
};

// Session names that stand for "no session".
inline constexpr char logicClosedMarker[] = "@@@LOGICCLOSED@@@";
inline constexpr char proToolsClosedMarker[] = "@@@PROTOOLSCLOSED@@@";
// A session counts as open when its name is neither empty nor a closed marker.
inline bool isSessionOpen(const QString &sessionName) {
    return !sessionName.isEmpty() && sessionName != QLatin1String(proToolsClosedMarker) &&
           sessionName != QLatin1String(logicClosedMarker);
}
// What the quiet title script logs, beside "execution error", for a Logic in Spanish, French or
// German.
inline constexpr char logicNotEnglishMarker[] = "@@@LOGICNOTENGLISH@@@";

class DawDetectionService {
public:
    virtual ~DawDetectionService() = default;
    virtual QCoro::Task<RunningDaw> detectRunningDaw() = 0;
    virtual QCoro::Task<InstalledDaws> detectInstalledDaws() = 0;
};

// Running DAWs by process name (pgrep, killed past `pgrepLimit`), installed ones by their folder
// under `applications`.
class MacDawDetectionService final : public DawDetectionService {
public:
    MacDawDetectionService(ProcessRunner &processes, QString applications, std::chrono::milliseconds pgrepLimit);

    QCoro::Task<RunningDaw> detectRunningDaw() override;
    QCoro::Task<InstalledDaws> detectInstalledDaws() override;

private:
    ProcessRunner &processes_;
    QString applications_;
    std::chrono::milliseconds pgrepLimit_;
};

// Made from dawServicesProvider on first read.
extern const Provider<DawDetectionService> dawDetectionServiceProvider;

// Detects, stores the result in UtilityStates::daw and returns it; empty (nothing stored) on any
// failure.
QCoro::Task<std::optional<RunningDaw>> getRunningDaw(ProviderContainer &ref);
// Sets UtilityStates::protoolsSet from the installed DAWs.
QCoro::Task<> getDawInstalled(ProviderContainer &ref);

// The open Pro Tools session as PTSL gives it; every field absent when it couldn't be read.
struct ProToolsSessionInfo {
    std::optional<QString> sessionName;
    std::optional<QString> sessionPath;
    std::optional<int> sampleRate;
    std::optional<int> bitDepth;

    bool isEmpty() const { return !sessionName && !sessionPath && !sampleRate && !bitDepth; }
    bool operator==(const ProToolsSessionInfo &) const = default;
};

// The session information as the debug lines show it: "{session_name: Song, sample_rate: 48000}".
QString sessionInfoText(const ProToolsSessionInfo &info);

// One read over a PTSL channel of its own, closed on every path; never fails for a Pro Tools
// failure (logged; the fields read so far are returned).
QCoro::Task<ProToolsSessionInfo> getProToolsSessionInfo(DawServices services);

// Logic's window title. With the English dialog (the full script) a Logic in Spanish, French or
// German also shows "To use Zelta!, make sure Logic Pro is set to English."; the session poll uses
// the quiet one and shows that dialog itself, once per run.
enum class LogicTitleScript { withEnglishDialog, quiet };
QString logicWindowTitleScript(LogicTitleScript kind);

// The Logic project name; empty when none can be read.
QCoro::Task<QString> getLogicSessionName(DawServices services);
// Stores the Logic project name as the session name; false (nothing stored) when none can be read.
QCoro::Task<bool> setLogicSessionName(ProviderContainer &ref);
// True when a Logic project window is open; otherwise stores "@@@LOGICCLOSED@@@" and gives false.
QCoro::Task<bool> setLogicProSessionInfo(ProviderContainer &ref);
QCoro::Task<bool> setLogicProSessionInfoNew(DawServices services, std::shared_ptr<SessionInfoNotifier> sessionInfo);
// What the quiet title script saw, for the session poll: the project name (empty: none readable)
// and whether Logic runs in Spanish, French or German.
struct LogicTitleRead {
    QString name;
    bool notEnglish = false;
};
// The quiet title script with its pgrep and osascript killed past services' limits; a run that
// was killed or couldn't start reads as no project.
QCoro::Task<LogicTitleRead> readLogicTitleQuietly(DawServices services);
// "To use Zelta!, make sure Logic Pro is set to English." on its own, as the title script shows it.
QCoro::Task<> showLogicEnglishDialog(DawServices services);

// Starts Logic Pro (or its Creator Studio edition) and asks for a new project. Nothing is checked.
QCoro::Task<> newLogicSession(DawServices services);

} // namespace kavrin
