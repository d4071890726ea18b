/*
 * Sorts dropped paths into files and folders, walks the folders and passes each new audio file to
 * the file list. A walker object made for each drop remembers the files it added and the folders
 * it entered, so overlapping paths in one drop are not added twice.
 */
#include "features/home/audio_drop.h"

#include "core/models/import/extended_file.h"
#include "state/file_notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

class AudioDrop {
public:
    explicit AudioDrop(FileNotifier &files) : files_(files) {}

    void addPath(const QString &path) {
        const QFileInfo info(path);
        if (info.isDir()) {
            scanDirectory(path);
        } else {
            addIfAudio(path);
        }
    }

    int added() const { return added_; }

private:
    bool isDuplicateFile(const QString &path) const {
        // An exact text comparison with the display path, so two spellings of one file count as
        // different.
        return std::any_of(files_.files.begin(), files_.files.end(),
                           [&](const InstrumentFile &file) { return fileDisplayPath(file) == path; });
    }

    void addIfAudio(const QString &path) {
        // The scan of the whole list comes last, after the cheaper extension and set checks have
        // ruled out what they can.
        if (!isAudioFile(path) || addedNow_.contains(path) || isDuplicateFile(path)) {
            return;
        }
        addedNow_.insert(path);
        ++added_;
        files_.addFiles({ExtendedFile::fromPath(path)});
    }

    void scanDirectory(const QString &folder) {
        // Links can lead back up the tree; the real path tells a folder already walked.
        const QString real = QFileInfo(folder).canonicalFilePath();
        // The real path is empty when the folder no longer exists.
        if (real.isEmpty() || walked_.contains(real)) {
            return;
        }
        // Recorded before the walk goes deeper: with a link in /a/b back to /a, the second visit
        // finds /a here and stops instead of recursing without end.
        walked_.insert(real);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir()) {
                scanDirectory(entry.filePath());
            } else {
                addIfAudio(entry.filePath());
            }
        }
    }

    FileNotifier &files_;
    // Holds paths as they were spelled, whereas walked_ holds real paths.
    QSet<QString> addedNow_;
    QSet<QString> walked_;
    int added_ = 0;
};

} // namespace

const QStringList &audioFileExtensions() {
    static const QStringList extensions{u"wav"_s, u"aif"_s, u"aiff"_s, u"mp3"_s};
    return extensions;
}

bool isAudioFile(const QString &path) {
    const QString lower = path.toLower();
    // The dot is part of the match: "Take.WAV" passes, "mywav" does not.
    return std::any_of(audioFileExtensions().begin(), audioFileExtensions().end(),
                       [&](const QString &extension) { return lower.endsWith(u'.' + extension); });
}

int addDroppedFiles(const QStringList &paths, FileNotifier &files) {
    AudioDrop drop(files);
    for (const QString &path : paths) {
        drop.addPath(path);
    }
    return drop.added();
}

} // namespace kavrin
