#pragma once

#include <QFile>
#include <QString>

#include <optional>

namespace kavrin {

// Opens `path` for reading into `file`, refusing whatever is not a regular file (a folder, a
// FIFO, a device) before a read could wait on it for good. Gives the reason when refused.
std::optional<QString> openRegularFile(QFile &file, const QString &path);

} // namespace kavrin
