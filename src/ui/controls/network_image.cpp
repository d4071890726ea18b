/*
 * Fetches one picture over the network as a coroutine and hands it back as a pixmap. The address
 * is checked first, then the request starts with a time limit, an owner watch and a size watch,
 * and each of these ends it by aborting the reply. After the wait the reasons are told apart in
 * order: owner gone, time up, network error, unusable bytes.
 */
#include "ui/controls/network_image.h"

#include "base/async/errors.h"
#include "engines/services/bounded_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<QPixmap> downloadImage(QNetworkAccessManager &network, Clock &clock, QUrl url, qint64 limit,
                                   QString what, CancellationToken owner) {
    owner.throwIfCancellationRequested("The download's owner went.");
    // A file: or qrc: address from a service must never read this machine's files.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s)) {
        throw Failure(what + u" could not be loaded: not a web address"_s);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    const OwnedReply reply(network.get(request));
    QNetworkReply *raw = reply.get();
    const auto timedOut = abortReplyAfter(clock, kImageWaitLimit, *raw, {}, owner);
    const CancellationRegistration ownerGone = abortReplyWhenGone(*raw, owner);
    // An unknown total arrives as -1 and passes, so the received count still guards. The abort is
    // queued because it would otherwise finish the reply inside its own progress signal.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    co_await replyFinished(raw);
    owner.throwIfCancellationRequested("The download's owner went.");
    // Asked before the reply's error, since an aborted reply reports one too and would hide the
    // time limit.
    if (*timedOut) {
        throw Failure(what + u" could not be loaded: no answer within %1 s"_s.arg(
                                 std::chrono::duration_cast<std::chrono::seconds>(kImageWaitLimit).count()));
    }
    if (raw->error() != QNetworkReply::NoError) {
        throw Failure(what + u" could not be loaded: "_s + raw->errorString());
    }
    const QByteArray bytes = raw->readAll();
    QPixmap image;
    // Measured again here, as the reply may finish before a queued abort runs.
    if (bytes.size() > limit || !image.loadFromData(bytes)) {
        throw Failure(what + u" is too large or no image"_s);
    }
    co_return image;
}

} // namespace kavrin
