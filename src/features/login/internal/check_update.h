#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace kavrin {

class SystemInfo;
class UrlOpener;

// Stands in for the sign-in screen when a mandatory update is out; it has no way onward. Its one
// button hands the download that fits this Mac's processor to the browser, nothing more.
class CheckUpdate : public QWidget {
    Q_OBJECT
public:
    CheckUpdate(const LoginNeeds &needs, QString siliconLink, QString intelLink, QWidget *parent = nullptr);

    const QString &siliconLink() const { return siliconLink_; }
    const QString &intelLink() const { return intelLink_; }

    // "arm64" takes the Apple-silicon link, any other answer of `uname -m` the Intel one.
    static QCoro::Task<> download(SystemInfo &system, UrlOpener &opener, QString siliconLink, QString intelLink);

private:
    LoginNeeds needs_;
    QString siliconLink_;
    QString intelLink_;
    // The download's opening: it goes with the screen.
    TaskScope scope_;
};

} // namespace kavrin
