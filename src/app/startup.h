#pragma once

#include "base/config/zelta_config.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"

#include <QCoroTask>
#include <QSize>
#include <QString>

namespace kavrin {

class Preferences;

// The window as the start-up first shows it.
struct WindowOptions {
    QSize size{771, 823};
    QSize minimumSize{771, 823};
    bool titleBarHidden = true; // the window buttons stay visible
    bool transparentBackground = true;
    bool inDock = true;
};

inline constexpr qint64 kImageCacheBytes = 41'943'040; // 40 MiB
inline constexpr auto kAccessibilityCheckedKey = "accessibility";

// What the start-up does to the platform, one operation per step, so the order can be checked.
class StartupPlatform {
public:
    virtual ~StartupPlatform() = default;

    virtual void initToolkit() = 0;
    virtual void initFileLogger() = 0;
    virtual void limitImageCache(qint64 bytes) = 0;
    virtual void initAppVersion() = 0;
    virtual ZeltaConfig loadEnv() = 0;
    virtual void initWindowShell() = 0;
    virtual void unregisterAllHotKeys() = 0;
    virtual void setUpAnalytics(PostHogOptions options) = 0;
    virtual void setUpBackend(SupabaseOptions options) = 0;
    virtual void setUpNotifications(const QString &applicationName) = 0;
    // Completes when the window can be shown with these options (leaving full screen, maximised
    // or minimised states behind).
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options) = 0;
    virtual QCoro::Task<> showAndFocusWindow() = 0;
    virtual Preferences &preferences() = 0;
    virtual QCoro::Task<> requestAutomationPermissions() = 0;
    virtual QCoro::Task<> requestAssistiveAccess() = 0;
    virtual QCoro::Task<> checkAccessibilityPermissions() = 0;
    // Builds the root view inside the provider container and starts its background work.
    virtual void runApp() = 0;
};

// The app's bundle identifier, also its name for desktop notifications.
QString bundleIdentifier();

// The start-up in its fixed order. A failing step ends it there (the failure is the caller's to
// report): a missing .env key stops it before the client that needs the key is made.
QCoro::Task<> runStartupBody(StartupPlatform &platform);

} // namespace kavrin
