#pragma once

#include <QString>

namespace kavrin {

// Request paths (with their queries) of the local server's read endpoints. Every query value is
// percent-encoded, so a file name, a repetition phrase or an instrument name holding "&", "#", "+"
// or "=" reaches the server intact and can't add or cut off parameters.
QString instrumentRequestPath(const QString &filePath, const QString &repetition);
QString instrumentRefreshRequestPath(const QString &filePath, const QString &instrumentName);
QString waveRequestPath(const QString &filePath, int numPoints);

} // namespace kavrin
