/*
 * Swaps the print hook for one that appends to a list and restores the previous hook on
 * destruction, so nested captures must end innermost first.
 */
#include "log_capture.h"

#include "base/utils/file_logger.h"

namespace kavrin::test {

LogCapture::LogCapture() {
    previous_ = setPrintHook([this](const QString &line) { lines_ << line; });
}

LogCapture::~LogCapture() { setPrintHook(std::move(previous_)); }

QStringList LogCapture::messages() const {
    QStringList result;
    for (const QString &line : lines_) {
        result << FileLogger::stripFormat(line);
    }
    return result;
}

// Searches the raw lines, stamps included, unlike messages().
bool LogCapture::contains(const QString &text) const {
    for (const QString &line : lines_) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace kavrin::test
