/*
 * Gives the state tests a scoped notification counter and short ways to build Instrument tracks
 * and read back their names. A NotifyCount listens from construction to destruction, so it must be
 * declared after the notifier it refers to and end before it.
 */
#pragma once

#include "models/change_notifier.h"
#include "models/import/instrument.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace kavrin::test {

// Counts the notifications of one notifier while it lives.
class NotifyCount {
public:
    explicit NotifyCount(ChangeNotifier &source) : source_(source) {
        id_ = source_.addListener([this] { ++count_; });
    }
    ~NotifyCount() { source_.removeListener(id_); }
    // The listener captures this object's address. A copy would count nothing itself and would
    // remove the same listener id a second time.
    NotifyCount(const NotifyCount &) = delete;
    NotifyCount &operator=(const NotifyCount &) = delete;

    int count() const { return count_; }
    // The count so far, starting again from 0.
    int take() { return std::exchange(count_, 0); }

private:
    ChangeNotifier &source_;
    ChangeNotifier::ListenerId id_ = 0;
    int count_ = 0;
};

struct TrackRow {
    QString name;
    QString type;
    std::optional<QString> instrumentType = std::nullopt;
    // When left empty, makeTrack derives the path from the name: "Kick" becomes "/audio/Kick.wav".
    QString path = {};
};

inline std::shared_ptr<Instrument> makeTrack(const TrackRow &row) {
    const QString path =
        row.path.isEmpty() ? QStringLiteral("/audio/") + row.name + QStringLiteral(".wav") : row.path;
    auto track = Instrument::create({
        .color = 0xFF000000,
        .file = ExtendedFile::fromPath(path),
        .name = row.name,
        .oldName = row.name,
        .type = row.type,
    });
    track->instrumentType = row.instrumentType;
    return track;
}

inline std::vector<std::shared_ptr<Instrument>> makeTracks(const std::vector<TrackRow> &rows) {
    std::vector<std::shared_ptr<Instrument>> tracks;
    for (const TrackRow &row : rows) {
        tracks.push_back(makeTrack(row));
    }
    return tracks;
}

// Keeps the order of the tracks, so a comparison also checks sorting.
inline QStringList namesOf(const std::vector<std::shared_ptr<Instrument>> &tracks) {
    QStringList names;
    for (const auto &track : tracks) {
        names << track->name;
    }
    return names;
}

} // namespace kavrin::test
