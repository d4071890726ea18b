#pragma once

#include <QCoroTask>
#include <QPixmap>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace kavrin {

// Downloads an image that a remote service names. Only http and https are fetched, redirects never
// lead from https down to http, and a body past `limit` bytes is aborted. Fails with "<what> could
// not be loaded: <reason>" or "<what> is too large or no image".
QCoro::Task<QPixmap> downloadImage(QNetworkAccessManager &network, QUrl url, qint64 limit, QString what);

} // namespace kavrin
