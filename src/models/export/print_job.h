#pragma once

#include "models/export/audio_format_settings.h"
#include "models/export/export_enums.h"
#include "models/export/location_model.h"
#include "models/export/track_model.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavrin {

class ExportDataModel;
class PrintModel;

// One audio format a print is bounced in, with the suffix that tells its files from the other
// formats' (empty for a plain first format).
struct PrintFormat {
    AudioFormatSettings settings;
    QString suffix;
};

// Everything a DAW needs to bounce one print, copied out of the run's settings and the print:
// the bounce engines read nothing else and write nowhere but their PrintResult.
struct PrintJob {
    QString name;
    // The print's tracks in order; only the selected ones are bounced.
    std::vector<TrackModel> tracks;
    // Solo the selected tracks; false mutes them, so the rest of the mix is bounced.
    bool solo = true;
    // One file per selected track instead of one for the print.
    bool individual = false;
    Channel channel = Channel::stereo;
    // In order; none when there is nothing to bounce (a print that isn't selected).
    std::vector<PrintFormat> formats;

    // The run's settings.
    QString baseFileName;
    Method method = Method::auto_;
    std::optional<LocationModel> location;
    // The output or bus Pro Tools prints from; none or one of another type bounces nothing.
    std::optional<RouteOutput> mixSource;
    // Logic Pro bounces in its Mixer; otherwise it exports the selection.
    bool includeMaster = true;
    // Pro Tools' timeline is put back after the print.
    bool timelineRecall = true;
    // The print's saved timeline selection, applied before each bounce; none without recall.
    std::optional<Json> selectionTimeline;

    // The job of `print` under the run's settings.
    static PrintJob of(const ExportDataModel &run, const PrintModel &print);
};

// How a bounce ended: the files it wrote (a Pro Tools file once it was asked for, so a failed one
// names where it was meant to be), and the failure's text for the user. A bounce stopped at a
// check point has no failure and the files written until then.
struct PrintResult {
    std::vector<QString> paths;
    std::optional<QString> failure;

    friend bool operator==(const PrintResult &, const PrintResult &) = default;
};

// The run's formats in order: its extra formats, each after the first (or every one, with the
// suffix switch on) with its rate and depth as suffix; without extra formats, its own, once.
std::vector<PrintFormat> printFormatsOf(const ExportDataModel &run);

} // namespace kavrin
