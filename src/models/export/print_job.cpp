/*
 * Flattens a run's settings and one print into a PrintJob. The formats are copied out of the
 * shared format models, so a later edit in a dialog doesn't change a job already made.
 */
#include "models/export/print_job.h"

#include "base/utils/format_suffix.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"

namespace kavrin {

std::vector<PrintFormat> printFormatsOf(const ExportDataModel &run) {
    std::vector<PrintFormat> formats;
    if (run.multipleAudioFormats.empty()) {
        // Logic's second cycle pass is a choice of each extra format only.
        AudioFormatSettings own = run.formatSettings();
        // Cleared on the copy, so the run's own setting keeps its value.
        own.bounceSecondCyclePass = false;
        formats.push_back({std::move(own), QString()});
        return formats;
    }
    for (const auto &format : run.multipleAudioFormats) {
        // The result is empty only on the first pass. With the switch off, formats of 44100/24 and
        // 48000/24 get no suffix and one made from 48000 and 24; with it on, both get one.
        const bool plain = formats.empty() && !run.usePrefixSampleRate;
        formats.push_back({format->settings(),
                           plain ? QString() : generateFormatSuffix(format->sampleRate, format->bitDepth)});
    }
    return formats;
}

PrintJob PrintJob::of(const ExportDataModel &run, const PrintModel &print) {
    // The mix source comes from the run; the print's own routeOutput isn't consulted.
    return PrintJob{
        .name = print.name,
        .tracks = print.tracks,
        .solo = print.isSetSoloExport,
        .individual = print.format.individualTracks,
        .channel = print.format.channel,
        .formats = print.selected ? printFormatsOf(run) : std::vector<PrintFormat>{},
        .baseFileName = run.baseFileName,
        .method = run.method,
        .location = run.location,
        .mixSource = run.routeOutput,
        .includeMaster = run.includeMaster,
        .timelineRecall = run.timelineRecall,
        .selectionTimeline = run.timelineRecall ? print.selectionTimeline : std::nullopt,
    };
}

} // namespace kavrin
