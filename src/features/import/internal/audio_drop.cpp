#include "features/import/internal/audio_drop.h"

#include "models/import/extended_file.h"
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
    AudioDrop(FileNotifier &files, const KnownImportFiles &known) : files_(files), known_(known) {}

    void addPath(const QString &path) {
        const QFileInfo info(path);
        if (info.isDir()) {
            scanDirectory(path);
        } else {
            addIfAudio(info);
        }
    }

    DropResult result() && { return std::move(result_); }

private:
    // Against a set of the list's paths, so a drop of hundreds of files onto a long list stays
    // linear. The set is made again whenever the list is not as the drop's own adds left it (a
    // listener of an add may change it).
    bool isDuplicateFile(const QString &path) {
        if (files_.files.size() != knownSize_) {
            listed_.clear();
            for (const InstrumentFile &file : files_.files) {
                listed_.insert(fileDisplayPath(file));
            }
            knownSize_ = files_.files.size();
        }
        return listed_.contains(path);
    }

    void addIfAudio(const QFileInfo &info) {
        const QString path = info.filePath();
        if (!isAudioFile(path)) {
            result_.leftOut.push_back({info.fileName(), u"not audio"_s});
            return;
        }
        if (addedNow_.contains(path) || known_.contains(path) || isDuplicateFile(path)) {
            return;
        }
        if (!info.isReadable()) {
            result_.leftOut.push_back({info.fileName(), u"unreadable"_s});
            return;
        }
        addedNow_.insert(path);
        ++result_.added;
        if (files_.files.size() == knownSize_) {
            listed_.insert(path);
            ++knownSize_;
        }
        files_.addFiles({ExtendedFile::fromPath(path)});
    }

    void scanDirectory(const QString &folder) {
        // Links can lead back up the tree; the real path tells a folder already walked.
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || walked_.contains(real)) {
            return;
        }
        walked_.insert(real);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir()) {
                scanDirectory(entry.filePath());
            } else if (!entry.isHidden()) {
                addIfAudio(entry);
            }
        }
    }

    FileNotifier &files_;
    const KnownImportFiles &known_;
    QSet<QString> addedNow_;
    QSet<QString> listed_;
    // The list's size when listed_ was last in step with it; never a real size at first.
    std::size_t knownSize_ = std::size_t(-1);
    QSet<QString> walked_;
    DropResult result_;
};

constexpr int kNamedLeftOut = 3;

} // namespace

const QStringList &audioFileExtensions() {
    static const QStringList extensions{u"wav"_s, u"aif"_s, u"aiff"_s, u"mp3"_s};
    return extensions;
}

bool isAudioFile(const QString &path) {
    // Compared in place: a drop asks this of every file it holds.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0) {
        return false;
    }
    const QStringView extension = QStringView(path).sliced(dot + 1);
    return std::any_of(audioFileExtensions().begin(), audioFileExtensions().end(), [&](const QString &known) {
        return extension.compare(known, Qt::CaseInsensitive) == 0;
    });
}

DropResult addDroppedFiles(const QStringList &paths, FileNotifier &files, const KnownImportFiles &known) {
    AudioDrop drop(files, known);
    for (const QString &path : paths) {
        drop.addPath(path);
    }
    return std::move(drop).result();
}

QString leftOutText(const std::vector<LeftOutFile> &leftOut) {
    if (leftOut.empty()) {
        return {};
    }
    QStringList named;
    for (std::size_t i = 0; i < leftOut.size() && i < std::size_t(kNamedLeftOut); ++i) {
        named << leftOut[i].name + u" ("_s + leftOut[i].reason + u')';
    }
    QString text = u"Left out of the import: "_s + named.join(u", "_s);
    if (leftOut.size() > std::size_t(kNamedLeftOut)) {
        text += u" and "_s + QString::number(leftOut.size() - std::size_t(kNamedLeftOut)) + u" more"_s;
    }
    return text;
}

} // namespace kavrin
