/*
 * Writes a kHz rate with up to 15 significant digits and keeps a decimal part on whole numbers.
 */
#include "base/utils/sample_rate_text.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QString sampleRateText(double kHz) {
    QString text = QString::number(kHz, 'g', 15);
    // 48 comes out as "48" and gains ".0"; a text with an exponent, "nan" or "inf" stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n')) {
        text += u".0"_s;
    }
    return text;
}

} // namespace kavrin
