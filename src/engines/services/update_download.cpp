/*
 * Streams an update archive to a file, resuming across several attempts within one call. The
 * coroutine starts a request; signal handlers then judge redirects and headers, write the body and
 * record the outcome in an AttemptState, which the coroutine reads once the reply has finished.
 * The size of the file on disk carries progress from one attempt to the next. An outcome that a
 * retry can't help ends the call at once, and once a request has been made, an ending other than
 * complete removes the file.
 */
#include "engines/services/update_download.h"

#include "base/utils/log.h"
#include "engines/services/bounded_reply.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxRedirects = 5;

bool isLoopback(const QString &host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The part file, opened without following a link and readable only by the user.
std::unique_ptr<QFile> openTarget(const QString &path, bool append) {
    // O_NOFOLLOW makes the open fail when the last path part is a link. Appending keeps the bytes
    // already there, otherwise O_TRUNC empties the file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle hands the descriptor to the QFile. If this open fails, the descriptor is
    // still ours and is closed by hand.
    if (!file->open(fd, QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::OpenModeFlag(0)),
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

qint64 fileSize(const QString &path) {
    const QFileInfo info(path);
    // A link or a missing file counts as 0 bytes, so the next attempt asks for the whole file.
    return info.exists() && !info.isSymLink() ? info.size() : 0;
}

// The first byte of a 206 answer and the whole length, from "bytes a-b/total".
std::optional<std::pair<qint64, qint64>> contentRange(const QByteArray &header) {
    static const QRegularExpression pattern(u"^bytes (\\d+)-(\\d+)/(\\d+)$"_s);
    const auto match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair{match.captured(1).toLongLong(), match.captured(3).toLongLong()};
}

enum class Attempt { complete, retry, final };

// What one attempt's signal handlers and the waiting coroutine share by reference. It is made
// afresh for each attempt, so flags and totals don't carry over.
struct AttemptState {
    std::unique_ptr<QFile> file;
    qint64 written = 0;   // bytes in the file
    qint64 total = -1;    // the whole length, when the server says it
    int lastTenth = -1;
    bool headersSeen = false;
    bool stopped = false;     // an abort is on its way; nothing more is taken
    bool startOver = false;   // the server answered a range we did not ask for
    std::optional<DownloadStatus> finalStatus; // set when no retry may help
};

// Queued, so the waiting coroutine never resumes inside one of the reply's own signals.
void stopReply(QNetworkReply *reply, AttemptState &state, std::optional<DownloadStatus> status) {
    // The first reason wins: a later call can't replace the recorded status.
    if (state.stopped) {
        return;
    }
    state.stopped = true;
    state.finalStatus = status;
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace

QString downloadStatusText(DownloadStatus status) {
    switch (status) {
    case DownloadStatus::complete: return u"complete"_s;
    case DownloadStatus::notFound: return u"notFound"_s;
    case DownloadStatus::failed: return u"failed"_s;
    case DownloadStatus::canceled: return u"canceled"_s;
    case DownloadStatus::tooLarge: return u"tooLarge"_s;
    }
    return u"failed"_s;
}

bool isUpdateSource(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && isLoopback(url.host()));
}

QCoro::Task<DownloadStatus> downloadFile(QNetworkAccessManager &network, Clock &clock, DownloadRequest request) {
    const QString name = QFileInfo(request.target).fileName();
    if (!isUpdateSource(request.url)) {
        logDebug(u"Not downloading %1 from %2: only https addresses are taken"_s.arg(
            name, request.url.toString(QUrl::RemoveUserInfo)), LogLevel::error);
        co_return DownloadStatus::failed;
    }
    // A file left by an earlier call is dropped, so resuming happens just between the attempts
    // below.
    QFile::remove(request.target);
    logDebug(u"Status: enqueued"_s);
    // With retries = 5 the loop makes up to six attempts.
    for (int attempt = 0; attempt <= request.retries; ++attempt) {
        // The bytes on disk are the resume point: 4096 of them ask for "bytes=4096-".
        const qint64 have = fileSize(request.target);
        AttemptState state;
        state.written = have;
        QNetworkRequest call(request.url);
        // Under this policy the reply waits at a redirect until redirectAllowed is emitted, which
        // lets the handler below check the target first.
        call.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        call.setMaximumRedirectsAllowed(kMaxRedirects);
        if (have > 0) {
            call.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
        }
        logDebug(attempt == 0 ? u"Status: running"_s : u"Status: running (resuming at byte %1)"_s.arg(have));
        const OwnedReply reply(network.get(call));
        QNetworkReply *r = reply.get();
        QObject::connect(r, &QNetworkReply::redirected, r, [r, &state](const QUrl &to) {
            if (to.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0) {
                emit r->redirectAllowed();
                return;
            }
            logDebug(u"Refused a redirect to "_s + to.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), LogLevel::error);
            stopReply(r, state, DownloadStatus::failed);
        });
        // Decides once, from the first real status, whether and how the body is written; true
        // means bytes may be taken. It runs at readyRead and again after the reply finishes, and
        // headersSeen keeps a later call from reopening the file.
        const auto takeHeaders = [r, &state, &request, have] {
            if (state.stopped) {
                return false;
            }
            if (state.headersSeen) {
                return true;
            }
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 0 || (status >= 300 && status < 400)) {
                return false; // not yet, or a redirect on its way
            }
            state.headersSeen = true;
            if (status == 404 || status == 410) {
                stopReply(r, state, DownloadStatus::notFound);
                return false;
            }
            // 503 leaves no final status and is retried, while 403 ends the download as failed.
            if (status != 200 && status != 206) {
                // A server error may pass; a refusal will not.
                stopReply(r, state, status < 500 ? std::optional(DownloadStatus::failed) : std::nullopt);
                return false;
            }
            bool append = false;
            // With 4096 bytes on disk, "bytes 4096-9999/10000" is appended and total becomes
            // 10000. Another first byte would leave a gap or an overlap, so the part is deleted
            // and the next attempt asks from the start.
            if (status == 206) {
                const auto range = contentRange(r->rawHeader("Content-Range"));
                append = range && range->first == have;
                if (range) {
                    state.total = range->second;
                }
                if (!append) {
                    state.startOver = true;
                    stopReply(r, state, std::nullopt);
                    return false;
                }
            } else {
                const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
                state.total = length.isValid() ? length.toLongLong() : -1;
                // A 200 answer carries the whole file, so the count restarts and openTarget()
                // truncates the part.
                state.written = 0;
            }
            // An unknown length is -1 and passes here; the running count in readyRead then
            // enforces the limit.
            if (state.total > request.maxBytes) {
                logDebug(u"%1 is larger than %2 bytes"_s.arg(QFileInfo(request.target).fileName()).arg(request.maxBytes),
                         LogLevel::error);
                stopReply(r, state, DownloadStatus::tooLarge);
                return false;
            }
            state.file = openTarget(request.target, append);
            if (!state.file) {
                logDebug(u"Could not write "_s + request.target, LogLevel::error);
                stopReply(r, state, DownloadStatus::failed);
                return false;
            }
            return true;
        };
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, &state, &request, takeHeaders, name] {
            if (!takeHeaders() || !state.file) {
                return;
            }
            const QByteArray bytes = r->readAll();
            state.written += bytes.size();
            if (state.written > request.maxBytes) {
                stopReply(r, state, DownloadStatus::tooLarge);
                return;
            }
            if (state.file->write(bytes) != bytes.size()) {
                stopReply(r, state, DownloadStatus::failed);
                return;
            }
            if (state.total > 0) {
                // 250 of 1000 bytes gives 2, logged as 20%. A first value of 0 is remembered
                // without a log line.
                const int tenth = int(state.written * 10 / state.total);
                if (tenth > state.lastTenth) {
                    if (state.lastTenth >= 0 || tenth > 0) {
                        logDebug(u"%1: %2%"_s.arg(name).arg(tenth * 10));
                    }
                    state.lastTenth = tenth;
                }
            }
        });
        const auto timedOut = abortReplyAfter(clock, request.attemptLimit, *r);
        co_await replyFinished(r);
        // A reply may finish with bytes unread or without a readyRead, as an empty 404 can, so
        // headers and the rest are handled here too.
        if (takeHeaders() && state.file) {
            const QByteArray rest = r->readAll();
            if (!rest.isEmpty() && state.written + rest.size() <= request.maxBytes) {
                state.file->write(rest);
                state.written += rest.size();
            }
        }
        // Closing flushes the buffer, which the size check below depends on.
        if (state.file) {
            state.file->close();
        }
        if (state.startOver) {
            QFile::remove(request.target);
        }
        if (state.finalStatus) {
            if (*state.finalStatus != DownloadStatus::complete) {
                QFile::remove(request.target);
            }
            logDebug(u"Status: "_s + downloadStatusText(*state.finalStatus));
            co_return *state.finalStatus;
        }
        // A known length must match the size on disk; with an unknown one the reply's own success
        // has to do.
        const bool whole = state.total < 0 || fileSize(request.target) == state.total;
        if (!state.stopped && r->error() == QNetworkReply::NoError && state.file && whole) {
            logDebug(u"Status: complete"_s);
            co_return DownloadStatus::complete;
        }
        // Unless startOver removed it, the part file stays for the next attempt to resume.
        logDebug(u"Status: waitingToRetry (%1)"_s.arg(*timedOut ? u"no answer in time"_s : r->errorString()));
    }
    QFile::remove(request.target);
    logDebug(u"Status: failed"_s);
    co_return DownloadStatus::failed;
}

} // namespace kavrin
