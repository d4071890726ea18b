/*
 * Answers project requests with a failure: the three coroutines throw StateError, and a lookup by
 * token returns a failed entry with the same text. No request goes out, and the token is ignored
 * throughout.
 */
#include "core/services/samply_client.h"

#include "core/async/errors.h"

using namespace Qt::StringLiterals;

namespace kavrin {

SamplyClient::SamplyClient(QNetworkAccessManager &network, Clock &clock, std::function<QString()> baseUrl)
    : network_(network), clock_(clock), baseUrl_(std::move(baseUrl)) {}

QCoro::Task<QJsonArray> SamplyClient::listProjects(QString token) {
    Q_UNUSED(token);
    throw StateError("The Samply client is not built yet.");
    // Never reached, but it makes the function a coroutine, so the exception is kept in the task
    // and rethrown at co_await instead of leaving the call itself.
    co_return QJsonArray{};
}

QCoro::Task<> SamplyClient::createProject(QString name, QString token) {
    Q_UNUSED(name);
    Q_UNUSED(token);
    throw StateError("The Samply client is not built yet.");
    co_return;
}

QCoro::Task<> SamplyClient::uploadFileToProject(QString projectId, QString token, QString path) {
    Q_UNUSED(projectId);
    Q_UNUSED(token);
    Q_UNUSED(path);
    throw StateError("The Samply client is not built yet.");
    co_return;
}

QString SamplyClient::lookupMimeType(const QString &fileName) {
    Q_UNUSED(fileName);
    return u"application/octet-stream"_s;
}

SamplyProjects::SamplyProjects(Fetch fetch, QObject *parent) : QObject(parent), fetch_(std::move(fetch)) {}

SamplyProjects::Entry SamplyProjects::entry(const QString &token) {
    Q_UNUSED(token);
    return Entry{Entry::Status::failed, {}, u"The Samply client is not built yet."_s};
}

void SamplyProjects::invalidate() {
    // Cleared before the signal, so a slot that runs directly finds no old entries.
    entries_.clear();
    emit changed();
}

} // namespace kavrin
