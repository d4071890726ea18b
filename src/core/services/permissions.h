#pragma once

#include <QCoroTask>
#include <QString>

namespace kavrin {

class AppleScriptRunner;
class ProcessRunner;

// The two macOS permissions that UI scripting needs: Accessibility, and Automation of System
// Events. Probes answer false for a missing permission and fail only when osascript can't run.
class Permissions {
public:
    Permissions(AppleScriptRunner &scripts, ProcessRunner &processes);

    QCoro::Task<bool> hasAccessabilityPermission();
    QCoro::Task<bool> hasAutomationPermission();
    // Opens the Accessibility pane when Accessibility isn't granted.
    QCoro::Task<> checkAccessibilityPermissions();
    QCoro::Task<> openAccessibilityPreferences();
    // Each touches System Events so that macOS asks the user the first time; neither fails.
    QCoro::Task<> requestAssistiveAccess();
    QCoro::Task<> requestAutomationPermissions();

private:
    AppleScriptRunner &scripts_;
    ProcessRunner &processes_;
};

// The scripts and the settings address the probes and requests use.
QString accessibilityProbeScript();
QString automationProbeScript();
QString automationRequestScript();
QString assistiveAccessRequestScript();
QString accessibilityPaneAddress();

} // namespace kavrin
