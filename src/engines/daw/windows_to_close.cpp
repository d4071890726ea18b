/*
 * Asks System Events which windows Pro Tools or Logic Pro shows, and holds the scripts that
 * dismiss dialogs in the way. The probes only look; matching a listed name to its dismiss script
 * is left to the caller. Each probe goes through runProbe() to osascript, whose log output arrives
 * on the error stream, so answers are read from stdErr. A script that can't start and one that
 * exits with an error end alike: an empty list, or false.
 */
#include "engines/daw/windows_to_close.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/applescript_runner.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Joins the titles in the probe. A control character: no window title holds one.
constexpr QChar titleMark{0x1f};

// Looks for the window before clicking, so a dialog that has gone since the probe is passed over
// without an error.
QString proToolsDismissScript(const QString &window, const QString &button) {
    return u"-- kavrin: dismiss blocking window\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"
           "\t\tif exists (window "_s +
           appleScriptString(window) + u") then\n\t\t\tclick button "_s + appleScriptString(button) +
           u" of window "_s + appleScriptString(window) +
           u"\n"
           "\t\tend if\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// Clicks in window 1 without checking which window that is, so run it only while the alert is in
// front.
QString logicDismissScript() {
    return u"-- kavrin: dismiss blocking window\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\tclick button \"Continue\" of window 1\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// The probe's result; nothing when osascript couldn't run (logged), which reads as a failed probe.
QCoro::Task<std::optional<ProcessResult>> runProbe(ProcessRunner &processes, QString script) {
    try {
        co_return co_await AppleScriptRunner(processes).runScript(script);
    } catch (const CancelledError &) {
        // Kept apart from the handler below, which would turn a cancelled wait into a failed
        // probe.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Window probe failed: "_s + errorText(error));
        co_return std::nullopt;
    }
}

} // namespace

// Each name must match what openedWindowsScript() logs for that DAW: a title for Pro Tools, the
// dialog's description for Logic Pro.
WindowsToClose::WindowsToClose(ProcessRunner &processes) : processes_(processes) {
    blockingWindows[Daw::protools] = {
        {u"Session Notes"_s, proToolsDismissScript(u"Session Notes"_s, u"No"_s)},
        {u"Missing Files"_s, proToolsDismissScript(u"Missing Files"_s, u"OK"_s)},
        {u"Missing AAX Plugins"_s, proToolsDismissScript(u"Missing AAX Plugins"_s, u"OK"_s)},
    };
    blockingWindows[Daw::logicpro] = {
        {u"Alert Collector"_s, logicDismissScript()},
    };
}

QString openedWindowsScript(Daw daw) {
    if (daw == Daw::logicpro) {
        return u"-- kavrin: opened windows Logic Pro\n"
               "tell application \"System Events\"\n"
               "\ttell process \"Logic Pro\"\n"
               "\t\tif exists (first window whose subrole is \"AXDialog\") then\n"
               "\t\t\tlog ((description of (first window whose subrole is \"AXDialog\")) as text)\n"
               "\t\telse\n"
               "\t\t\tlog \"\"\n"
               "\t\tend if\n"
               "\tend tell\n"
               "end tell\n"_s;
    }
    // The mark is empty until the first title is in, so no separator leads the list; after that it
    // is "character id 31", titleMark's 0x1f in decimal.
    return u"-- kavrin: opened windows Pro Tools\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"
           "\t\tset joined to \"\"\n"
           "\t\tset mark to \"\"\n"
           "\t\trepeat with aWindow in (every window)\n"
           "\t\t\tset joined to joined & mark & ((title of aWindow) as text)\n"
           "\t\t\tset mark to (character id "_s +
           QString::number(titleMark.unicode()) +
           u")\n"
           "\t\tend repeat\n"
           "\t\tlog joined\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// Asking for a window that isn't there raises an AppleScript error; the try turns it into the
// answer "false" instead of a failed script.
QString checkProToolsReadyScript() {
    return u"-- kavrin: pro tools edit window\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"
           "\t\ttry\n"
           "\t\t\tset editWindow to first window whose title contains \"Edit: \"\n"
           "\t\t\tlog \"true\"\n"
           "\t\ton error\n"
           "\t\t\tlog \"false\"\n"
           "\t\tend try\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// Trimming takes off the line end that log adds but leaves 0x1f alone, so an untitled last window
// keeps its empty entry.
QStringList openedWindowsOf(const QString &stdErr) { return stdErr.trimmed().split(titleMark); }

QString windowListText(const QStringList &windows) { return u"["_s + windows.join(u", "_s) + u"]"_s; }

QCoro::Task<QStringList> WindowsToClose::getOpenedWindows(Daw daw) {
    const auto result = co_await runProbe(processes_, openedWindowsScript(daw));
    if (!result || result->exitCode != 0) {
        co_return QStringList();
    }
    co_return openedWindowsOf(result->stdErr);
}

QCoro::Task<bool> WindowsToClose::checkProToolsReady() {
    const auto result = co_await runProbe(processes_, checkProToolsReadyScript());
    if (!result || result->exitCode != 0) {
        co_return false;
    }
    co_return result->stdErr.trimmed().contains(u"true"_s);
}

} // namespace kavrin
