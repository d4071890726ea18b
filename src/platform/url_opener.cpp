/*
 * Opens addresses by running the desktop's opener program through the process runner. The two free
 * functions stand in front of that and check the address first: launchHttpsUrl refuses other
 * schemes and then goes on through launchUrl, whose own check comes before the opener is awaited.
 */
#include "platform/url_opener.h"

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "base/utils/log.h"

namespace kavrin {

ProcessUrlOpener::ProcessUrlOpener(ProcessRunner &processes) : processes_(processes) {}

QString ProcessUrlOpener::openerProgram() {
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

QCoro::Task<bool> ProcessUrlOpener::openUrl(QUrl url) {
    ProcessRequest request;
    request.program = openerProgram();
    request.args = {url.toString(QUrl::FullyEncoded)};
    try {
        const auto result = co_await processes_.run(std::move(request));
        // An empty result counts as not opened, just like a non-zero exit code.
        co_return result && result->exitCode == 0;
    } catch (const Failure &) {
        // A Failure from the runner becomes the same false, so launchUrl reports both cases with
        // one message.
        co_return false;
    }
}

QCoro::Task<> launchUrl(UrlOpener &opener, QString address) {
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses: an opener handed a file or an app address would run it.
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so the host is demanded of http and https alone.
    const bool web = url.isValid() &&
                     (((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) ||
                      scheme == u"mailto");
    if (!web || !co_await opener.openUrl(url)) {
        throw Failure(QStringLiteral("Could not launch %1").arg(address));
    }
}

QCoro::Task<> launchHttpsUrl(UrlOpener &opener, QString address) {
    if (QUrl(address, QUrl::StrictMode).scheme().toLower() != u"https") {
        logDebug(QStringLiteral("Not an https address, not opened: %1").arg(address), LogLevel::info);
        throw Failure(QStringLiteral("Could not launch %1").arg(address));
    }
    co_await launchUrl(opener, std::move(address));
}

} // namespace kavrin
