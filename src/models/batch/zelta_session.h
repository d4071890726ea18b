#pragma once

#include "models/batch/multi_track_import_data.h"
#include "models/daw.h"
#include "models/export/export_data_model.h"
#include "models/route_output.h"
#include "models/step_outcome.h"

#include <QString>

#include <memory>
#include <vector>

namespace kavrin {

// A session queued for a batch print. The entry makes its own deep copy of the data it is given
// (ExportDataModel::fromJson(toJson())), so no later edit of the open session reaches it, whoever
// built it. The JSON form leaves out the timeline recall, which the queuing code has set on what
// it hands in, so the copy takes it over.
struct ZeltaSessionExport {
    struct Args {
        Daw daw = Daw::protools;
        std::shared_ptr<ExportDataModel> data;
        QString sessionName;
        QString sessionPath;
    };

    explicit ZeltaSessionExport(Args args)
        : sessionName(std::move(args.sessionName)), sessionPath(std::move(args.sessionPath)), daw(args.daw),
          data(args.data ? ExportDataModel::fromJson(args.data->toJson()) : nullptr) {
        if (data) {
            data->timelineRecall = args.data->timelineRecall;
        }
    }

    QString sessionName;
    // Identifies the entry in its queue.
    QString sessionPath;
    Daw daw = Daw::protools;
    std::shared_ptr<ExportDataModel> data;
    // Starts empty; the queuing code puts in the outputs and buses read from the DAW.
    std::vector<RouteOutput> routeOutputs;
};

// A session queued for a batch import; like ZeltaSessionExport with import data. The copy of the
// tracks (MultiTrackImportData::copy) gives each its own key, selection, name editor and route, so
// renaming, re-classing or selecting in the list never reaches a queued entry. The job is what the
// import hands the DAW, taken from that copy; the recall and the cards read the data.
struct ZeltaSessionImport {
    struct Args {
        Daw daw = Daw::protools;
        MultiTrackImportData data;
        QString sessionName;
        QString sessionPath;
    };

    explicit ZeltaSessionImport(Args args)
        : sessionName(std::move(args.sessionName)), sessionPath(std::move(args.sessionPath)), daw(args.daw),
          data(args.data.copy()), job(data.importJob()) {}

    // How the queued import went, kept with the queue so every run honours it: a finished session
    // is never imported again and a failed one keeps its reason until the queue is cleared.
    enum class Outcome { pending, done, failed };

    QString sessionName;
    QString sessionPath;
    Daw daw = Daw::protools;
    MultiTrackImportData data;
    ImportJob job;
    std::vector<RouteOutput> routeOutputs;
    Outcome outcome = Outcome::pending;
    QString failure; // the reason of a failed import
    // What each step of a finished or failed import came to, as its card shows it.
    ImportStepOutcomes steps;
};

} // namespace kavrin
