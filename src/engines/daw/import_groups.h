#pragma once

#include "models/import/import_job.h"
#include "models/import/instrument.h"
#include "models/import/instrument_class.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace kavrin {

// Places in an import job's track list.
using TrackPlaces = std::vector<std::size_t>;

// Whether the local server found the file silent; such files are never imported, nor routed.
bool isSilentFile(const Instrument &track);

// The number of channels the local server found in the file; 0 when it gave none.
int fileChannelCount(const Instrument &track);

// Whether the local server found the file to have one channel.
bool isMonoFile(const Instrument &track);

// A file of more than two channels labelled by its count ("6 ch"); empty for mono, stereo or an
// unknown count, which keep their own labels.
QString multichannelLabel(const Instrument &track);

// The class names both import engines walk: the classes' display names in list order, with
// "others" at the end unless a class already is it.
QStringList importClassNames(const std::vector<InstrumentClass> &classes);

// The tracks an import sends for one class: the type matched ignoring case, silent files left out,
// in list order.
TrackPlaces importTracksOfClass(const std::vector<ImportJobTrack> &tracks, const QString &className);

// `places` split by `keyOf(const ImportJobTrack &)`, the groups in the order their keys first occur.
template <typename KeyOf>
std::vector<TrackPlaces> groupedInOrder(const std::vector<ImportJobTrack> &tracks, const TrackPlaces &places,
                                        KeyOf keyOf) {
    using Key = decltype(keyOf(tracks.front()));
    std::vector<Key> keys;
    std::vector<TrackPlaces> groups;
    for (const std::size_t place : places) {
        Key key = keyOf(tracks[place]);
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(std::move(key));
            groups.push_back({place});
        } else {
            groups[static_cast<std::size_t>(found - keys.begin())].push_back(place);
        }
    }
    return groups;
}

} // namespace kavrin
