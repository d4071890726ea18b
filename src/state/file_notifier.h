#pragma once

#include "models/change_notifier.h"
#include "models/import/extended_file.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace kavrin {

// The audio files dropped or picked for import, in arrival order.
class FileNotifier : public ChangeNotifier {
public:
    std::vector<InstrumentFile> files;
    // Called once after files were really added; the track list assigns it to classify them.
    std::function<void()> onFilesAdded;

    void addFiles(const std::vector<InstrumentFile> &list);
    void setFiles(std::vector<InstrumentFile> list);
    // Removes every file with the same display path.
    void removeFile(const InstrumentFile &file);
    // One notification for the whole batch.
    void removeFilesByPath(const QStringList &paths);
    void clearFiles();
    void resetFiles();
};

} // namespace kavrin
