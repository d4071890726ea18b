#include "features/import/internal/track_facts.h"

#include "base/utils/sample_rate_text.h"
#include "engines/daw/import_groups.h"
#include "features/import/internal/track_row.h"
#include "models/import/instrument.h"

#include <cmath>
#include <optional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// A rate that came through JSON as text still counts.
QString fileRateText(const Instrument &track) {
    const auto &rate = track.info.sampleRate();
    return rate ? sampleRateText(rate->value / 1000.0) + u" kHz"_s : QString();
}

QString fileDepthText(const Instrument &track) {
    const auto &depth = track.info.bitDepth();
    return depth ? *depth + u" bit"_s : QString();
}

} // namespace

bool showsFactsLine(const Instrument &track) {
    return track.processed && !track.info.empty();
}

ImportedTrackFacts importedTrackFacts(const Instrument &track, const SessionFormat &session) {
    ImportedTrackFacts facts;
    if (isMonoFile(track)) {
        facts.channels = u"Mono"_s;
    } else if (const QString many = multichannelLabel(track); !many.isEmpty()) {
        facts.channels = many;
    } else {
        const QString converted = track.getF2m();
        facts.channels = converted == u"none"_s ? u"Stereo"_s : converted;
    }
    if (isSilentTrack(track)) {
        facts.rate = u"Empty audio file"_s;
        return facts;
    }
    facts.rate = fileRateText(track);
    // Compared in Hz: the kHz texts of 44.1 and 44.1 kHz sessions with odd rates would hide a
    // difference. No open session (rate 0) is nothing to differ from.
    if (const auto &rate = track.info.sampleRate();
        rate && session.currentDaw != Daw::logicpro && session.sampleRateHz > 0) {
        facts.rateMismatch = std::llround(rate->value) != session.sampleRateHz;
    }
    facts.depth = fileDepthText(track);
    return facts;
}

} // namespace kavrin
