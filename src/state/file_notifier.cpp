#include "state/file_notifier.h"

#include "state/store_setters.h"

namespace kavrin {

namespace {

void removeWithPath(std::vector<InstrumentFile> &files, const QString &path) {
    std::erase_if(files, [&](const InstrumentFile &file) { return fileDisplayPath(file) == path; });
}

} // namespace

void FileNotifier::addFiles(const std::vector<InstrumentFile> &list) {
    files.insert(files.end(), list.begin(), list.end());
    notifyListeners();
    if (!list.empty() && onFilesAdded) {
        // A copy: the callback may assign a new one while it runs.
        const auto callback = onFilesAdded;
        callback();
    }
}

void FileNotifier::setFiles(std::vector<InstrumentFile> list) {
    setAndNotify(*this, files, std::move(list));
}

void FileNotifier::removeFile(const InstrumentFile &file) {
    removeWithPath(files, fileDisplayPath(file));
    notifyListeners();
}

void FileNotifier::removeFilesByPath(const QStringList &paths) {
    for (const QString &path : paths) {
        removeWithPath(files, path);
    }
    notifyListeners();
}

void FileNotifier::clearFiles() {
    setAndNotify(*this, files, std::vector<InstrumentFile>{});
}

void FileNotifier::resetFiles() {
    // The list is a value here, so emptying it in place and replacing it are the same.
    clearFiles();
}

} // namespace kavrin
