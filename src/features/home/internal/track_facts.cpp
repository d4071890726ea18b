/*
 * Turns an Instrument and the open session's format into the short texts of an imported card's
 * facts line. infoNumber reads one figure out of the track's JSON information, and the two file
 * helpers add the unit or give an empty string when the figure is absent. importedTrackFacts picks
 * the channel label first, then stops early for a silent track, and otherwise fills in rate,
 * mismatch flag and depth.
 */
#include "features/home/internal/track_facts.h"

#include "base/utils/sample_rate_text.h"
#include "engines/daw/import_groups.h"
#include "features/home/internal/track_row.h"
#include "models/import/instrument.h"

#include <cmath>
#include <optional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr char kLogicPro[] = "Logic Pro";

// The local server writes numbers; a value that came through JSON as text still counts.
std::optional<double> infoNumber(const Json &info, const char *key) {
    const Json *value = json::find(info, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        bool ok = false;
        const double read = QString::fromStdString(value->get<std::string>()).toDouble(&ok);
        // Text that does not parse as a whole number or decimal counts as absent, not as zero.
        return ok ? std::optional(read) : std::nullopt;
    }
    return std::nullopt;
}

QString fileRateText(const Instrument &track) {
    const auto rate = infoNumber(track.info, "sample_rate");
    // The stored rate is in Hz and the text in kHz, so 48000 is passed on as 48.0.
    return rate ? sampleRateText(*rate / 1000.0) + u" kHz"_s : QString();
}

QString fileDepthText(const Instrument &track) {
    const Json *depth = json::find(track.info, "bit_depth");
    return depth != nullptr ? json::textForm(depth) + u" bit"_s : QString();
}

} // namespace

bool showsFactsLine(const Instrument &track) {
    return track.processed && track.info.is_object() && !track.info.empty();
}

ImportedTrackFacts importedTrackFacts(const Instrument &track, const SessionFormat &session) {
    ImportedTrackFacts facts;
    // The order decides the label: mono wins over a multichannel label, and getF2m is asked only
    // when neither applies.
    if (isMonoFile(track)) {
        facts.channels = u"Mono"_s;
    } else if (const QString many = multichannelLabel(track); !many.isEmpty()) {
        facts.channels = many;
    } else {
        const QString converted = track.getF2m();
        facts.channels = converted == u"none"_s ? u"Stereo"_s : converted;
    }
    if (isSilentTrack(track)) {
        // The rate field carries the message; depth stays empty and rateMismatch false because of
        // the early return.
        facts.rate = u"Empty audio file"_s;
        return facts;
    }
    facts.rate = fileRateText(track);
    // Compared in Hz: the kHz texts of 44.1 and 44.1 kHz sessions with odd rates would hide a
    // difference. No open session (rate 0) is nothing to differ from.
    if (const auto rate = infoNumber(track.info, "sample_rate");
        rate && session.currentDaw != QLatin1String(kLogicPro) && session.sampleRateHz > 0) {
        // Rounded to whole Hz first, so 44100.2 still matches a session at 44100.
        facts.rateMismatch = std::llround(*rate) != session.sampleRateHz;
    }
    facts.depth = fileDepthText(track);
    return facts;
}

} // namespace kavrin
