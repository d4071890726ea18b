/*
 * Fills the table of session callables with the app's DAW, import and marketing functions. The DAW
 * and import entries are thin lambdas that hold a reference to the context or its container and
 * look up what they need when called. The marketing entry is different: its sender is made while
 * the table is filled, so the clock and the preferences have to be in the context before that.
 */
#include "app/session_services_wiring.h"

#include "base/utils/log.h"
#include "engines/daw/batch_boucer.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_reads.h"
#include "engines/services/marketing.h"
#include "features/login/remote_variables.h"
#include "features/import/logic_import_driver.h"
#include "features/import/pro_tools_import_driver.h"
#include "state/provider_container.h"
#include "ui/shell/app_context.h"

namespace kavrin {

using namespace Qt::StringLiterals;

std::function<QCoro::Task<>(QString, QString)> marketingEventSender(AppContext &context) {
    // Decided once, here: a clock put into the context later does not change a sender already
    // returned. The replacement only logs, so callers need no test for an empty function.
    if (context.clock == nullptr) {
        return [](QString, QString) -> QCoro::Task<> {
            logDebug(u"Error event: this run has no clock"_s, LogLevel::error);
            co_return;
        };
    }
    MarketingOptions options{
        .domainName = [&context] { return context.linkGlobals.domainName; },
        .mayReceiveToken =
            [&context](const QUrl &base) {
                // Compared with the built-in defaults, not with the current link globals: changing
                // domainName at run time does not make the new host one of the installation's own.
                return isTokenBase(
                    base,
                    [](const QString &address) { return isOwnHttpsAddress(address, LinkGlobals::defaults()); },
                    context.endpoints.standInWebsite);
            },
    };
    auto events = MarketingEvents::create(std::move(options), *context.providers.preferences(), *context.clock);
    // Copies of the returned function share this one events object.
    return [events](QString accessToken, QString eventName) {
        return events->sendBrevoEvent(std::move(accessToken), std::move(eventName));
    };
}

SessionServices appSessionServices(AppContext &context) {
    // The context outlives its services: they live in it.
    ProviderContainer &providers = context.providers;
    SessionServices services;
    // The captures of a coroutine lambda live in the lambda, not in the coroutine's frame. Code
    // added after an await may read them only while this entry still exists.
    services.openSession = [&providers](QString sessionPath, Daw daw) -> QCoro::Task<> {
        co_await BatchBoucer::openSession(providers, std::move(sessionPath), daw);
    };
    services.shownSession = [&providers](Daw daw) -> QCoro::Task<QString> {
        co_return co_await shownSession(providers, daw);
    };
    services.sessionDialogImport = [&context](QWidget *page, ImportJob job,
                                              ImportReportSink report) -> QCoro::Task<ImportStepOutcomes> {
        co_return co_await sessionDialogImport(page, importNeeds(context), std::move(job), std::move(report));
    };
    services.sessionDialogImportLogic = [&context](ImportJob job,
                                                   ImportReportSink report) -> QCoro::Task<ImportStepOutcomes> {
        co_return co_await sessionDialogImportLogic(importNeeds(context), std::move(job), std::move(report));
    };
    services.getLogicProjectPath = [&providers]() -> QCoro::Task<> { co_await getLogicProjectPath(providers); };
    services.focusZelta = [&providers] { return focusZelta(providers.read(dawServicesProvider)); };
    services.sendBrevoEvent = marketingEventSender(context);
    return services;
}

} // namespace kavrin
