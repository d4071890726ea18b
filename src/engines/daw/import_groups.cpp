/*
 * Answers questions about the files of an import and picks the tracks to send for a class.
 * importTracksOfClass gives places in the job's track list rather than copies, and these can then
 * be split into groups by a key.
 */
#include "engines/daw/import_groups.h"

namespace kavrin {

using namespace Qt::StringLiterals;

QStringList importClassNames(const std::vector<InstrumentClass> &classes) {
    QStringList names;
    for (const InstrumentClass &instrumentClass : classes) {
        names << instrumentClass.getName();
    }
    if (!names.contains(u"others"_s)) {
        names << u"others"_s;
    }
    return names;
}

bool isSilentFile(const Instrument &track) { return track.info.isSilence(); }

int fileChannelCount(const Instrument &track) { return track.info.channelCount(); }

bool isMonoFile(const Instrument &track) { return fileChannelCount(track) == 1; }

QString multichannelLabel(const Instrument &track) {
    const int count = fileChannelCount(track);
    return count > 2 ? QString::number(count) + u" ch"_s : QString();
}

// The places are indexes into `tracks`, so they hold only while that list is neither reordered nor
// shortened. An unknown class gives an empty result.
TrackPlaces importTracksOfClass(const std::vector<ImportJobTrack> &tracks, const QString &className) {
    TrackPlaces found;
    for (std::size_t place = 0; place < tracks.size(); ++place) {
        if (tracks[place].type.compare(className, Qt::CaseInsensitive) == 0 && !tracks[place].silent) {
            found.push_back(place);
        }
    }
    return found;
}

} // namespace kavrin
