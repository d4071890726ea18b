/*
 * Holds the app's version in one shared string, empty until it is set, and builds the starting
 * link addresses from the build settings.
 */
#include "base/config/app_info.h"

#include "kavrin/build_settings.h"

namespace kavrin {

namespace {

QString &versionStorage() {
    static QString version;
    return version;
}

QString withoutScheme(const QString &address) {
    const qsizetype at = address.indexOf(QStringLiteral("://"));
    return at < 0 ? address : address.mid(at + 3);
}

} // namespace

const QString &appVersion() { return versionStorage(); }

// The bundle's short version string is written from the same build setting.
void initAppVersion() { versionStorage() = QStringLiteral(KAVRIN_VERSION); }

LinkGlobals LinkGlobals::defaults() {
    const QString domain = QStringLiteral(KAVRIN_DOMAIN_NAME);
    return LinkGlobals{
        domain,
        withoutScheme(domain),
        QStringLiteral(KAVRIN_SAMPLY_BASE_API_URL),
        domain + QStringLiteral("/auth/partner/samply"),
        false,
    };
}

} // namespace kavrin
