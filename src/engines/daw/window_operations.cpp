/*
 * Drives the windows of Logic Pro and Pro Tools through AppleScript. Plain functions build the
 * script texts, and the class runs them through osascript and logs what goes wrong instead of
 * passing script errors on. The Logic Pro operations come in two forms: one takes the process
 * name, the other looks it up first and hands it to the former. The Pro Tools scripts share one
 * wrapper that addresses the process through System Events.
 */
#include "engines/daw/window_operations.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/applescript_runner.h"

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

const QString windowMenu = u"menu \"Window\" of menu bar item \"Window\" of menu bar 1"_s;

// The name lands in the script's leading comment line, so it must not contain a line break. The
// body sits inside two tell blocks and has to bring its own indentation and final line break.
QString proToolsUiScript(const QString &name, const QString &body) {
    return u"-- kavrin: "_s + name +
           u"\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"_s +
           body +
           u"\tend tell\n"
           "end tell\n"_s;
}

// The item is placed between the quotes unchanged, so it has to be plain text without quotes or
// backslashes, as "Mix" and "Edit" are. Free text such as window titles goes through
// appleScriptString instead.
QString clickWindowMenuItem(const QString &item) {
    return u"\t\tclick menu item \""_s + item + u"\" of "_s + windowMenu + u"\n"_s;
}

} // namespace

// Tries two ways of choosing in the new track sheet. If an element of the first isn't there, its
// try block swallows the error and the second runs; if the first works, its return keeps the
// second from acting too. When both fail the script still ends without an error, so nothing is
// logged.
QString createNewTrackDialogScript(const QString &logicProcess) {
    // The result already carries its quotes, which is why the script text around it has none.
    const QString logic = appleScriptString(logicProcess);
    return u"-- kavrin: create new track dialog\n"
           "tell application "_s + logic + u" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process "_s + logic + u"\n"
           "\t\ttell (first window whose name contains \"Tracks\")\n"
           "\t\t\ttry\n"
           "\t\t\t\tclick (first radio button of radio group 1 of sheet 1 whose title is \"Audio\")\n"
           "\t\t\t\tkey code 36\n"
           "\t\t\t\treturn\n"
           "\t\t\tend try\n"
           "\t\t\ttry\n"
           "\t\t\t\tclick last group of group 1 of group 1 of sheet 1\n"
           "\t\t\t\tkey code 126\n"
           "\t\t\t\tdelay 0.1\n"
           "\t\t\t\tkey code 36\n"
           "\t\t\t\treturn\n"
           "\t\t\tend try\n"
           "\t\tend tell\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// The try block makes a mixer that isn't open a normal case, not an error.
QString closeMixerLogicScript(const QString &logicProcess) {
    const QString logic = appleScriptString(logicProcess);
    return u"-- kavrin: close mixer logic\n"
           "tell application "_s + logic + u" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process "_s + logic + u"\n"
           "\t\ttry\n"
           "\t\t\tclick button 1 of (first window whose name contains \"Mixer\")\n"
           "\t\tend try\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// Speaks to the application itself, not to System Events. Each property has its own try block, so
// a failure on the first doesn't keep the second from being set.
QString reopenLogicScript(const QString &logicProcess) {
    return u"-- kavrin: reopen logic\n"
           "tell application "_s + appleScriptString(logicProcess) + u"\n"
           "\ttry\n"
           "\t\tset miniaturized of every window to false\n"
           "\tend try\n"
           "\ttry\n"
           "\t\tset collapsed of every window to false\n"
           "\tend try\n"
           "end tell\n"_s;
}

QString setMixViewScript() { return proToolsUiScript(u"set mix view"_s, clickWindowMenuItem(u"Mix"_s)); }

QString setEditViewScript() { return proToolsUiScript(u"set edit view"_s, clickWindowMenuItem(u"Edit"_s)); }

// The same menu item both shows and hides the palette, so the window is checked first; without
// that, a click on an open palette would close it. The extra tab after "then" only indents the
// nested line.
QString openColorPaletteScript() {
    return proToolsUiScript(u"open color palette"_s,
                            u"\t\tif not (exists window \"Color Palette\") then\n\t"_s +
                                clickWindowMenuItem(u"Color Palette"_s) + u"\t\tend if\n"_s);
}

// The opposite check to the opening script: with no palette on screen, the click would bring one
// up.
QString closeColorPaletteScript() {
    return proToolsUiScript(u"close color palette"_s,
                            u"\t\tif exists window \"Color Palette\" then\n\t"_s +
                                clickWindowMenuItem(u"Color Palette"_s) + u"\t\tend if\n"_s);
}

// Closes at most one window, the first whose title contains the fragment. Leaving the loop right
// after the click also avoids walking on through a window list that has just changed. No match is
// not an error.
QString closeProToolsWindowsScript(const QString &titleFragment) {
    return proToolsUiScript(u"close pro tools window"_s,
                            u"\t\trepeat with proToolsWindow in windows\n"
                            "\t\t\tif title of proToolsWindow contains "_s +
                                appleScriptString(titleFragment) +
                                u" then\n"
                                "\t\t\t\tclick (first button of proToolsWindow whose role description is \"close button\")\n"
                                "\t\t\t\texit repeat\n"
                                "\t\t\tend if\n"
                                "\t\tend repeat\n"_s);
}

// Logs one word per window until a match. If the third window matches, the output is "False",
// "False", "True", so the reader must look for "True" anywhere, not at the first line. With no
// windows nothing is logged.
QString hasProToolsWindowOpenScript(const QString &titleFragment) {
    return proToolsUiScript(u"has pro tools window open"_s,
                            u"\t\trepeat with proToolsWindow in windows\n"
                            "\t\t\tif title of proToolsWindow contains "_s +
                                appleScriptString(titleFragment) +
                                u" then\n"
                                "\t\t\t\tlog \"True\"\n"
                                "\t\t\t\texit repeat\n"
                                "\t\t\tend if\n"
                                "\t\t\tlog \"False\"\n"
                                "\t\tend repeat\n"_s);
}

DawWindowOperations::DawWindowOperations(ProcessRunner &processes) : processes_(processes) {}

// Takes its texts by value, since the coroutine may still need them after the caller's own strings
// are gone. Callers get no result, so they can't tell from the return whether the step worked.
QCoro::Task<> DawWindowOperations::runLogged(QString script, QString errorLine) {
    try {
        const ProcessResult result = co_await AppleScriptRunner(processes_).runScript(script);
        // Judged by the error text in stdErr; the exit code isn't consulted.
        if (hasExecutionError(result.stdErr)) {
            logDebug(errorLine);
        }
    } catch (const std::exception &error) {
        // An osascript that can't start is as much a failed step as a failing script.
        logDebug(errorLine + u": "_s + errorText(error));
    }
}

QCoro::Task<> DawWindowOperations::createNewTrackDialog(QString logicProcess) {
    co_await runLogged(createNewTrackDialogScript(logicProcess), u"Error on create new track dialog"_s);
}

QCoro::Task<> DawWindowOperations::closeMixerLogic(QString logicProcess) {
    co_await runLogged(closeMixerLogicScript(logicProcess), u"Error on close mixer logic"_s);
}

QCoro::Task<> DawWindowOperations::reopenLogic(QString logicProcess) {
    co_await runLogged(reopenLogicScript(logicProcess), u"Error on reopen logic"_s);
}

namespace {

// Best-effort like the operations: a pgrep that can't run leaves the default name.
QCoro::Task<QString> runningLogicName(LogicScriptRunner logic) {
    try {
        co_return co_await logic.logicProcessName();
    } catch (const CancelledError &) {
        // A cancellation must end the operation; falling through to the default name would still
        // run the script.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Logic's process name unknown: "_s + QString::fromUtf8(error.what()));
        co_return QString::fromLatin1(DawWindowOperations::defaultLogicProcess);
    }
}

} // namespace

// The name is looked up anew on each call, so it fits the Logic Pro process running at that
// moment.
QCoro::Task<> DawWindowOperations::createNewTrackDialog(LogicScriptRunner logic) {
    co_await createNewTrackDialog(co_await runningLogicName(std::move(logic)));
}

QCoro::Task<> DawWindowOperations::closeMixerLogic(LogicScriptRunner logic) {
    co_await closeMixerLogic(co_await runningLogicName(std::move(logic)));
}

QCoro::Task<> DawWindowOperations::reopenLogic(LogicScriptRunner logic) {
    co_await reopenLogic(co_await runningLogicName(std::move(logic)));
}

QCoro::Task<> DawWindowOperations::setMixView() {
    co_await runLogged(setMixViewScript(), u"Error on set mix view"_s);
}

QCoro::Task<> DawWindowOperations::setEditView() {
    const QString errorLine = u"Error on set edit view"_s;
    try {
        // The only operation here with a time limit. An empty result means the limit passed, which
        // gets its own log line to tell a hanging script from a failing one.
        const std::optional<ProcessResult> result =
            co_await AppleScriptRunner(processes_).runScriptBounded(setEditViewScript(), setEditViewLimit);
        if (!result) {
            logDebug(u"Timed out on set edit view"_s);
        } else if (hasExecutionError(result->stdErr)) {
            logDebug(errorLine);
        }
    } catch (const std::exception &error) {
        logDebug(errorLine + u": "_s + errorText(error));
    }
}

QCoro::Task<> DawWindowOperations::openProToolsColorPalette() {
    co_await runLogged(openColorPaletteScript(), u"Error on opening color palette"_s);
}

// Runs the same script as openProToolsColorPalette; only the log line differs.
QCoro::Task<> DawWindowOperations::openColorPalette() {
    co_await runLogged(openColorPaletteScript(), u"Error on open color palette osascript"_s);
}

QCoro::Task<> DawWindowOperations::closeProToolsColorPalette() {
    co_await runLogged(closeColorPaletteScript(), u"Error on close pro tools color palette"_s);
}

QCoro::Task<> DawWindowOperations::closeProToolsWindow(QString titleFragment) {
    co_await runLogged(closeProToolsWindowsScript(titleFragment), u"Error on close pro tools window"_s);
}

// False stands for no matching window and also for a check that couldn't run, so it doesn't prove
// that the window is closed.
QCoro::Task<bool> DawWindowOperations::hasProToolsWindowOpen(QString titleFragment) {
    try {
        const ProcessResult result =
            co_await AppleScriptRunner(processes_).runScript(hasProToolsWindowOpenScript(titleFragment));
        // The script answers through "log", which osascript writes to standard error. The
        // comparison is case-sensitive and "False" doesn't contain "True", so the lines for other
        // windows don't count as a match.
        co_return result.stdErr.contains(u"True"_s);
    } catch (const std::exception &error) {
        logDebug(u"Could not check for a Pro Tools window: "_s + errorText(error));
    }
    co_return false;
}

} // namespace kavrin
