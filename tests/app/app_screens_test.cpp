#include "app/app_screens.h"
#include "base/async/errors.h"
#include "features/export/export_main.h"
#include "features/export/exported_prints.h"
#include "features/import/home.h"
#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "models/export/export_data_model.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A context with every service but the ones left out, and the app's screen table.
struct LeftOutRun {
    explicit LeftOutRun(std::span<const Service> leftOut) {
        standIns.wire(context, leftOut);
        context.screens = appScreens();
        context.errorPresenter = shown;
    }

    test::StandInServices standIns;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
};

// What the user or the log would see when the screen is made: the factory's StateError, or the
// failure a chooser shows. Empty when nothing failed.
using Make = std::function<void(AppContext &)>;

QString failureOf(LeftOutRun &run, const Make &make) {
    try {
        make(run.context);
    } catch (const StateError &error) {
        return error.message();
    }
    return run.shown->shown.value(0);
}

const std::vector<std::pair<QString, Make>> &factories() {
    static const std::vector<std::pair<QString, Make>> table = {
        {u"The Import page"_s, [](AppContext &c) { delete c.screens.home(c, false); }},
        {u"The Export page"_s,
         [](AppContext &c) { delete c.screens.exportMain(c, std::make_shared<ExportDataModel>(), false, std::nullopt); }},
        {u"The sign-in page"_s, [](AppContext &c) { delete c.screens.login(c, std::nullopt); }},
        {u"The onboarding"_s, [](AppContext &c) { delete c.screens.onboarding(c); }},
        {u"The printing page"_s, [](AppContext &c) { delete c.screens.exportedPrints(c, false); }},
        {u"The settings page"_s, [](AppContext &c) { test::runTask(c.screens.showSettings(c)); }},
        {u"The export settings page"_s, [](AppContext &c) { test::runTask(c.screens.showExportSettings(c)); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogProTools(nullptr, c); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogLogicPro(nullptr, c); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogNone(nullptr, c); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogAll(nullptr, c); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogProToolsBatchImport(nullptr, c); }},
        {u"The session chooser"_s, [](AppContext &c) { c.screens.sessionDialogProToolsBatch(nullptr, c); }},
    };
    return table;
}

// Each factory refuses a context that lacks a service its screen uses, before the screen exists,
// and says which screen and which service.
TEST(AppScreens, AScreenMadeWithoutAServiceItUsesFailsWhereItIsMadeNamingIt) {
    for (const ScreenNeeds &needs : appScreenNeeds()) {
        int made = 0;
        for (const auto &[screen, make] : factories()) {
            if (screen != needs.screen) {
                continue;
            }
            ++made;
            for (const Service service : needs.services) {
                SCOPED_TRACE(screen.toStdString() + " without " + serviceName(service).toStdString());
                const Service leftOut[] = {service};
                LeftOutRun run(leftOut);
                EXPECT_EQ(failureOf(run, make),
                          screen + u" needs "_s + serviceName(service) + u", which this run has not wired"_s);
            }
        }
        EXPECT_GT(made, 0) << "no factory case for " << needs.screen.toStdString();
    }
}

// The tests below the app open stand-ins; here each page is its feature's screen, holding what the
// shell opened it with.
TEST(AppScreens, EachPageIsItsFeaturesScreenOpenedWithWhatTheShellHandsIt) {
    LeftOutRun run({});
    AppContext &c = run.context;
    for (const bool needImportDialog : {false, true}) {
        const std::unique_ptr<QWidget> page(c.screens.home(c, needImportDialog));
        auto *home = qobject_cast<Home *>(page.get());
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->needImportDialog(), needImportDialog);
    }
    const auto data = std::make_shared<ExportDataModel>();
    for (const bool openCreateCustomPrint : {false, true}) {
        const std::unique_ptr<QWidget> page(
            c.screens.exportMain(c, data, openCreateCustomPrint, std::vector<RouteOutput>{RouteOutput{.name = u"Bus 1"_s}}));
        auto *main = qobject_cast<ExportMain *>(page.get());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->data(), data);
        EXPECT_EQ(main->openCreateCustomPrint(), openCreateCustomPrint);
        ASSERT_TRUE(main->routes().has_value());
        ASSERT_EQ(main->routes()->size(), 1u);
        EXPECT_EQ(main->routes()->front().name, u"Bus 1"_s);
    }
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(u"t0k"_s)}) {
        const std::unique_ptr<QWidget> page(c.screens.login(c, token));
        auto *login = qobject_cast<Login *>(page.get());
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->token(), token);
    }
    for (const bool queueMode : {false, true}) {
        const std::unique_ptr<QWidget> page(c.screens.exportedPrints(c, queueMode));
        auto *prints = qobject_cast<ExportedPrints *>(page.get());
        ASSERT_NE(prints, nullptr);
        EXPECT_EQ(prints->queueMode(), queueMode);
    }
    const std::unique_ptr<QWidget> tour(c.screens.onboarding(c));
    EXPECT_NE(qobject_cast<Onboarding *>(tour.get()), nullptr);
}

// The DAW-side slots a feature's screens call are taken when the screen is made: a run without one
// fails there, naming the slot, rather than when the user first reaches for it.
TEST(AppScreens, AScreenMadeWithoutASlotItsFeatureCallsFailsWhereItIsMade) {
    const struct {
        QString screen;
        std::function<void(AppContext &)> clear;
        QString slot;
    } cases[] = {
        {u"The settings page"_s, [](AppContext &c) { c.getOutputs = {}; }, u"getOutputs"_s},
        {u"The onboarding"_s, [](AppContext &c) { c.sessions.focusZelta = {}; }, u"focusZelta"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen.toStdString());
        int made = 0;
        for (const auto &[screen, make] : factories()) {
            if (screen != c.screen) {
                continue;
            }
            ++made;
            LeftOutRun run({});
            c.clear(run.context);
            EXPECT_EQ(failureOf(run, make), u"The service "_s + c.slot + u" is not available in this run"_s);
        }
        EXPECT_EQ(made, 1);
    }
}

// The start-up's check: with everything wired it passes; each service is one some screen uses, so
// a start-up that forgets any of them stops at once.
TEST(AppScreens, TheStartUpCheckRefusesAContextMissingAnyService) {
    {
        LeftOutRun run({});
        EXPECT_NO_THROW(requireScreensWired(run.context));
    }
    for (const Service service : kAllServices) {
        SCOPED_TRACE(serviceName(service).toStdString());
        const Service leftOut[] = {service};
        LeftOutRun run(leftOut);
        try {
            requireScreensWired(run.context);
            ADD_FAILURE() << "passed without " << serviceName(service).toStdString();
        } catch (const StateError &error) {
            EXPECT_TRUE(error.message().contains(u" needs "_s + serviceName(service) + u","_s))
                << error.message().toStdString();
        }
    }
}

} // namespace
} // namespace kavrin
