/*
 * Extracts the number from session texts by cutting off the words around it; toInt gives 0 when
 * the rest isn't a number.
 */
#include "ptsl/ptsl_session_values.h"

#include <QStringList>

namespace kavrin {

using namespace Qt::StringLiterals;

int ptslSampleRateValue(const QString &text) {
    const QStringList parts = text.split(u'_');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

int ptslBitDepthValue(const QString &text) {
    QString digits = text;
    digits.remove(u"Bit"_s).remove(u"Float"_s);
    return digits.toInt();
}

} // namespace kavrin
