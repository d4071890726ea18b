#pragma once

#include "engines/daw/logic/logic_runner.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace kavrin {

class ProcessRunner;

// Puts the DAWs' windows in the state an import needs: Pro Tools' Edit window in front, its Mix
// window out of the way, its Color Palette open while tracks are coloured; Logic's windows back
// from the Dock, its New Track sheet answered and its Mixer closed. Best-effort: a script that
// fails, or an osascript that can't be started, is logged and the caller goes on; nothing throws.
// Only setEditView has a limit; the others wait for their script however long it runs.
class DawWindowOperations {
public:
    static constexpr auto defaultLogicProcess = "Logic Pro";
    static constexpr std::chrono::seconds setEditViewLimit{30};

    explicit DawWindowOperations(ProcessRunner &processes);

    // Logic Pro, under the given process name.
    QCoro::Task<> createNewTrackDialog(QString logicProcess = QString::fromLatin1(defaultLogicProcess));
    QCoro::Task<> closeMixerLogic(QString logicProcess = QString::fromLatin1(defaultLogicProcess));
    QCoro::Task<> reopenLogic(QString logicProcess = QString::fromLatin1(defaultLogicProcess));
    // The same under the name Logic runs as now ("Logic Pro" when it doesn't run).
    QCoro::Task<> createNewTrackDialog(LogicScriptRunner logic);
    QCoro::Task<> closeMixerLogic(LogicScriptRunner logic);
    QCoro::Task<> reopenLogic(LogicScriptRunner logic);

    // Pro Tools.
    QCoro::Task<> setMixView();
    // Killed after setEditViewLimit, so a Pro Tools that doesn't answer can't hold the caller.
    QCoro::Task<> setEditView();
    // Opens the palette when it isn't open; the two names are the repository's and the driver's.
    QCoro::Task<> openProToolsColorPalette();
    QCoro::Task<> openColorPalette();
    // Closes the palette when it is open (its menu item toggles it).
    QCoro::Task<> closeProToolsColorPalette();
    // Closes the first window whose title contains `titleFragment`.
    QCoro::Task<> closeProToolsWindow(QString titleFragment);
    // Whether a window whose title contains `titleFragment` is open; false when the script can't run.
    QCoro::Task<bool> hasProToolsWindowOpen(QString titleFragment);

private:
    QCoro::Task<> runLogged(QString script, QString errorLine);

    ProcessRunner &processes_;
};

// The scripts, each opening with its "-- kavrin: <name>" comment. Names go in as AppleScript
// string literals, so a fragment or a process name can hold any character.
QString createNewTrackDialogScript(const QString &logicProcess);
QString closeMixerLogicScript(const QString &logicProcess);
QString reopenLogicScript(const QString &logicProcess);
QString setMixViewScript();
QString setEditViewScript();
QString openColorPaletteScript();
QString closeColorPaletteScript();
QString closeProToolsWindowsScript(const QString &titleFragment);
// Logs "False" for each window before the first that matches, then "True" and stops.
QString hasProToolsWindowOpenScript(const QString &titleFragment);

} // namespace kavrin
