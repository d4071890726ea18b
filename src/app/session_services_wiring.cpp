#include "app/session_services_wiring.h"

#include "core/daw/batch_boucer.h"
#include "core/daw/daw_services.h"
#include "core/daw/session_reads.h"
#include "core/utils/log.h"
#include "features/session/logic_import_driver.h"
#include "features/session/pro_tools_import_driver.h"
#include "shared/shell/app_context.h"
#include "state/provider_container.h"

namespace kavrin {

using namespace Qt::StringLiterals;

SessionServices appSessionServices(AppContext &context) {
    // The context outlives its services: they live in it.
    ProviderContainer &providers = context.providers;
    SessionServices services;
    services.openSession = [&providers](QString sessionPath, Daw daw) -> QCoro::Task<> {
        co_await BatchBoucer::openSession(providers, std::move(sessionPath), daw);
    };
    services.shownSession = [&providers](Daw daw) -> QCoro::Task<QString> {
        co_return co_await shownSession(providers, daw);
    };
    services.sessionDialogImport = [&context](QWidget *page) -> QCoro::Task<> {
        co_await sessionDialogImport(page, context);
    };
    services.sessionDialogImportLogic = [&context]() -> QCoro::Task<> { co_await sessionDialogImportLogic(context); };
    services.getLogicProjectPath = [&providers]() -> QCoro::Task<> { co_await getLogicProjectPath(providers); };
    services.focusZelta = [&providers] { return focusZelta(providers.read(dawServicesProvider)); };
    // Until the marketing client exists the event is only noted; the token stays out of the log.
    services.sendBrevoEvent = [](QString, QString eventName) -> QCoro::Task<> {
        logDebug(u"Marketing event: "_s + eventName);
        co_return;
    };
    return services;
}

} // namespace kavrin
