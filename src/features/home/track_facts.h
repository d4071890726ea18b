#pragma once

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
    // "Pro Tools" or "Logic Pro" (UtilityStates.currentDaw).
    QString currentDaw;
    // The open session's rate in Hz; 0 while no session is known.
    int sampleRateHz = 0;
    double sampleRateKHz = 0;
    // "24"; empty while unknown.
    QString bitDepth;
    // Pro Tools' "Import audio" setting is "Copy & Convert".
    bool copyAndConvert = false;
};

// The facts line shows only once the file is classified and its information came.
bool showsFactsLine(const Instrument &track);

ImportedTrackFacts importedTrackFacts(const Instrument &track, const SessionFormat &session);

// The line under a processed card: the track as the session will have it.
struct ProcessedTrackInfo {
    // "Mono" or "Stereo": a converted file becomes mono.
    QString channels;
    QString rate;
    // Under Logic Pro only the rate is shown: no dash and no depth.
    bool showsDepth = false;
    QString depth;
    // Copy & Convert without a session value to convert to: the file's own value, in amber while
    // the track is not selected.
    bool rateFallback = false;
    bool depthFallback = false;
};

ProcessedTrackInfo processedTrackInfo(const Instrument &track, const SessionFormat &session);

} // namespace kavrin
