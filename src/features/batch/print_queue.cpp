#include "features/batch/print_queue.h"

#include "core/async/errors.h"
#include "core/models/export/export_data_model.h"
#include "core/utils/log.h"
#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavrin {

void restoreFormatCopies(ExportDataModel &copy, const ExportDataModel &source) {
    if (!copy.multipleAudioFormats.empty() || source.multipleAudioFormats.empty()) {
        return;
    }
    logDebug(u"Restoring %1 audio formats lost during JSON serialization"_s.arg(source.multipleAudioFormats.size()));
    for (const auto &format : source.multipleAudioFormats) {
        copy.multipleAudioFormats.push_back(MultipleAudioFormatModel::fromJson(format->toJson()));
    }
}

std::shared_ptr<ExportDataModel> copyExportData(const ExportDataModel &source) {
    auto copy = ExportDataModel::fromJson(source.toJson());
    restoreFormatCopies(*copy, source);
    return copy;
}

Daw currentQueueDaw(AppContext &context) {
    // The running-DAW code says "all" while both DAWs run; the DAW the app works with decides.
    return context.providers.read(utilityStatesProvider)->currentDaw == u"Pro Tools"_s ? Daw::protools
                                                                                      : Daw::logicpro;
}

void queueOpenExportSession(AppContext &context, Daw daw) {
    ProviderContainer &providers = context.providers;
    const auto exportData = providers.read(exportProvider);
    const auto &formats = providers.read(exportAudioFormatsProvider)->formats();
    exportData->multipleAudioFormats.assign(formats.begin(), formats.end());
    logDebug(u"Synced %1 audio formats to exportData"_s.arg(formats.size()));

    const auto session = providers.read(sessionInfoProvider);
    ZeltaSessionExport entry(
        {.daw = daw, .data = exportData, .sessionName = session->sessionName, .sessionPath = session->sessionPath});
    restoreFormatCopies(*entry.data, *exportData);
    for (const RouteOutput &output : providers.read(routeOutputProvider)->routeOutputsExport) {
        entry.routeOutputs.push_back(RouteOutput::fromJson(output.toJson()));
    }
    logDebug(u"DEBUG SESSION CREATE: Capturing %1 route outputs for session (deep copies)"_s.arg(
        entry.routeOutputs.size()));
    providers.read(exportSessionStateProvider)->addSession(std::move(entry));
}

QCoro::Task<> showPrintQueue(QWidget *over, AppContext &context) {
    QPointer<QWidget> caller(over);
    const auto utility = context.providers.read(utilityStatesProvider);
    utility->setBusy(true);
    try {
        if (caller) {
            Navigator *navigator = navigatorOf(caller);
            if (navigator == nullptr) {
                throw StateError(u"No navigator holds the print queue's caller."_s);
            }
            QWidget *page = requireScreen(context.screens.exportedPrints, "exported prints")(context, true);
            navigator->push(page);
            co_await waitForRouteLeft(page);
        }
    } catch (...) {
        utility->setBusy(false);
        throw;
    }
    utility->setBusy(false);
}

} // namespace kavrin
