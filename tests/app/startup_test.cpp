/*
 * Drives the start-up body against a platform that carries out nothing and writes down each call,
 * then compares the written steps with the expected order. The environment text goes through the
 * real parser, so a blanked key fails the way it would in a real start. The tests cover a first
 * start, a later start that finds the accessibility flag already stored, and starts that lack one
 * key. Some steps carry their arguments in the text, which lets one list comparison check both
 * order and values.
 */
#include "app/startup.h"

#include "base/async/errors.h"
#include "log_capture.h"
#include "run_task.h"
#include "state/preferences.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Each key stands on a line of its own, which lets the missing-key test blank one value without
// touching the others.
const QString kFullEnv = u"SUPABASE_URL=http://backend\nSUPABASE_ANON_KEY=anon\n"
                         "POSTHOG_HOST=http://analytics\nPOSTHOG_API_KEY=phc_key\n"_s;

// Records every step in the order the start-up takes them.
class RecordingPlatform final : public StartupPlatform {
public:
    explicit RecordingPlatform(QString env) : env_(std::move(env)) {}

    void initToolkit() override { steps << u"toolkit"_s; }
    void initFileLogger() override { steps << u"file logger"_s; }
    void limitImageCache(qint64 bytes) override { steps << u"image cache "_s + QString::number(bytes); }
    void initAppVersion() override { steps << u"app version"_s; }
    ZeltaConfig loadEnv() override {
        steps << u".env"_s;
        return ZeltaConfig::fromText(env_);
    }
    void initWindowShell() override { steps << u"window shell"_s; }
    void unregisterAllHotKeys() override { steps << u"hot keys cleared"_s; }
    void setUpAnalytics(PostHogOptions options) override {
        // The debug mark is appended only when the option is set, so the expected list also pins
        // that flag.
        steps << u"analytics "_s + options.apiKey + u" "_s + options.host + (options.debug ? u" debug"_s : u""_s);
    }
    void setUpBackend(SupabaseOptions options) override {
        steps << u"backend "_s + options.url + u" "_s + options.anonKey;
    }
    void setUpNotifications(const QString &name) override { steps << u"notifications "_s + name; }
    // The coroutine steps note themselves and finish without suspending, so their place in the
    // list is the moment the start-up called them.
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options) override {
        steps << u"ready to show %1x%2 min %3x%4"_s.arg(options.size.width())
                     .arg(options.size.height())
                     .arg(options.minimumSize.width())
                     .arg(options.minimumSize.height());
        co_return;
    }
    QCoro::Task<> showAndFocusWindow() override {
        steps << u"show"_s;
        co_return;
    }
    // Every call is noted, so a start-up that asked for the preferences twice would show the step
    // twice and fail the exact comparison.
    Preferences &preferences() override {
        steps << u"preferences"_s;
        return prefs;
    }
    QCoro::Task<> requestAutomationPermissions() override {
        steps << u"automation"_s;
        co_return;
    }
    QCoro::Task<> requestAssistiveAccess() override {
        steps << u"assistive access"_s;
        co_return;
    }
    QCoro::Task<> checkAccessibilityPermissions() override {
        steps << u"accessibility check"_s;
        co_return;
    }
    void runApp() override { steps << u"run app"_s; }

    QStringList steps;
    MemoryPreferences prefs;

private:
    QString env_;
};

TEST(Startup, TakesItsStepsInOrderAndChecksAccessibilityOncePerInstallation) {
    test::LogCapture log;
    RecordingPlatform platform(kFullEnv);
    test::runTask(runStartupBody(platform));

    // The image cache limit is 40 * 1024 * 1024 = 41943040 bytes. The window's first size equals
    // its minimum size, so both pairs read 771x823.
    const QStringList expected{
        u"toolkit"_s,
        u"file logger"_s,
        u"image cache 41943040"_s,
        u"app version"_s,
        u".env"_s,
        u"window shell"_s,
        u"hot keys cleared"_s,
        u"analytics phc_key http://analytics debug"_s,
        u"backend http://backend anon"_s,
        u"notifications "_s + bundleIdentifier(),
        u"ready to show 771x823 min 771x823"_s,
        u"show"_s,
        u"preferences"_s,
        u"automation"_s,
        u"assistive access"_s,
        u"accessibility check"_s,
        u"run app"_s,
    };
    // Comparing whole lists catches a step that is missing, repeated or out of place.
    EXPECT_EQ(platform.steps, expected);
    // The first start began without this flag and must store it, because the next start decides by
    // it whether to run the accessibility check.
    EXPECT_EQ(platform.prefs.getBool(u"accessibility"_s), true);
    EXPECT_TRUE(log.contains(u"[INFO   ] [App] Zelta! "_s));

    // The next start finds the flag: the probes still run, the pane is not opened again.
    RecordingPlatform next(kFullEnv);
    // This platform has preferences of its own, so the flag the first start stored is set here by
    // hand.
    next.prefs.setValue(u"accessibility"_s, true);
    test::runTask(runStartupBody(next));
    EXPECT_FALSE(next.steps.contains(u"accessibility check"_s));
    EXPECT_TRUE(next.steps.contains(u"automation"_s));
    EXPECT_TRUE(next.steps.contains(u"assistive access"_s));
    EXPECT_EQ(next.steps.last(), u"run app"_s);
}

TEST(Startup, AMissingKeyStopsBeforeTheClientThatNeedsIt) {
    // The last step shows how far a start gets. Without either analytics key it ends once the hot
    // keys are cleared; without either backend key the analytics are already set up, and the
    // backend is not.
    const struct {
        QString missing;
        QString lastStep; // the last step that ran
    } cases[] = {
        {u"POSTHOG_API_KEY"_s, u"hot keys cleared"_s},
        {u"POSTHOG_HOST"_s, u"hot keys cleared"_s},
        {u"SUPABASE_URL"_s, u"analytics phc_key http://analytics debug"_s},
        {u"SUPABASE_ANON_KEY"_s, u"analytics phc_key http://analytics debug"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing.toStdString());
        QString env = kFullEnv;
        // Present but empty counts as missing.
        env.replace(QRegularExpression(c.missing + u"=[^\n]*"_s), c.missing + u"="_s);
        RecordingPlatform platform(env);
        try {
            test::runTask(runStartupBody(platform));
            ADD_FAILURE() << "the start-up went on";
        } catch (const StateError &error) {
            // The message must name the key in quotation marks, so that whoever reads the error
            // knows which entry to fill in.
            EXPECT_TRUE(error.message().contains(u"\""_s + c.missing + u"\""_s)) << error.what();
        }
        EXPECT_EQ(platform.steps.last(), c.lastStep);
        EXPECT_FALSE(platform.steps.join(u'|').contains(u"backend"_s));
        EXPECT_FALSE(platform.steps.contains(u"run app"_s));
    }
}

} // namespace
} // namespace kavrin
