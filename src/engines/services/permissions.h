#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace kavrin {

class AppleScriptRunner;
class ProcessRunner;

// The two macOS permissions that UI scripting needs: Accessibility, and Automation of System
// Events. Probes answer false for a missing permission and fail only when osascript can't run.
// Where there is no osascript at all (off macOS, no stand-in on PATH) there is nothing to grant:
// both probes answer true and say so once in the log.
class Permissions {
public:
    // `osascriptFound` tells whether osascript can be run here; without it, it always can.
    Permissions(AppleScriptRunner &scripts, ProcessRunner &processes, std::function<bool()> osascriptFound = {});

    QCoro::Task<bool> hasAccessabilityPermission();
    QCoro::Task<bool> hasAutomationPermission();
    // Opens the Accessibility pane when Accessibility isn't granted.
    QCoro::Task<> checkAccessibilityPermissions();
    QCoro::Task<> openAccessibilityPreferences();
    QCoro::Task<> openAutomationPreferences();
    // Each touches System Events so that macOS asks the user the first time; neither fails.
    QCoro::Task<> requestAssistiveAccess();
    QCoro::Task<> requestAutomationPermissions();

private:
    bool probesRun();
    QCoro::Task<> openPane(QString address);

    AppleScriptRunner &scripts_;
    ProcessRunner &processes_;
    std::function<bool()> osascriptFound_;
    bool absenceLogged_ = false;
};

// True on macOS; elsewhere whether `osascript` (a stand-in) is on the environment's PATH.
bool osascriptFound(const QProcessEnvironment &environment);

// The scripts and the settings address the probes and requests use.
QString accessibilityProbeScript();
QString automationProbeScript();
QString automationRequestScript();
QString assistiveAccessRequestScript();
QString accessibilityPaneAddress();
QString automationPaneAddress();

} // namespace kavrin
