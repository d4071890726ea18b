/*
 * Implements an in-memory store and a store that wraps the platform's one with it. A read through
 * the wrapper looks in memory first, then at the list of forgotten keys, and only then asks the
 * platform. Writes and removals must keep these three in step, because a stale memory value or
 * forgotten mark would hide what the platform holds.
 */
#include "platform/secret_store.h"

#include "base/utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kavrin {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    const auto found = values_.constFind(key);
    if (found == values_.cend()) {
        co_return std::nullopt;
    }
    co_return QString(*found); // co_return would move from a non-const lvalue
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value) {
    values_.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    values_.remove(key);
    co_return;
}

namespace {

// With the default wording and the reason "locked" this reads: "It was forgotten, but the keychain
// could not remove the kept secret (locked); it won't be used again."
QString notRemovedText(const QString &done, const QString &what, const QString &reason, bool forgotten) {
    return QStringLiteral("%1, but the keychain could not remove %2 (%3); %4")
        .arg(done, what, reason,
             forgotten ? QStringLiteral("it won't be used again.") : QStringLiteral("it may be back at the next start."));
}

// Reads one key per line, dropping blanks and duplicates; the newline that ends the file yields
// one such blank. No file name or an unreadable file means no forgotten keys.
QStringList readForgotten(const QString &file) {
    QFile notes(file);
    if (file.isEmpty() || !notes.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList keys;
    // A key is a short name; a file grown beyond a few of them was not written by us.
    for (const QByteArray &line : notes.read(64 * 1024).split('\n')) {
        const QString key = QString::fromUtf8(line).trimmed();
        if (!key.isEmpty() && !keys.contains(key)) {
            keys << key;
        }
    }
    return keys;
}

} // namespace

SecretNotRemoved::SecretNotRemoved(const QString &reason, bool forgotten)
    : Failure(notRemovedText(QStringLiteral("It was forgotten"), QStringLiteral("the kept secret"), reason, forgotten)),
      reason_(reason), forgotten_(forgotten) {}

SecretNotRemoved::SecretNotRemoved(const SecretNotRemoved &cause, const QString &done, const QString &what)
    : Failure(notRemovedText(done, what, cause.reason(), cause.forgotten())), reason_(cause.reason()),
      forgotten_(cause.forgotten()) {}

// The list is read through the member because the parameter has been moved from by then. This
// relies on forgottenFile_ being declared before forgotten_.
RunFallbackSecretStore::RunFallbackSecretStore(SecretStore &platform, QString forgottenFile)
    : platform_(platform), forgottenFile_(std::move(forgottenFile)), forgotten_(readForgotten(forgottenFile_)) {}

void RunFallbackSecretStore::noteFailure(const QString &what, const QString &key, const std::exception &error,
                                         const QString &outcome) {
    logInfo(QStringLiteral("The secret store could not %1 \"%2\" (%3): %4.").arg(what, key, errorText(error), outcome));
}

bool RunFallbackSecretStore::isForgotten(const QString &key) const { return forgotten_.contains(key); }

// Changes the list in memory before the file, so the mark holds for this run even when saving
// fails. A key already in the wanted state returns early without touching the disk.
bool RunFallbackSecretStore::setForgotten(const QString &key, bool forgotten) {
    if (forgotten_.contains(key) == forgotten) {
        return true;
    }
    if (forgotten) {
        forgotten_ << key;
    } else {
        forgotten_.removeAll(key);
    }
    if (forgottenFile_.isEmpty()) {
        return false;
    }
    if (forgotten_.isEmpty()) {
        // The last key to leave takes the file with it; a file that is already absent counts as
        // success.
        return !QFileInfo::exists(forgottenFile_) || QFile::remove(forgottenFile_);
    }
    QDir().mkpath(QFileInfo(forgottenFile_).absolutePath());
    // QSaveFile replaces the old notes only on commit, so a failed write leaves them whole.
    QSaveFile notes(forgottenFile_);
    if (!notes.open(QIODevice::WriteOnly)) {
        return false;
    }
    notes.write(forgotten_.join(u'\n').toUtf8() + '\n');
    return notes.commit();
}

QCoro::Task<std::optional<QString>> RunFallbackSecretStore::read(QString key) {
    if (std::optional<QString> kept = co_await memory_.read(key)) {
        co_return kept;
    }
    if (isForgotten(key)) {
        // What the platform still holds was removed by the user: it is never handed out again.
        try {
            // Once the removal succeeds the mark goes, and later reads ask the platform again.
            // This read finds nothing either way.
            co_await platform_.remove(key);
            setForgotten(key, false);
        } catch (const std::exception &error) {
            noteFailure(QStringLiteral("remove"), key, error, QStringLiteral("it stays unused"));
        }
        co_return std::nullopt;
    }
    try {
        // Awaited inside the try block so that the platform's exception is caught here and not by
        // the caller.
        co_return co_await platform_.read(key);
    } catch (const std::exception &error) {
        noteFailure(QStringLiteral("read"), key, error, QStringLiteral("nothing is kept under it for now"));
    }
    co_return std::nullopt;
}

QCoro::Task<> RunFallbackSecretStore::write(QString key, QString value) {
    try {
        co_await platform_.write(key, value);
        // Done only after the platform has the value. A leftover memory copy would be read in
        // place of the new value, and a leftover mark would make the next read delete it.
        co_await memory_.remove(key);
        setForgotten(key, false);
        co_return;
    } catch (const std::exception &error) {
        noteFailure(QStringLiteral("keep"), key, error, QStringLiteral("it is kept for this run only"));
    }
    // Placed after the handler because co_await is not allowed inside a catch block. A forgotten
    // mark may remain, but reads find the memory value before they look at it.
    co_await memory_.write(std::move(key), std::move(value));
}

QCoro::Task<> RunFallbackSecretStore::remove(QString key) {
    // Goes first, so the value is no longer served from memory however the platform's removal
    // ends.
    co_await memory_.remove(key);
    QString failure;
    try {
        co_await platform_.remove(key);
        setForgotten(key, false);
        co_return;
    } catch (const std::exception &error) {
        noteFailure(QStringLiteral("remove"), key, error, QStringLiteral("it is forgotten"));
        failure = errorText(error);
    }
    // The key is marked while the exception is being built, and the result tells the user whether
    // the mark was saved. Without a notes file a newly marked key gives false, hence "it may be
    // back at the next start."
    throw SecretNotRemoved(failure, setForgotten(key, true));
}

} // namespace kavrin
