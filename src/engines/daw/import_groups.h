#pragma once

#include "models/import/instrument.h"
#include "models/import/instrument_class.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavrin {

using ImportTracks = std::vector<std::shared_ptr<Instrument>>;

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
// in store order.
ImportTracks importTracksOfClass(const ImportTracks &tracks, const QString &className);

// `tracks` split by `keyOf(const Instrument &)`, the groups in the order their keys first occur.
template <typename KeyOf>
std::vector<ImportTracks> groupedInOrder(const ImportTracks &tracks, KeyOf keyOf) {
    using Key = decltype(keyOf(*tracks.front()));
    std::vector<Key> keys;
    std::vector<ImportTracks> groups;
    for (const auto &track : tracks) {
        Key key = keyOf(*track);
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(std::move(key));
            groups.push_back({track});
        } else {
            groups[static_cast<std::size_t>(found - keys.begin())].push_back(track);
        }
    }
    return groups;
}

} // namespace kavrin
