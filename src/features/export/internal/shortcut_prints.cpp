/*
 * Turns the DAW's selected tracks into one print of the export model. The public functions only
 * choose a variant and pass it to a shared coroutine, which returns early when the app is busy or
 * no DAW runs, then reads the tracks, settles a name and, for Pro Tools, reads the timeline
 * selection. The print is added after those steps, so a cancelled name leaves the model unchanged.
 */
#include "features/export/internal/shortcut_prints.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/automations/automations.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools_data_ops/track_name_dialog.h"
#include "engines/repositories/ptsl_api_provider.h"
#include "platform/desktop_notifications.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

struct ShortcutVariant {
    bool proTools = false;
    bool individualFiles = false;
    // Counts only for grouped prints; with individual files the print gets true whatever is set
    // here.
    bool isSetSoloExport = true;
};

// The variant is taken by value, so it lives in the coroutine's frame after the caller's temporary
// is gone. The anchor and context are not copied and must outlive the task.
QCoro::Task<> createShortcutPrint(QWidget *anchor, AppContext &context, ShortcutVariant variant) {
    ProviderContainer &providers = context.providers;
    const auto utility = providers.read(utilityStatesProvider);
    if (utility->busy) {
        co_return;
    }
    if (utility->daw == RunningDaw::none) {
        requireScreen(context.screens.sessionDialogNone, "sessionDialogNone")(anchor, context);
        co_return;
    }

    if (!context.automations) {
        throw StateError(u"This run cannot reach the DAW's automations"_s);
    }
    // Held for the whole shortcut: letting it go would call off its reads.
    const std::unique_ptr<Automations> automations = context.automations();
    // Runs for Pro Tools too, where the next read replaces its result, so a failure here ends
    // either kind of shortcut.
    std::vector<TrackModel> tracks = co_await automations->getSelectedTracks();
    std::shared_ptr<PTSLRepository> ptsl;
    if (variant.proTools) {
        ptsl = ptslRepositoryOf(providers);
        tracks = co_await ptsl->getIndivisualFoldersSelecet();
    }

    const auto model = providers.read(exportProvider);
    // The fallback name counts from one: with two prints in the model it is "Print 3".
    QString name = u"Print "_s + QString::number(model->prints().size() + 1);
    // A single track or folder lends the print its name; none or several lead to the name prompt.
    if (tracks.size() == 1) {
        const TrackModel folder = tracks.front();
        name = folder.name;
        if (variant.proTools && variant.individualFiles && folder.type == TrackType::routingFolder) {
            tracks = co_await automations->getSelectedTracks();
            if (tracks.size() > 1) {
                // The folder is dropped by name, so "Drums", "Kick" and "Snare" leave the last
                // two. A lone entry is kept, since removing it could empty the print.
                std::erase_if(tracks, [&](const TrackModel &track) { return track.name == folder.name; });
            }
        }
    } else {
        const auto daw = providers.read(dawServicesProvider);
        const QString typed = co_await setTrackNameExport(daw->processes, daw->executablePath);
        if (typed == QLatin1String(trackNameCancelled)) {
            co_return;
        }
        // An empty answer is not a cancel: the numbered name stays.
        if (!typed.isEmpty()) {
            name = typed;
        }
    }

    // Stays empty for Logic, where ptsl is null and must not be used.
    std::optional<Json> selectionTimeline;
    if (variant.proTools) {
        selectionTimeline = co_await ptsl->getSelectionTimeline();
        if (!variant.individualFiles) {
            logDebug(u"Selection Timeline: "_s + QString::fromStdString(selectionTimeline->dump()));
        }
    }

    // Counted before the tracks are moved into the print, because the notification still needs the
    // number.
    const int trackCount = int(tracks.size());
    PrintModel::Args args;
    args.format = FormatModel{Channel::stereo, variant.individualFiles};
    args.index = int(model->prints().size());
    args.name = name;
    args.selected = true;
    args.tracks = std::move(tracks);
    args.fromShortcut = true;
    args.isSetSoloExport = variant.individualFiles || variant.isSetSoloExport;
    args.selectionTimeline = std::move(selectionTimeline);
    model->addPrint(PrintModel::create(std::move(args)));

    const std::unique_ptr<DesktopNotification> notification = notificationsOf(context).create(
        variant.individualFiles ? u"Individual tracks print created"_s : u"Grouped tracks print created"_s);
    notification->show(name + u": "_s + QString::number(trackCount) + u" - tracks"_s);
    // The task stays pending for this delay although the print is already in the model; the
    // notification lives in the coroutine's frame meanwhile.
    co_await clockOf(context).delay(std::chrono::seconds(2));
    notification->close();
}

} // namespace

QCoro::Task<> createCustomPrintFromShortcut(QWidget *anchor, AppContext &context, bool isSetSoloExport) {
    return createShortcutPrint(anchor, context, {.proTools = true, .individualFiles = false, .isSetSoloExport = isSetSoloExport});
}

QCoro::Task<> createCustomPrintFromShortcutLogic(QWidget *anchor, AppContext &context, bool isSetSoloExport) {
    return createShortcutPrint(anchor, context, {.proTools = false, .individualFiles = false, .isSetSoloExport = isSetSoloExport});
}

QCoro::Task<> createCustomPrintFromShortcutMultipleFiles(QWidget *anchor, AppContext &context) {
    return createShortcutPrint(anchor, context, {.proTools = true, .individualFiles = true});
}

QCoro::Task<> createCustomPrintFromShortcutMultipleFilesLogic(QWidget *anchor, AppContext &context) {
    return createShortcutPrint(anchor, context, {.proTools = false, .individualFiles = true});
}

} // namespace kavrin
