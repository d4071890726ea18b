#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kavrin::test {

// A virtual X display (Xvfb) of the test's own on a free display number, stopped when this goes.
// Empty name() when Xvfb is not installed.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            return;
        }
        // -displayfd 1: the server picks a free display and writes its number to standard output.
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        if (xvfb_.waitForReadyRead(10000)) {
            name_ = QStringLiteral(":") + QString::fromUtf8(xvfb_.readLine()).trimmed();
        }
    }
    ~VirtualDisplay() {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    QString name() const { return name_; }

private:
    QProcess xvfb_;
    QString name_;
};

} // namespace kavrin::test
