#pragma once

#include "base/config/endpoints.h"

#include <QString>

namespace kavrin {

// Request paths (with their queries) of the local server's read endpoints. Every query value is
// percent-encoded, so a file name, a repetition phrase or an instrument name holding "&", "#", "+"
// or "=" reaches the server intact and can't add or cut off parameters.
QString instrumentRequestPath(const QString &filePath, const QString &repetition);
QString instrumentRefreshRequestPath(const QString &filePath, const QString &instrumentName);
QString waveRequestPath(const QString &filePath, int numPoints);

// The AppleScript statement (one line) by which a script calls the local server at `path` with
// `curl -s`: a GET, or with `jsonBody` (an AppleScript text expression) a POST of that JSON. curl
// reads the token of the server's run from the file the server wrote beside the user's secret
// (`-H @file`), so neither is ever on a command line and the secret never on the wire.
QString localServerCurlStatement(const CompanionAddress &localServer, const QString &path,
                                 const QString &jsonBody = {});
// The statement that has the local server click at (x, y), two integer expressions of the script.
QString clickAtStatement(const CompanionAddress &localServer, const QString &x, const QString &y);

} // namespace kavrin
