#pragma once

#include "base/utils/log.h"

#include <QString>
#include <QStringList>

namespace kavrin::test {

// Collects every printed line while it lives, in place of the console.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return lines_; }
    // The lines with their stamps removed.
    QStringList messages() const;
    bool contains(const QString &text) const;

private:
    QStringList lines_;
    PrintHook previous_;
};

} // namespace kavrin::test
