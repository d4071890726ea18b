/*
 * Decides whether a host lies on this machine, and accepts a configured base address only when its
 * host passes that test.
 */
#include "base/utils/loopback.h"

#include "base/utils/log.h"

#include <QHostAddress>
#include <QUrl>

namespace kavrin {

bool isLoopbackHost(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Parsing does no name lookup: any other host name gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> loopbackStandIn(const QString &standIn, const QString &what) {
    using namespace Qt::StringLiterals;
    // Empty counts as not configured, so it returns without the error line.
    if (standIn.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(standIn, QUrl::StrictMode);
    if (!url.isValid() || !isLoopbackHost(url.host()) || !url.userInfo().isEmpty() ||
        (url.scheme() != u"http"_s && url.scheme() != u"https"_s)) {
        logDebug(u"The %1 stand-in %2 is not a loopback address; %1 stays as it is"_s.arg(what, standIn),
                 LogLevel::error);
        return std::nullopt;
    }
    return standIn.endsWith(u'/') ? standIn.chopped(1) : standIn;
}

} // namespace kavrin
