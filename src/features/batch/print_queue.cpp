/*
 * Queues the open session for printing and shows the printing page. Queueing first brings the live
 * export data up to date with the chosen audio formats, then builds an entry from it, adds copies
 * of the route outputs and moves the entry into the session store. Showing the page is a coroutine
 * that holds the app's busy flag while the page is open. Both sides read their state from the
 * shared providers.
 */
#include "features/batch/print_queue.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "models/enum_names.h"
#include "models/export/export_data_model.h"
#include "models/export/multiple_audio_format_model.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/navigator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace kavrin {

// Acts just when the copy has no formats at all and the source has some. With 3 formats in the
// source and 0 in the copy, 3 are added; a copy that already holds 2 is left alone, so calling
// this twice adds nothing twice.
void restoreFormatCopies(ExportDataModel &copy, const ExportDataModel &source) {
    if (!copy.multipleAudioFormats.empty() || source.multipleAudioFormats.empty()) {
        return;
    }
    logDebug(u"Restoring %1 audio formats lost during JSON serialization"_s.arg(source.multipleAudioFormats.size()));
    for (const auto &format : source.multipleAudioFormats) {
        // The trip through JSON makes a new object; pushing the source's pointer would let later
        // edits reach the copy.
        copy.multipleAudioFormats.push_back(MultipleAudioFormatModel::fromJson(format->toJson()));
    }
}

std::shared_ptr<ExportDataModel> copyExportData(const ExportDataModel &source) {
    auto copy = ExportDataModel::fromJson(source.toJson());
    restoreFormatCopies(*copy, source);
    return copy;
}

Daw currentQueueDaw(ProviderContainer &providers) {
    // While both DAWs run, the DAW the app works with decides.
    return providers.read(utilityStatesProvider)->currentDaw;
}

namespace {

QString formatLine(std::size_t index, const MultipleAudioFormatModel &format) {
    return u"DEBUG SYNC: Format "_s + QString::number(index) + u": "_s + enumName(format.audioFormat) + u", "_s +
           QString::number(format.sampleRate) + u" Hz, "_s + QString::number(format.bitDepth) + u" bit"_s;
}

} // namespace

// Changes the live export data as well as the queue: the chosen formats stay in it after the call.
// The sync has to come before the entry is built, because the entry and the repair after it both
// take their formats from that data.
void queueOpenExportSession(ProviderContainer &providers, Daw daw, QueueLog log) {
    const bool steps = log == QueueLog::steps;
    const auto exportData = providers.read(exportProvider);
    const auto &formats = providers.read(exportAudioFormatsProvider)->formats();
    if (steps) {
        logDebug(u"DEBUG SYNC: audioFormatsList.audioFormats.length = "_s + QString::number(formats.size()));
        logDebug(u"DEBUG SYNC: Before sync - originalExportData.multipleAudioFormats.length = "_s +
                 QString::number(exportData->multipleAudioFormats.size()));
    }
    // Replaces the old list instead of appending, so queueing the same session again doesn't
    // double its formats.
    exportData->multipleAudioFormats.assign(formats.begin(), formats.end());
    if (steps) {
        logDebug(u"DEBUG SYNC: After sync - originalExportData.multipleAudioFormats.length = "_s +
                 QString::number(exportData->multipleAudioFormats.size()));
    }
    logDebug(u"Synced %1 audio formats to exportData"_s.arg(formats.size()));
    if (steps) {
        for (std::size_t i = 0; i < exportData->multipleAudioFormats.size(); ++i) {
            logDebug(formatLine(i, *exportData->multipleAudioFormats[i]));
        }
        logDebug(u"Original Export Data: "_s + QString::fromStdString(exportData->toJson().dump()));
        logDebug(u"Creating deep copy of exportData with "_s +
                 QString::number(exportData->multipleAudioFormats.size()) + u" audio formats"_s);
    }

    const auto session = providers.read(sessionInfoProvider);
    ZeltaSessionExport entry(
        {.daw = daw, .data = exportData, .sessionName = session->sessionName, .sessionPath = session->sessionPath});
    // Runs on the synced data, so an entry whose formats came out empty gets the list chosen now.
    restoreFormatCopies(*entry.data, *exportData);
    if (steps) {
        logDebug(u"Deep copy now has "_s + QString::number(entry.data->multipleAudioFormats.size()) +
                 u" audio formats"_s);
    }
    // Copied one by one through JSON, so the entry keeps the routes as they are at this moment.
    for (const RouteOutput &output : providers.read(routeOutputProvider)->routeOutputsExport) {
        entry.routeOutputs.push_back(RouteOutput::fromJson(output.toJson()));
    }
    logDebug(u"DEBUG SESSION CREATE: Capturing %1 route outputs for session (deep copies)"_s.arg(
        entry.routeOutputs.size()));
    if (steps) {
        for (std::size_t i = 0; i < entry.routeOutputs.size(); ++i) {
            logDebug(u"DEBUG SESSION CREATE: Route output "_s + QString::number(i) + u": "_s +
                     entry.routeOutputs[i].getDisplayName());
        }
    }
    // The entry is moved from here, so the log lines that read it have to stay above.
    providers.read(exportSessionStateProvider)->addSession(std::move(entry));
}

// Both parameters are taken by value because the coroutine is suspended while the page is open;
// references could dangle by the time it resumes and reads the providers.
QCoro::Task<> showPrintingPage(BatchNeeds needs, std::function<Navigator *()> showOn) {
    const auto utility = needs.providers.read(utilityStatesProvider);
    utility->setBusy(true);
    try {
        // Without a navigator no page is created, and control goes straight on to the busy check
        // at the end.
        if (Navigator *navigator = showOn()) {
            QWidget *page = needs.printingPage();
            navigator->push(page);
            // Suspends until the page's route is left, so what follows runs after the user has
            // gone back.
            co_await waitForRouteLeft(page);
        }
    } catch (...) {
        // A failure clears the flag without looking at the print run, then goes on to the caller.
        utility->setBusy(false);
        throw;
    }
    // A run left going keeps busy until it ends; it clears the flag itself.
    if (!needs.providers.read(printRunActiveProvider)->value()) {
        utility->setBusy(false);
    }
}

QCoro::Task<> showPrintQueue(QWidget *over, BatchNeeds needs) {
    // The QPointer turns null when the caller is destroyed, which quietly shows nothing. A living
    // caller outside a navigator is an error instead: the StateError passes through
    // showPrintingPage(), which clears the busy flag on its way out.
    co_await showPrintingPage(std::move(needs), [caller = QPointer<QWidget>(over)]() -> Navigator * {
        if (!caller) {
            return nullptr;
        }
        Navigator *navigator = navigatorOf(caller);
        if (navigator == nullptr) {
            throw StateError(u"No navigator holds the print queue's caller."_s);
        }
        return navigator;
    });
}

} // namespace kavrin
