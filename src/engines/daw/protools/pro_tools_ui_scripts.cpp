/*
 * Builds AppleScript texts that click Pro Tools' menus, windows and keys through System Events,
 * and runs them in order. The free functions only return text, most of it wrapped by
 * proToolsScript; ProToolsUiScripts passes that text to its script runner and hands back or drops
 * the process result without judging it. Stripping silence takes several stages: the window is
 * opened, settings go through the local server where the flow has them, and each track is selected
 * over PTSL before the strip click, which works on the current selection. Coroutines that use
 * members after a wait hold a shared pointer to their object.
 */
#include "engines/daw/protools/pro_tools_ui_scripts.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/repositories/companion_http.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"
#include "models/import/instrument.h"
#include "models/route_output.h"

#include <QFileInfo>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// `body` runs inside System Events' Pro Tools process, after Pro Tools was brought to the front.
QString proToolsScript(const QString &name, const QString &body, bool activate) {
    QString script = u"-- kavrin: "_s + name + u'\n';
    // With `activate` false the clicks are sent without bringing Pro Tools forward. The line
    // speaks to Pro Tools itself, so it stands before the System Events block.
    if (activate) {
        script += u"tell application \"Pro Tools\" to activate\n"_s;
    }
    script += u"tell application \"System Events\"\n"
              u"\ttell process \"Pro Tools\"\n"_s;
    // Body lines keep their own tabs and gain two more. Empty parts are dropped, so a body may end
    // with a line break or without one.
    for (const QString &line : body.split(u'\n', Qt::SkipEmptyParts)) {
        script += u"\t\t"_s + line + u'\n';
    }
    script += u"\tend tell\n"
              u"end tell\n"_s;
    return script;
}

QString openStripSilenceBody() {
    // The check matters because closeStripSilenceScript clicks this same menu item to close the
    // window: a click while it is open would shut it.
    return u"if not (exists window \"Strip Silence\") then\n"
           u"\tclick "_s + appleScriptMenuItem(u"Strip Silence"_s, u"Edit"_s) + u"\n"
           u"end if\n"_s;
}

QString keySteps(int times, int keyCode) {
    // A negative count becomes 0, which makes the AppleScript loop run no steps at all.
    return u"repeat "_s + QString::number(std::max(times, 0)) + u" times\n"
           u"\tkey code "_s + QString::number(keyCode) + u" using {control down, option down}\n"
           u"end repeat\n"_s;
}

} // namespace

QString focusZeltaScript(const QString &appName) {
    const QString activate = u"tell application "_s + appleScriptString(appName) + u" to activate\n"_s;
    return u"-- kavrin: focus\n"_s + activate + activate;
}

QString newSessionScript() {
    return proToolsScript(u"new session"_s, u"click "_s + appleScriptMenuItem(u"New..."_s, u"File"_s), false);
}

QString closeSessionScript() {
    // Nothing here catches a script error, so "New..." is clicked only after the two clicks before
    // it went through. The window holding "Save" is addressed by its empty title.
    return proToolsScript(u"close session"_s,
                          u"click "_s + appleScriptMenuItem(u"Close Session"_s, u"File"_s) + u"\n"
                          u"click button \"Save\" of window \"\"\n"
                          u"click "_s + appleScriptMenuItem(u"New..."_s, u"File"_s),
                          false);
}

QString openStripSilenceScript() { return proToolsScript(u"strip silence window"_s, openStripSilenceBody(), true); }

QString stripScript() {
    // The opening step is repeated before every strip, so the button is found even if the window
    // was closed since the last track.
    return proToolsScript(u"strip"_s,
                          openStripSilenceBody() + u"click button \"Strip\" of window \"Strip Silence\"\n"_s, true);
}

// Closing never clicks "Strip": were the window still there, that would strip the selection again.
QString closeStripSilenceScript() {
    return proToolsScript(u"close strip silence"_s,
                          u"if exists window \"Strip Silence\" then\n"
                          u"\tclick "_s + appleScriptMenuItem(u"Strip Silence"_s, u"Edit"_s) + u"\n"
                          u"end if\n"_s,
                          true);
}

QString tracksToWindowScript() {
    return proToolsScript(u"tracks to window"_s,
                          u"key code 0 using {option down}\n"
                          u"key code 125 using {control down, option down, command down}\n"_s,
                          true);
}

QString trackHeightScript(int n) {
    // Going to the smallest height first makes the result independent of the height the tracks
    // had. With n = 3 the script sends eight steps down, pauses, then sends three up, ending three
    // steps above the smallest.
    return proToolsScript(u"track height"_s, keySteps(8, 125) + u"delay 0.1\n"_s + keySteps(n, 126), true);
}

QString setStripPath(const StripSilenceSettings &settings) {
    // Threshold -48, minimum duration 100, start pad 10 and end pad 20 give
    // "/set_strip?x1=-48&x2=100&x3=10&x4=20". The values are integers, so they need no
    // percent-encoding.
    return u"/set_strip?x1=%1&x2=%2&x3=%3&x4=%4"_s.arg(settings.threshold)
        .arg(settings.minimumDuration)
        .arg(settings.startPad)
        .arg(settings.endPad);
}

QString cancelScrollToTrackLines() {
    // The inner try lets the loop go on to the next dialog when one can't be read; the outer one
    // covers listing the windows. After the click, "exit repeat" leaves only the loop over that
    // dialog's values.
    return u"try\n"
           u"\trepeat with dialogWindow in (every window whose subrole is \"AXDialog\")\n"
           u"\t\ttry\n"
           u"\t\t\trepeat with elementValue in (value of every UI element of dialogWindow)\n"
           u"\t\t\t\tif ((contents of elementValue) as text) contains \"Scroll To Track:\" then\n"
           u"\t\t\t\t\tclick button \"Cancel\" of dialogWindow\n"
           u"\t\t\t\t\texit repeat\n"
           u"\t\t\t\tend if\n"
           u"\t\t\tend repeat\n"
           u"\t\tend try\n"
           u"\tend repeat\n"
           u"end try\n"_s;
}

QString cancelScrollToTrackScript() {
    return proToolsScript(u"cancel scroll to track"_s, cancelScrollToTrackLines(), false);
}

int getNumberOfRoutesThatContainString(const std::vector<RouteOutput> &routes, const QString &name) {
    int count = 0;
    for (const RouteOutput &route : routes) {
        const QString display = route.getDisplayName();
        // The exact match is tested first, since a name also starts with itself. For "Drums", the
        // list "Drums 1", "Drums 2", "Drums", "Drums 3" gives 2: the third entry ends the count.
        if (display == name) {
            break;
        }
        if (display.startsWith(name)) {
            ++count;
        }
    }
    return count;
}

std::shared_ptr<ProToolsUiScripts> ProToolsUiScripts::create(ProcessRunner &processes, Clock &clock,
                                                             QString executablePath) {
    // shared_from_this needs a shared owner, and the private Made tag keeps outside code from
    // naming what the constructor asks for, though make_shared requires that constructor to be
    // public.
    return std::make_shared<ProToolsUiScripts>(Made{}, processes, clock, std::move(executablePath));
}

ProToolsUiScripts::ProToolsUiScripts(Made, ProcessRunner &processes, Clock &clock, QString executablePath)
    : scripts_(processes), clock_(clock), executablePath_(std::move(executablePath)) {}

QCoro::Task<ProcessResult> ProToolsUiScripts::run(QString script) {
    // Keeps the object, and with it scripts_, alive until the script ends. The one-line operations
    // below rely on this and touch no member after their wait.
    const auto self = shared_from_this();
    co_return co_await scripts_.runScript(script);
}

QCoro::Task<> ProToolsUiScripts::focusZelta() {
    const auto self = shared_from_this();
    const QString appName = QFileInfo(executablePath_).fileName();
    logDebug(u"focusZelta: "_s + appName);
    // Callers bring the app forward between steps of their own work; nothing here may stop it.
    try {
        co_await scripts_.runScriptBounded(focusZeltaScript(appName), focusLimit);
    } catch (const CancelledError &) {
        // Cancellation must still reach the caller, so it is caught ahead of the general handler
        // that only logs.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"focusZelta failed: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> ProToolsUiScripts::newSession() { co_await run(newSessionScript()); }

QCoro::Task<> ProToolsUiScripts::closeSession() { co_await run(closeSessionScript()); }

QCoro::Task<StepOutcome> ProToolsUiScripts::stripSilence(std::vector<std::shared_ptr<Instrument>> importedTracks,
                                                         std::shared_ptr<PTSLRepository> repository,
                                                         std::shared_ptr<LocalServerApi> localServer,
                                                         StripSilenceSettings settings) {
    const auto self = shared_from_this();
    const std::vector<TrackModel> sessionTracks = co_await repository->getAllTracks();
    QStringList toStrip;
    // The session is the outer loop, so names come out in session order, not in import order.
    for (const TrackModel &track : sessionTracks) {
        for (const auto &imported : importedTracks) {
            if (imported->name == track.name) {
                toStrip.append(imported->name);
            }
        }
    }

    co_await run(openStripSilenceScript());

    const QString path = setStripPath(settings);
    // At most two attempts: a first failure waits 10 s and tries again, a second one ends the step
    // as failed. A not-implemented status ends it as skipped on either attempt, without a wait.
    for (int attempt = 1;; ++attempt) {
        try {
            co_await localServer->get(path);
            break;
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            const QString text = QString::fromUtf8(error.what());
            const auto *http = dynamic_cast<const CompanionHttpError *>(&error);
            if (http != nullptr && http->status() == kNotImplementedStatus) {
                logDebug(u"set_strip is not available here, strip silence skipped: "_s + text);
                co_return StepOutcome::skipped(u"The local server can't set Strip Silence here ("_s + text + u")"_s);
            }
            if (attempt == 2) {
                logDebug(u"set_strip failed again, strip silence skipped: "_s + text);
                co_return StepOutcome::failed(u"The local server did not set Strip Silence: "_s + text);
            }
            logDebug(u"set_strip failed, retrying in 10s: "_s + text);
        }
        // The wait sits after the handlers because C++ allows no co_await inside a catch block.
        co_await clock_.delay(setStripRetryDelay);
    }

    // Checked only after the settings went in, so a local server error is reported ahead of this
    // outcome.
    if (toStrip.isEmpty()) {
        co_return StepOutcome::skipped(u"None of the imported tracks was found in the session"_s);
    }
    for (const QString &name : toStrip) {
        // The order is fixed: the strip click works on whatever is selected, so the track and then
        // its clips must be selected first.
        co_await repository->selectTracksString(name);
        co_await repository->selectAllClipsOnTrack(name);
        co_await run(stripScript());
    }
    co_return StepOutcome::done();
}

QCoro::Task<> ProToolsUiScripts::exteralStripSilence(std::shared_ptr<PTSLRepository> repository) {
    const auto self = shared_from_this();
    // Read before the loop, which replaces the user's selection with one track at a time.
    const std::vector<TrackModel> selected = co_await repository->getSelectedTracks();
    co_await run(openStripSilenceScript());
    for (const TrackModel &track : selected) {
        co_await repository->selectTracksString(track.name);
        co_await repository->selectAllClipsOnTrack(track.name);
        const ProcessResult result = co_await run(stripScript());
        logDebug(result.stdErr);
        logDebug(result.stdOut);
    }
}

QCoro::Task<> ProToolsUiScripts::closeStripSilence() { co_await run(closeStripSilenceScript()); }

QCoro::Task<> ProToolsUiScripts::tracksToWindow() { co_await run(tracksToWindowScript()); }

QCoro::Task<> ProToolsUiScripts::setTrackHeight(int n) { co_await run(trackHeightScript(n)); }

} // namespace kavrin
