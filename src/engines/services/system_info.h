#pragma once

#include "base/paths/paths.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace kavrin {

class ProcessRunner;

inline constexpr const char *notInstalledText = "Not Installed";

// Installed versions by product name, in the order asked.
struct SoftwareVersion {
    QString product;
    QString version; // the bundle's short version string, or "Not Installed"

    bool operator==(const SoftwareVersion &) const = default;
};
using VersionMap = std::vector<SoftwareVersion>;

// {"<product>": "<version>", …} as analytics receives it.
nlohmann::ordered_json versionMapJson(const VersionMap &versions);

// Facts about the Mac and the installed DAWs.
class SystemInfo {
public:
    SystemInfo(ProcessRunner &processes, Paths paths);

    // The hardware serial number; fails with "Failed to get Mac serial number: " and the error.
    QCoro::Task<QString> getMacSerial();
    // "Pro Tools", then "Logic Pro".
    QCoro::Task<VersionMap> getDawsVersions();
    // "Avid Link".
    QCoro::Task<VersionMap> getSoftwareVersions();
    // The installed Pro Tools version, or the empty text.
    QCoro::Task<QString> getSingleSoftwareVersions();
    // `uname -m`, trimmed: "arm64" on Apple silicon, "x86_64" on Intel; empty when uname fails.
    // Fails when uname can't start.
    QCoro::Task<QString> getMachineArchitecture();

    // The bundle's property list for a product folder under the applications folder.
    QString infoPlistPath(const QString &productFolder) const;

private:
    struct Product {
        QString name;
        QString folder; // below the applications folder, without ".app"
    };
    QCoro::Task<VersionMap> versionsOf(std::vector<Product> products);
    // The version from the plist; nothing when the plist doesn't exist. Fails when `defaults` can't run.
    QCoro::Task<std::optional<QString>> readVersion(QString plist);

    ProcessRunner &processes_;
    Paths paths_;
};

// The shell pipeline that prints the serial number.
QString macSerialCommand();

} // namespace kavrin
