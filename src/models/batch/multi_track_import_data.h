#pragma once

#include "models/import/import_job.h"
#include "models/import/instrument.h"
#include "models/json_read.h"

#include <QString>

#include <memory>
#include <vector>

namespace kavrin {

// The import data of one queued session.
struct MultiTrackImportData {
    QString path;     // the session's path
    QString fileName; // the session's name as the queue uses it
    QString name;     // the session's name
    bool stripSilence = false;
    bool routing = false;
    // Move imported tracks into routing folders.
    bool moveTracks = false;
    // Copies of the tracks to import.
    std::vector<std::shared_ptr<Instrument>> tracks;

    // Whether an import of `other` would do what an import of this does: the same session, the
    // same choices, and track for track the same file, name, class, colour and route. What only
    // a view shows (an opened card, playback, selection, waveform) doesn't count.
    bool isSameWork(const MultiTrackImportData &other) const;

    // The same data over copies of the tracks (Instrument::copy), so nothing done to either
    // reaches the other.
    MultiTrackImportData copy() const;

    // The job of this session: its tracks as values and its own choices; the app's import settings
    // and classes are the run's to fill in.
    ImportJob importJob() const;

    Json toJson() const;
    // "tracks" is required; each track read back is a new instrument with its own key.
    static MultiTrackImportData fromJson(const Json &map);
};

} // namespace kavrin
