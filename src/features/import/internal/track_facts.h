#pragma once

#include "models/daw.h"

#include <QString>

namespace kavrin {

class Instrument;

// The line under an imported card: the file as it was dropped.
struct ImportedTrackFacts {
    // "Mono", "Stereo" or the converter's label ("Fake Stereo", "Hard Panned L", "Hard Panned R").
    QString channels;
    // "48.0 kHz"; "Empty audio file" for a silent file; empty without a rate.
    QString rate;
    // The rate differs from the open Pro Tools session's: shown in the error colour.
    bool rateMismatch = false;
    // "24 bit"; empty for a silent file.
    QString depth;
};

// What the imported card's facts line compares against.
struct SessionFormat {
    // UtilityStates.currentDaw.
    Daw currentDaw = Daw::protools;
    // The open session's rate in Hz; 0 while no session is known.
    int sampleRateHz = 0;
};

// The facts line shows only once the file is classified and its information came.
bool showsFactsLine(const Instrument &track);

ImportedTrackFacts importedTrackFacts(const Instrument &track, const SessionFormat &session);

} // namespace kavrin
