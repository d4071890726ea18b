/*
 * Puts a number before its noun; 0 and -1 take the plural.
 */
#include "base/utils/count_text.h"

namespace kavrin {

QString countText(qsizetype count, const QString &singular, const QString &plural) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace kavrin
