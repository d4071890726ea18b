/*
 * Builds, signs and checks the text that ties an update archive to its version, path and hash,
 * using libsodium's detached Ed25519 signatures. Checking hashes the file, puts the digest into
 * the signed text and verifies that against the decoded public key; signing must start from the
 * same text, byte for byte. Keys and signatures travel as base64, and their decoded sizes are
 * checked before libsodium reads them.
 */
#include "engines/services/update_signature.h"

#include "base/async/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <sodium.h>

#include <stdexcept>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

void initSodium() {
    // Safe to call from any thread and more than once.
    if (sodium_init() < 0) {
        throw Failure(u"The signature library could not start"_s);
    }
}

std::optional<QByteArray> strictBase64(const QByteArray &text) {
    // Whitespace around the text is trimmed, so a trailing newline is accepted; another character
    // outside base64 makes the whole decoding fail.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

} // namespace

QByteArray updateSignedText(const QString &version, const QString &path, const QByteArray &sha256Hex) {
    // The digest is lower-cased so that either spelling of the hex signs alike. Changing a byte of
    // this layout invalidates signatures already made.
    return "kavrin-update-v1\n" + version.toUtf8() + '\n' + path.toUtf8() + '\n' + sha256Hex.toLower() + '\n';
}

std::optional<QByteArray> decodeUpdatePublicKey(const QString &base64) {
    const auto key = strictBase64(base64.toLatin1());
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    return key;
}

bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signatureBase64) {
    initSodium();
    const auto signature = strictBase64(signatureBase64);
    // libsodium gets bare pointers and assumes these sizes, so a short key or signature would be
    // read past its end.
    if (!signature || signature->size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

QCoro::Task<QByteArray> sha256HexOfFile(QString path) {
    // An archive may be hundreds of megabytes: hashed off the UI thread.
    const QByteArray digest = co_await QtConcurrent::run([path]() -> QByteArray {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file)) {
            return {};
        }
        return hash.result().toHex();
    });
    // An empty digest stands for a read failure: a real one has 64 hex characters, even for an
    // empty file.
    if (digest.isEmpty()) {
        throw Failure(u"%1 could not be read"_s.arg(path));
    }
    co_return digest;
}

UpdateKeyPair generateUpdateKeys() {
    initSodium();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
    UpdateKeyPair pair{publicKey.toBase64(), secretKey.toBase64()};
    // pair already holds its own base64 copy. sodium_memzero isn't optimised away, as a plain
    // memset of a dying buffer can be.
    sodium_memzero(secretKey.data(), static_cast<size_t>(secretKey.size()));
    return pair;
}

QByteArray signUpdateText(const QByteArray &secretKeyBase64, const QByteArray &message) {
    initSodium();
    auto secretKey = strictBase64(secretKeyBase64);
    if (!secretKey || secretKey->size() != crypto_sign_SECRETKEYBYTES) {
        throw Failure(u"Not an update signing key"_s);
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output is nullptr because an Ed25519 signature has a fixed size, the one
    // allocated above.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey->constData()));
    sodium_memzero(secretKey->data(), static_cast<size_t>(secretKey->size()));
    return signature.toBase64();
}

} // namespace kavrin
