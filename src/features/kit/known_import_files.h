#pragma once

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace kavrin {

class FileNotifier;
class Instrument;

// The one rule by which the import list knows a file, whichever way it comes in (a drop, the open
// dialog, "Import more tracks", a queued session's recall): by its path, and a converted track
// also by its stereo source, since the mono copy stands in the list in the source's place. So a
// source never becomes a second track.
class KnownImportFiles {
public:
    KnownImportFiles() = default;
    // What the list holds now: its files and its tracks.
    KnownImportFiles(const FileNotifier &files, const std::vector<std::shared_ptr<Instrument>> &tracks);

    bool contains(const QString &path) const { return paths_.contains(path); }
    // Whether the path is the stereo source of a converted track: the one test of the open
    // dialog, which otherwise lets a file be chosen again.
    bool isConvertedSource(const QString &path) const { return sources_.contains(path); }
    // Takes the file in unless the list knows it; whether it was taken.
    bool admit(const QString &path);
    // Takes the track in unless the list knows its file or its stereo source; whether it was taken.
    bool admit(const Instrument &track);

private:
    void add(const Instrument &track);

    QSet<QString> paths_;
    QSet<QString> sources_;
};

} // namespace kavrin
