#pragma once

#include <QByteArray>
#include <QList>

namespace kavrin::test {

// The ended lines of a log another process appends to while it is read: what follows the last
// newline is a line still being written, left for the next read.
inline QList<QByteArray> endedLines(const QByteArray &text) {
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    return lines;
}

} // namespace kavrin::test
