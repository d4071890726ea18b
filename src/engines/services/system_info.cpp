/*
 * Learns facts about the Mac by running small command-line tools through the shared ProcessRunner
 * and trimming what they print. A version lookup goes from a product folder to the plist path and
 * then to `defaults`, and the answers come back in the order the products were listed. Version
 * lookups turn an exception into a log line and a fallback text, while the serial number lookup
 * throws to its caller.
 */
#include "engines/services/system_info.h"

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "base/utils/log.h"

#include <QFileInfo>

namespace kavrin {

namespace {

const QString proTools = QStringLiteral("Pro Tools");

} // namespace

nlohmann::ordered_json versionMapJson(const VersionMap &versions) {
    // Starts as an object, so an empty list gives {} and not null. A product listed twice keeps
    // its first place and takes the later version.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const SoftwareVersion &entry : versions) {
        json[entry.product.toStdString()] = entry.version.toStdString();
    }
    return json;
}

QString macSerialCommand() {
    // awk splits at double quotes: in `"IOPlatformSerialNumber" = "ABC"` the second field is the
    // key, the third is ` = ` and the fourth is ABC, the part printed.
    return QStringLiteral(
        "ioreg -rd1 -c IOPlatformExpertDevice | awk -F'\"' '/IOPlatformSerialNumber/{print $4}'");
}

SystemInfo::SystemInfo(ProcessRunner &processes, Paths paths)
    : processes_(processes), paths_(std::move(paths)) {}

QString SystemInfo::infoPlistPath(const QString &productFolder) const {
    return paths_.applications + QLatin1Char('/') + productFolder + QStringLiteral(".app/Contents/Info.plist");
}

QCoro::Task<QString> SystemInfo::getMacSerial() {
    ProcessRequest request;
    request.program = QStringLiteral("bash");
    request.args = {QStringLiteral("-c"), macSerialCommand()};
    const auto result = co_await processes_.run(std::move(request));
    // A missing result has no error output to quote, so the message then ends after the colon.
    if (!result || result->exitCode != 0) {
        throw Failure(QStringLiteral("Failed to get Mac serial number: ") + (result ? result->stdErr : QString()));
    }
    co_return result->stdOut.trimmed();
}

QCoro::Task<QString> SystemInfo::getMachineArchitecture() {
    ProcessRequest request;
    request.program = QStringLiteral("uname");
    request.args = {QStringLiteral("-m")};
    const auto result = co_await processes_.run(std::move(request));
    co_return result && result->exitCode == 0 ? result->stdOut.trimmed() : QString();
}

QCoro::Task<std::optional<QString>> SystemInfo::readVersion(QString plist) {
    if (!QFileInfo::exists(plist)) {
        co_return std::nullopt;
    }
    ProcessRequest request;
    request.program = QStringLiteral("defaults");
    request.args = {QStringLiteral("read"), plist, QStringLiteral("CFBundleShortVersionString")};
    const auto result = co_await processes_.run(std::move(request));
    co_return result ? result->stdOut.trimmed() : QString();
}

QCoro::Task<VersionMap> SystemInfo::versionsOf(std::vector<Product> products) {
    VersionMap versions;
    for (const Product &product : products) {
        // Stays in place when the plist is missing or the lookup throws, so one product's failure
        // still leaves an entry for it and the loop goes on.
        QString version = QString::fromLatin1(notInstalledText);
        QString failure;
        try {
            if (auto found = co_await readVersion(infoPlistPath(product.folder))) {
                version = *found;
            }
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!failure.isEmpty()) {
            logDebug(QStringLiteral("Error checking %1: %2").arg(product.name, failure));
        }
        versions.push_back({product.name, version});
    }
    co_return versions;
}

QCoro::Task<VersionMap> SystemInfo::getDawsVersions() {
    co_return co_await versionsOf({{proTools, proTools},
                                   {QStringLiteral("Logic Pro"), QStringLiteral("Logic Pro")}});
}

QCoro::Task<VersionMap> SystemInfo::getSoftwareVersions() {
    co_return co_await versionsOf({{QStringLiteral("Avid Link"), QStringLiteral("Avid/Avid Link/Avid Link")}});
}

QCoro::Task<QString> SystemInfo::getSingleSoftwareVersions() {
    QString failure;
    try {
        // A missing plist gives the empty text here, where versionsOf() would give "Not
        // Installed".
        co_return (co_await readVersion(infoPlistPath(proTools))).value_or(QString());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    logDebug(QStringLiteral("Error checking %1: %2").arg(proTools, failure));
    co_return QString();
}

} // namespace kavrin
