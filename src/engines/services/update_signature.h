#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace kavrin {

// What an update archive's signature covers: four lines naming the scheme, the version, the
// archive's path under "<base>/<version>/" and its SHA-256 in hex, so a signature fits one archive
// of one version and no other.
QByteArray updateSignedText(const QString &version, const QString &path, const QByteArray &sha256Hex);

// The built-in public key: base64 of the 32 bytes of an Ed25519 key; nothing when it is empty or
// not such a key.
std::optional<QByteArray> decodeUpdatePublicKey(const QString &base64);

// Whether `signatureBase64` is an Ed25519 signature of `message` by `publicKey` (32 bytes).
bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signatureBase64);

// The SHA-256 of a file in lower-case hex, read on a worker thread; fails when it can't be read.
QCoro::Task<QByteArray> sha256HexOfFile(QString path);

// The signing side, for tools/sign-update and tests: a new key pair (both base64) and the base64
// signature of `message` by the secret key.
struct UpdateKeyPair {
    QByteArray publicKeyBase64;
    QByteArray secretKeyBase64;
};
UpdateKeyPair generateUpdateKeys();
QByteArray signUpdateText(const QByteArray &secretKeyBase64, const QByteArray &message);

} // namespace kavrin
