#include "base/utils/natural_compare.h"

#include <QStringView>

namespace kavrin {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The run starting at `from`: all digits or all non-digits.
QStringView runAt(const QString &text, qsizetype from) {
    const bool digits = isAsciiDigit(text.at(from));
    qsizetype end = from + 1;
    while (end < text.size() && isAsciiDigit(text.at(end)) == digits) {
        ++end;
    }
    return QStringView(text).mid(from, end - from);
}

// Compares two digit runs as numbers without converting them, so no run is too long.
int compareNumbers(QStringView a, QStringView b) {
    const auto significant = [](QStringView digits) {
        qsizetype zeros = 0;
        while (zeros < digits.size() && digits.at(zeros) == u'0') {
            ++zeros;
        }
        return digits.mid(zeros);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

} // namespace

int compareNatural(const QString &a, const QString &b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = runAt(a, i);
        const QStringView right = runAt(b, j);
        const bool leftNumber = isAsciiDigit(left.front());
        const bool rightNumber = isAsciiDigit(right.front());
        int order = 0;
        if (leftNumber && rightNumber) {
            order = compareNumbers(left, right);
        } else if (leftNumber != rightNumber) {
            order = leftNumber ? -1 : 1;
        } else {
            order = left.compare(right, Qt::CaseSensitive);
        }
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
        i += left.size();
        j += right.size();
    }
    // Runs alternate between digits and text, so the name with parts left has more of them.
    const bool leftDone = i >= a.size();
    const bool rightDone = j >= b.size();
    if (leftDone && rightDone) {
        return 0;
    }
    return leftDone ? -1 : 1;
}

} // namespace kavrin
