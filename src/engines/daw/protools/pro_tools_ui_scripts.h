#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "engines/services/applescript_runner.h"
#include "models/step_outcome.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace kavrin {

struct RouteOutput;
class Instrument;
class LocalServerApi;
class PTSLRepository;

// Pro Tools' strip-silence settings as the local server enters them: threshold in dB, minimum
// strip duration, clip start pad and clip end pad, each already cut to an integer.
struct StripSilenceSettings {
    int threshold = 0;
    int minimumDuration = 0;
    int startPad = 0;
    int endPad = 0;
};

// Top-level operations that drive Pro Tools' menus, windows and keys by UI scripting. None judges
// a script's own result; a failure to start osascript (except in focusZelta, which never fails)
// and the track reads' failures reach the caller. Only made by create(): its scripts and waits
// outlive the call that started them.
class ProToolsUiScripts : public std::enable_shared_from_this<ProToolsUiScripts> {
    struct Made {
        explicit Made() = default;
    };

public:
    static constexpr std::chrono::seconds focusLimit{30};
    static constexpr std::chrono::seconds setStripRetryDelay{10};

    // `executablePath` is the running program's own path; its file name is what focusZelta brings
    // to the front.
    static std::shared_ptr<ProToolsUiScripts> create(ProcessRunner &processes, Clock &clock,
                                                     QString executablePath);
    ProToolsUiScripts(Made, ProcessRunner &processes, Clock &clock, QString executablePath);

    QCoro::Task<> focusZelta();
    QCoro::Task<> newSession();
    QCoro::Task<> closeSession();
    // Strips the imported tracks that stand in the session, in session order, with the given
    // settings. Skipped when the local server can't enter them here or no imported track stands in
    // the session; failed when it could not enter them twice, 10 s apart.
    QCoro::Task<StepOutcome> stripSilence(std::vector<std::shared_ptr<Instrument>> importedTracks,
                               std::shared_ptr<PTSLRepository> repository,
                               std::shared_ptr<LocalServerApi> localServer, StripSilenceSettings settings);
    // Strips the tracks selected in Pro Tools with the values its window holds.
    QCoro::Task<> exteralStripSilence(std::shared_ptr<PTSLRepository> repository);
    QCoro::Task<> closeStripSilence();
    QCoro::Task<> tracksToWindow();
    QCoro::Task<> setTrackHeight(int n);

private:
    QCoro::Task<ProcessResult> run(QString script);

    AppleScriptRunner scripts_;
    Clock &clock_;
    QString executablePath_;
};

// The scripts, each opening with a comment that names it.
QString focusZeltaScript(const QString &appName);
QString newSessionScript();
QString closeSessionScript();
QString openStripSilenceScript();
QString stripScript();
QString closeStripSilenceScript();
QString tracksToWindowScript();
// Eight steps down to the smallest height, a 0.1 s pause, then n steps up.
QString trackHeightScript(int n);

// "/set_strip?x1=..&x2=..&x3=..&x4=..".
QString setStripPath(const StripSilenceSettings &settings);

// Clicks "Cancel" in every open "Scroll To Track" dialog; swallows its own errors.
QString cancelScrollToTrackScript();
// The same as lines to embed in a script that is already inside System Events' Pro Tools process.
QString cancelScrollToTrackLines();

// Counts the routes whose display name starts with `name`, up to the first whose display name is
// `name` itself (not counted); the whole list when none is.
int getNumberOfRoutesThatContainString(const std::vector<RouteOutput> &routes, const QString &name);

} // namespace kavrin
