#pragma once

#include "base/config/companion_secret.h"
#include "base/config/endpoints.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace kavrin::test {

// A user's secret of the test's own, in a 0700 folder of its own: the companions a test starts
// get it with --secret-file, the app's clients the same secret.
class CompanionSecretFile {
public:
    CompanionSecretFile()
        : path_(folder_.filePath(QStringLiteral("secret/companion-secret"))),
          secret_(loadCompanionSecret(path_.toStdString())) {}

    const QString &path() const { return path_; }
    const std::string &secret() const { return secret_; }
    // "X-Kavrin-Secret: <secret>", for a raw request.
    std::string headerLine() const { return std::string(kCompanionSecretHeader) + ": " + secret_; }
    // A companion at `baseUrl` reached with this secret.
    CompanionAddress address(const QString &baseUrl) const {
        return CompanionAddress(baseUrl, QByteArray::fromStdString(secret_), path_);
    }

private:
    QTemporaryDir folder_;
    QString path_;
    std::string secret_;
};

} // namespace kavrin::test
