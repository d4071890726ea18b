#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace kavrin {

// The platform's file-open dialog. Opens over `over`'s window for several files whose extensions
// (without the dot, any case) are listed, and completes with the chosen absolute paths, or none
// when the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QStringList>> openFiles(QWidget *over, QStringList extensions) = 0;
    // The same for one file (a session or project); its absolute path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget *over, QStringList extensions);
    // The save dialog for one file of the first extension, proposing `proposedName` (empty:
    // none); the absolute path chosen, the extension added when the user left it off, or none
    // when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget *over, QString proposedName,
                                                         QStringList extensions) = 0;
    // The folder picker, opened in `startFolder` (empty: wherever the platform starts); the
    // absolute path of the chosen folder, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QWidget *over, QString startFolder) = 0;
};

// The native dialog of this platform.
std::unique_ptr<FileDialogs> makeNativeFileDialogs();

} // namespace kavrin
