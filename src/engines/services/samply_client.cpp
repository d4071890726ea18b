/*
 * Talks to the Samply service: lists and creates projects, uploads files, and caches the project
 * list per token. The JSON calls share one request builder, which refuses a base address that may
 * not carry the token. An upload takes two steps: a JSON call returns a ticket with a signed
 * address, then the file is streamed there while a detached watcher aborts it if no bytes move.
 * Text from the far end is scrubbed before it is logged or thrown. The cache loads in the
 * background, announces results through its signal, and uses a generation number to drop results
 * that were overtaken.
 */
#include "engines/services/samply_client.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/loopback.h"
#include "engines/services/bounded_reply.h"
#include "engines/services/http_call.h"
#include "engines/services/secret_redaction.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

const QString service = u"Samply"_s;

// An http(s) address with a host and no user part, https or loopback.
bool isSafeAddress(const QUrl &url) {
    // Two callers rely on this: the base address before a token is attached, and the ticket's
    // address before the file goes out.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(url.host()));
}

// Anything the far end says goes through here before it is logged or thrown: a body or an error
// text may echo the token or the signed address.
QString scrub(QString text, const QString &token, const QUrl &signedUrl = {}) {
    // An empty search text would match between all characters and fill the message with markers,
    // hence this check and the one on each form below.
    if (!token.isEmpty()) {
        text.replace(token, QString::fromLatin1(redactedText));
    }
    if (!signedUrl.isEmpty()) {
        // The whole address goes before its query. If the query were replaced first, the whole
        // address would no longer match, and its host and path would stay in the text. Encoded and
        // decoded forms are both tried because either may be echoed.
        for (const QString &form : {signedUrl.toString(QUrl::FullyEncoded), signedUrl.toString(),
                                    signedUrl.query(QUrl::FullyEncoded), signedUrl.query()}) {
            if (!form.isEmpty()) {
                text.replace(form, QString::fromLatin1(redactedText));
            }
        }
    }
    return redactSecrets(text);
}

// The request of a JSON call, or a Failure before anything leaves when the base may not carry
// the token.
QNetworkRequest jsonRequest(const QString &base, const QString &path, const QString &token) {
    // The paths begin with a slash, so one trailing slash of the base is dropped.
    const QString trimmed = base.endsWith(u'/') ? base.chopped(1) : base;
    // Callers build their HttpCall from this result, so the throw comes before sendHttp is
    // reached. The message shows the address without user part, query and fragment, which could
    // hold secrets.
    if (!SamplyClient::isTokenAddress(trimmed)) {
        const QUrl shown(trimmed);
        throw Failure(u"The Samply address %1 is not https; nothing was sent"_s.arg(
            shown.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
    }
    QNetworkRequest request(QUrl(trimmed + path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QByteArray jsonBody(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A file read a block at a time: Qt's upload asks for 16 KiB per call, one system call each on a
// plain QFile; here a 256 KiB read serves sixteen of them.
class BlockReadFile : public QIODevice {
public:
    static constexpr qint64 kBlock = 256 * 1024;

    explicit BlockReadFile(const QString &path) : file_(path) {}

    bool open(OpenMode mode) override {
        // Read-only and nothing else: a mode with further flags added is turned down as well.
        if (mode != ReadOnly || !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            return false;
        }
        // Unbuffered: the blocks are the buffer, no second one in QIODevice.
        return QIODevice::open(ReadOnly | Unbuffered);
    }
    void close() override {
        file_.close();
        QIODevice::close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }

protected:
    // Serves reads from the block that covers the current position and loads a new one, starting
    // exactly there, when none does. A read may come back short at the block's end: at position
    // 262,000 of a first full block only 144 bytes are left, and the next call loads the block at
    // 262,144.
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 at = pos();
        if (at < blockStart_ || at >= blockStart_ + block_.size()) {
            block_.resize(kBlock);
            if (!file_.seek(at)) {
                return -1;
            }
            const qint64 got = file_.read(block_.data(), kBlock);
            if (got < 0) {
                return -1;
            }
            // Near the end of the file the block shrinks to what was read, so the range test above
            // never covers bytes that were not.
            block_.resize(got);
            blockStart_ = at;
            if (got == 0) {
                return 0;
            }
        }
        const qint64 part = std::min(maxSize, blockStart_ + block_.size() - at);
        std::memcpy(data, block_.constData() + (at - blockStart_), std::size_t(part));
        return part;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile file_;
    QByteArray block_;
    qint64 blockStart_ = 0;
};

// Ends an unanswered or stalled call after `bound` with no byte moving either way.
struct StallWatch {
    // Shared between the upload, whose progress signals move the time forward, and the watcher,
    // which compares it with the clock. The flag lets the upload tell a stall from a network
    // error.
    QDateTime lastProgress;
    bool stalled = false;
};

// Runs detached, so it may still be sleeping after the upload has ended: it holds the reply weakly
// and shares ownership of the watch, but the clock is a plain reference and must outlive it.
QCoro::Task<> abortWhenStalled(Clock &clock, std::chrono::milliseconds bound, QPointer<QNetworkReply> reply,
                               std::shared_ptr<StallWatch> watch) {
    for (;;) {
        // Sleeps only for what is left of the bound. With a bound of 60 s and the last progress at
        // 45 s, the wake-up at 60 s finds 45 s left and sleeps until 105 s.
        const qint64 left = clock.now().msecsTo(watch->lastProgress.addMSecs(bound.count()));
        co_await clock.delay(std::chrono::milliseconds(std::max<qint64>(left, 0)));
        if (reply.isNull() || !reply->isRunning()) {
            co_return;
        }
        if (watch->lastProgress.msecsTo(clock.now()) >= bound.count()) {
            // Set before the abort is queued, because the abort finishes the reply and the resumed
            // upload reads this flag.
            watch->stalled = true;
            // Queued, so the abort never runs inside one of the reply's own signals.
            QMetaObject::invokeMethod(
                reply.data(),
                [reply] {
                    // The reply may have finished or been deleted between the queueing and this
                    // call.
                    if (!reply.isNull() && reply->isRunning()) {
                        reply->abort();
                    }
                },
                Qt::QueuedConnection);
            co_return;
        }
    }
}

struct UploadTicket {
    QUrl url;
    QString destination;
    QString projectId;
    QString boxPath;
    QString contentType;
};

// Gives nothing unless the address and all four texts are there as strings; only the address must
// also be non-empty. Metadata that isn't an object reads as an empty one and so fails the same
// test.
std::optional<UploadTicket> readTicket(const QByteArray &body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonObject metadata = object.value(u"metadata"_s).toObject();
    const auto isText = [](const QJsonObject &o, const QString &key) { return o.value(key).isString(); };
    if (!isText(object, u"url"_s) || object.value(u"url"_s).toString().isEmpty() ||
        !isText(object, u"contentType"_s) || !isText(metadata, u"destination"_s) ||
        !isText(metadata, u"projectid"_s) || !isText(metadata, u"boxpath"_s)) {
        return std::nullopt;
    }
    // A malformed address still yields a ticket, but with an invalid QUrl, which the upload's
    // address check turns down.
    return UploadTicket{QUrl(object.value(u"url"_s).toString(), QUrl::StrictMode),
                        metadata.value(u"destination"_s).toString(), metadata.value(u"projectid"_s).toString(),
                        metadata.value(u"boxpath"_s).toString(), object.value(u"contentType"_s).toString()};
}

// Logged, then thrown: the printing page shows the reason beside the print's name.
[[noreturn]] void failUpload(const QString &reason) {
    logDebug(u"Samply upload failed: "_s + reason, LogLevel::error);
    throw Failure(reason);
}

} // namespace

// The network manager and the clock are held by reference and must outlive the client. The base
// address is asked for again at each call.
SamplyClient::SamplyClient(QNetworkAccessManager &network, Clock &clock, std::function<QString()> baseUrl)
    : network_(network), clock_(clock), baseUrl_(std::move(baseUrl)) {}

bool SamplyClient::isTokenAddress(const QString &baseUrl) { return isSafeAddress(QUrl(baseUrl, QUrl::StrictMode)); }

QCoro::Task<QJsonArray> SamplyClient::listProjects(QString token) {
    HttpCall call{"GET", jsonRequest(baseUrl_(), u"/api/v0/projects"_s, token), {}};
    call.request.setRawHeader("Accept", "application/json");
    const HttpAnswer answer = co_await sendHttp(network_, clock_, kJsonCallBound, std::move(call), service);
    if (answer.status != 200) {
        // The service's answer becomes part of the message, so it is scrubbed first.
        throw Failure(u"HTTP %1: %2"_s.arg(answer.status).arg(scrub(QString::fromUtf8(answer.body), token)));
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isArray()) {
        throw Failure(u"The Samply project list is not a list"_s);
    }
    co_return document.array();
}

QCoro::Task<> SamplyClient::createProject(QString name, QString token) {
    HttpCall call{"POST", jsonRequest(baseUrl_(), u"/api/v0/projects"_s, token),
                  jsonBody(QJsonObject{{u"name"_s, name}})};
    call.request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const HttpAnswer answer = co_await sendHttp(network_, clock_, kJsonCallBound, std::move(call), service);
    if (answer.status != 200 && answer.status != 201) {
        // The body goes to the log, scrubbed; the exception carries the status alone.
        logDebug(u"Errore: %1 → %2"_s.arg(answer.status).arg(scrub(QString::fromUtf8(answer.body), token)));
        throw Failure(u"Failed to create project: %1"_s.arg(answer.status));
    }
}

// Completes when the file has been accepted. Apart from cancellation and a refused base address,
// the failures raised here go through failUpload, so they are logged as well as thrown.
QCoro::Task<> SamplyClient::uploadFileToProject(QString projectId, QString token, QString path) {
    const QString name = QFileInfo(path).fileName();
    // Dot segments would be resolved away by the URL, so no encoding keeps them one segment.
    if (projectId.isEmpty() || projectId == u"."_s || projectId == u".."_s) {
        failUpload(u"\"%1\" is not a Samply project id"_s.arg(projectId));
    }
    auto file = std::make_unique<BlockReadFile>(path);
    // isFile turns away directories. The file is opened before the first request, so an unreadable
    // one costs no network call.
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly)) {
        failUpload(u"%1 could not be read"_s.arg(name));
    }
    const QString mimeType = lookupMimeType(name);
    // Read once, so the size announced in the ticket request and the Content-Length of the upload
    // are the same number.
    const qint64 size = file->size();
    logDebug(u"requesting upload URL for %1 (%2, %3 bytes)..."_s.arg(name, mimeType).arg(size));

    // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb".
    const QString filesPath =
        u"/api/v0/projects/"_s + QString::fromLatin1(QUrl::toPercentEncoding(projectId)) + u"/files"_s;
    HttpCall call{"POST", jsonRequest(baseUrl_(), filesPath, token),
                  jsonBody(QJsonObject{{u"name"_s, name}, {u"mimeType"_s, mimeType}, {u"size"_s, size}})};
    call.request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    HttpAnswer answer;
    try {
        answer = co_await sendHttp(network_, clock_, kJsonCallBound, std::move(call), service);
    } catch (const CancelledError &) {
        throw;
    } catch (const Failure &error) {
        failUpload(scrub(error.message(), token));
    }
    if (answer.status != 200 && answer.status != 201) {
        logDebug(u"error in request: %1"_s.arg(answer.status));
        failUpload(u"the upload address was refused (HTTP %1)"_s.arg(answer.status));
    }
    const std::optional<UploadTicket> ticket = readTicket(answer.body);
    if (!ticket) {
        failUpload(u"the answer to the upload request is not an upload ticket"_s);
    }
    logDebug(u"upload URL correctly retrieved:"_s);
    if (!isSafeAddress(ticket->url)) {
        failUpload(u"the upload address is not https"_s);
    }

    // Built directly and not with jsonRequest, so the bearer token isn't sent to the upload
    // address. The metadata and the content type are the ticket's own values, not the local guess
    // at the type.
    QNetworkRequest put(ticket->url);
    put.setRawHeader("x-goog-meta-destination", ticket->destination.toUtf8());
    put.setRawHeader("x-goog-meta-projectid", ticket->projectId.toUtf8());
    put.setRawHeader("x-goog-meta-boxpath", ticket->boxPath.toUtf8());
    put.setHeader(QNetworkRequest::ContentTypeHeader, ticket->contentType);
    put.setHeader(QNetworkRequest::ContentLengthHeader, size);
    // The file goes from disk as the network takes it, never held whole in memory.
    put.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // A redirect isn't followed, so the file can't end up at an address that skipped the check
    // above; a 3xx answer fails as not being 200.
    put.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const OwnedReply reply(network_.put(put, file.get()));
    // The reply reads the file until it is gone, so it owns it.
    file.release()->setParent(reply.get());
    // The count starts now, so a server that never answers is caught like one that stops halfway.
    auto watch = std::make_shared<StallWatch>(StallWatch{clock_.now(), false});
    const auto moved = [watch, this](qint64, qint64) { watch->lastProgress = clock_.now(); };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), moved);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), moved);
    startDetached(abortWhenStalled(clock_, kUploadStallBound, QPointer<QNetworkReply>(reply.get()), watch));
    co_await replyFinished(reply.get());
    // Tested before the status: an aborted reply may have none and would otherwise be reported as
    // unreachable.
    if (watch->stalled) {
        failUpload(u"the upload made no progress for %1 s"_s.arg(kUploadStallBound.count()));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived at all, so the reply's own error text is the only
    // reason to show.
    if (!status.isValid()) {
        failUpload(u"Samply could not be reached: "_s + scrub(reply->errorString(), token, ticket->url));
    }
    if (status.toInt() != 200) {
        logDebug(u"upload error: %1"_s.arg(status.toInt()));
        logDebug(scrub(QString::fromUtf8(reply->readAll()), token, ticket->url));
        failUpload(u"the upload was answered HTTP %1"_s.arg(status.toInt()));
    }
    logDebug(u"file correctly uploaded!"_s);
}

QString SamplyClient::lookupMimeType(const QString &fileName) {
    // In this order and case-sensitive: ".aiff" must be tested before ".aif".
    static const std::pair<QString, QString> table[] = {
        {u".wav"_s, u"audio/wav"_s},   {u".mp3"_s, u"audio/mpeg"_s}, {u".aiff"_s, u"audio/aiff"_s},
        {u".aif"_s, u"audio/aiff"_s},  {u".flac"_s, u"audio/flac"_s},
    };
    // The case has to match: "Kick.wav" gives audio/wav, while "Kick.WAV" falls through to the
    // general type at the end.
    for (const auto &[suffix, mime] : table) {
        if (fileName.endsWith(suffix, Qt::CaseSensitive)) {
            return mime;
        }
    }
    return u"application/octet-stream"_s;
}

SamplyProjects::SamplyProjects(Fetch fetch, QObject *parent) : QObject(parent), fetch_(std::move(fetch)) {}

// Loads still waiting share this flag and read it before they touch any member.
SamplyProjects::~SamplyProjects() { *alive_ = false; }

// Answers at once with what is stored. The first call for a token stores a default Entry and
// queues the load, so further calls start no second one. A failed entry stays and isn't retried
// until invalidate clears it.
SamplyProjects::Entry SamplyProjects::entry(const QString &token) {
    if (const auto found = entries_.find(token); found != entries_.end()) {
        return found->second;
    }
    entries_.emplace(token, Entry{});
    // Started from the event loop, so a watcher asking inside its own rebuild hears `changed` later,
    // never within this call.
    QMetaObject::invokeMethod(
        this, [this, token, generation = generation_] { work_.start(load(token, generation)); },
        Qt::QueuedConnection);
    return Entry{};
}

QCoro::Task<> SamplyProjects::load(QString token, quint64 generation) {
    // Copied before the first suspension, since alive_ itself is gone once the object is
    // destroyed.
    const std::shared_ptr<bool> alive = alive_;
    Entry done;
    try {
        done.projects = co_await fetch_(token);
        done.status = Entry::Status::ready;
    } catch (const CancelledError &) {
        done.status = Entry::Status::failed;
        done.error = u"cancelled"_s;
    } catch (const std::exception &error) {
        done.status = Entry::Status::failed;
        done.error = scrub(errorText(error), token);
    }
    // The flag comes first because generation_ is a member too. A load started in generation 3
    // finds 4 after an invalidate, and its result is dropped without a signal.
    if (!*alive || generation != generation_) {
        co_return;
    }
    entries_[token] = done;
    emit changed();
}

void SamplyProjects::invalidate() {
    // Raised before the signal, so a watcher that calls entry while handling it queues its load
    // under the new number. Loads queued or running earlier keep the old one and can't fill the
    // cleared cache.
    ++generation_;
    entries_.clear();
    emit changed();
}

void SamplyProjects::followRevision(const std::shared_ptr<ChangeNotifier> &revision) {
    subscriptions_.listen(revision, [this] { invalidate(); });
}

} // namespace kavrin
