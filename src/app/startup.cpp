/*
 * Brings the app up through the platform interface: logger and version, configuration, the clients
 * made from it, the window, the permission requests and last the root view. Nothing is caught
 * here, so an exception from a direct or awaited step skips all later ones.
 */
#include "app/startup.h"

#include "base/async/detached.h"
#include "base/config/app_info.h"
#include "base/utils/log.h"
#include "state/preferences.h"

namespace kavrin {

using namespace Qt::StringLiterals;

// Also the bundle's identifier (src/CMakeLists.txt).
QString bundleIdentifier() { return u"app.zelta.Kavrin"_s; }

QCoro::Task<> runStartupBody(StartupPlatform &platform) {
    platform.initToolkit();
    platform.initFileLogger();
    platform.limitImageCache(kImageCacheBytes);
    platform.initAppVersion();
    logInfo(u"Zelta! "_s + appVersion() + u" starting"_s);
    const ZeltaConfig config = platform.loadEnv();
    platform.initWindowShell();
    platform.unregisterAllHotKeys();

    PostHogOptions analytics = PostHogOptions::fromConfig(config);
    analytics.debug = true;
    platform.setUpAnalytics(std::move(analytics));
    platform.setUpBackend(SupabaseOptions::fromConfig(config));
    platform.setUpNotifications(bundleIdentifier());

    co_await platform.waitUntilReadyToShow(WindowOptions{});
    // Not awaited, so the permission requests don't wait for the window to finish showing.
    startDetached(platform.showAndFocusWindow());

    Preferences &preferences = platform.preferences();
    const bool accessibilityChecked = preferences.getBool(QString::fromLatin1(kAccessibilityCheckedKey)).value_or(false);
    co_await platform.requestAutomationPermissions();
    co_await platform.requestAssistiveAccess();
    if (!accessibilityChecked) {
        co_await platform.checkAccessibilityPermissions();
        // Stored only once the check has completed: if it throws, the next launch runs it again.
        preferences.setValue(QString::fromLatin1(kAccessibilityCheckedKey), true);
    }
    platform.runApp();
}

} // namespace kavrin
