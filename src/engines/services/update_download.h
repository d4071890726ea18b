#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace kavrin {

// How a download ended.
enum class DownloadStatus { complete, notFound, failed, canceled, tooLarge };

QString downloadStatusText(DownloadStatus status);

struct DownloadRequest {
    QUrl url;
    QString target;          // the file written; a new download replaces it
    qint64 maxBytes = 0;     // larger answers are refused
    int retries = 5;         // attempts after the first; each resumes where the last one stopped
    std::chrono::milliseconds attemptLimit{std::chrono::minutes(30)};
};

// Whether updates may come from `url`: https, or plain http on loopback (the stand-in).
bool isUpdateSource(const QUrl &url);

// Downloads into `request.target`, streaming to disk. A broken transfer is resumed with a Range
// request (kept when the server answers 206 from that byte, started over on 200). Redirects are
// followed only to https. Logs each status change ("Status: …") and the progress every 10 %.
QCoro::Task<DownloadStatus> downloadFile(QNetworkAccessManager &network, Clock &clock, DownloadRequest request);

} // namespace kavrin
