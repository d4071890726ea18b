#include "base/utils/format_suffix.h"

namespace kavrin {

QString generateFormatSuffix(int sampleRate, int bitDepth) {
    QString rate;
    if (sampleRate < 1000) {
        rate = QString::number(sampleRate);
    } else if (sampleRate % 1000 == 0) {
        rate = QString::number(sampleRate / 1000) + u'k';
    } else {
        // A point would read as an extension in a file name.
        rate = QString::number(sampleRate / 1000.0, 'f', 1).replace(u'.', u'-') + u'k';
    }
    return rate + u'@' + QString::number(bitDepth);
}

} // namespace kavrin
