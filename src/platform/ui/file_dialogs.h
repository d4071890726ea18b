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
};

// The native dialog of this platform.
std::unique_ptr<FileDialogs> makeNativeFileDialogs();

} // namespace kavrin
