// sign-update: the publisher's side of update signatures.
//
//   sign-update keygen SECRET_FILE
//       makes a key pair, writes the secret key to SECRET_FILE (readable by you only) and prints
//       the public key for the build setting KAVRIN_UPDATE_PUBLIC_KEY.
//   sign-update sign SECRET_FILE VERSION FOLDER
//       signs every .zip below FOLDER (the "<base>/<version>/" folder of the download server:
//       application/application.zip, application/manager.zip, svr/<machine>/main.zip) and prints
//       the version row's "signatures" object.

#include "engines/services/update_signature.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <nlohmann/json.hpp>

#include <iostream>

namespace {

const char *usage =
    "usage: sign-update keygen SECRET_FILE\n"
    "       sign-update sign SECRET_FILE VERSION FOLDER\n";

// Returns 2 so that a caller can end with `return fail(...)` and pass it on as the exit code.
// Message and usage go to stderr, which leaves stdout to the key or the JSON.
int fail(const std::string &message) {
    std::cerr << "sign-update: " << message << "\n" << usage;
    return 2;
}

int keygen(const QString &secretFile) {
    if (QFile::exists(secretFile)) {
        return fail(secretFile.toStdString() + " exists; a key is never overwritten");
    }
    const kavrin::UpdateKeyPair keys = kavrin::generateUpdateKeys();
    QFile file(secretFile);
    // NewOnly makes the open itself fail if the file has appeared since the check above. The
    // permissions are narrowed before the write, so the secret never sits in a file with the
    // default ones. sign() trims the line feed added here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(keys.secretKeyBase64 + '\n') < 0) {
        return fail("cannot write " + secretFile.toStdString());
    }
    std::cout << keys.publicKeyBase64.toStdString() << std::endl;
    return 0;
}

// Gathers the archive paths, then hashes and signs them one by one. The JSON is printed only after
// the loop, so one unreadable archive means no output at all.
int sign(const QString &secretFile, const QString &version, const QString &folder) {
    QFile file(secretFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail("cannot read " + secretFile.toStdString());
    }
    const QByteArray secret = file.readAll().trimmed();
    nlohmann::ordered_json signatures = nlohmann::ordered_json::object();
    QDirIterator it(folder, {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) {
        // Relative to `folder`: with "out/1.2", the file "out/1.2/svr/x/main.zip" becomes
        // "svr/x/main.zip". This form goes into the signed text and is also the JSON key.
        paths << QDir(folder).relativeFilePath(it.next());
    }
    // QDirIterator promises no order, and ordered_json keeps insertion order, so sorting makes the
    // output repeatable.
    paths.sort();
    for (const QString &path : paths) {
        QFile archive(QDir(folder).filePath(path));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // addData reads the device to its end and returns false on a read error.
        if (!archive.open(QIODevice::ReadOnly) || !hash.addData(&archive)) {
            return fail("cannot read " + archive.fileName().toStdString());
        }
        const QByteArray text = kavrin::updateSignedText(version, path, hash.result().toHex());
        signatures[path.toStdString()] = kavrin::signUpdateText(secret, text).toStdString();
    }
    // A mistyped or empty folder yields no paths and ends here as an error, not as an empty
    // object.
    if (signatures.empty()) {
        return fail("no .zip below " + folder.toStdString());
    }
    std::cout << signatures.dump(2) << std::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QStringLiteral("keygen")) {
            return keygen(args[1]);
        }
        if (args.size() == 4 && args[0] == QStringLiteral("sign")) {
            return sign(args[1], args[2], args[3]);
        }
    } catch (const std::exception &error) {
        return fail(error.what());
    }
    // value(0) gives an empty string when there are no arguments, where args[0] would be out of
    // range. A known command with the wrong number of arguments also gets this far and fails
    // below.
    if (args.value(0) == QStringLiteral("--help")) {
        std::cout << usage;
        return 0;
    }
    return fail("unknown command");
}
