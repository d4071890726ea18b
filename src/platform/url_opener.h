#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace kavrin {

class ProcessRunner;

// Hands an address to the platform, which opens it in the user's browser (or the app that
// owns its scheme).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the platform reports that it couldn't open the address.
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
};

// Opens addresses with the desktop's opener program: `open` on macOS, `xdg-open` elsewhere.
class ProcessUrlOpener final : public UrlOpener {
public:
    explicit ProcessUrlOpener(ProcessRunner &processes);
    QCoro::Task<bool> openUrl(QUrl url) override;

    static QString openerProgram();

private:
    ProcessRunner &processes_;
};

// Opens a web address (http, https or mailto) in the user's browser; fails with "Could not
// launch <address>" when it isn't such an address or the platform couldn't open it.
QCoro::Task<> launchUrl(UrlOpener &opener, QString address);

// launchUrl for an address from the backend that must reach the browser over https only (a
// download link): any other scheme fails the same way, and is logged, before the opener sees it.
QCoro::Task<> launchHttpsUrl(UrlOpener &opener, QString address);

} // namespace kavrin
