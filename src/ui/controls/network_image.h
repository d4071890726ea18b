#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace kavrin {

// How long a download may take, on the injected clock.
inline constexpr std::chrono::milliseconds kImageWaitLimit = std::chrono::seconds(15);

// Downloads an image that a remote service names. Only http and https are fetched, redirects never
// lead from https down to http, and a body past `limit` bytes is aborted, as is a download still
// running after kImageWaitLimit on `clock`. Fails with "<what> could not be loaded: <reason>" or
// "<what> is too large or no image". The download and its limit belong to `owner`: once it goes
// the download ends with CancelledError and the clock is not touched again, so the clock need only
// outlive the owner.
QCoro::Task<QPixmap> downloadImage(QNetworkAccessManager &network, Clock &clock, QUrl url, qint64 limit,
                                   QString what, CancellationToken owner = {});

} // namespace kavrin
