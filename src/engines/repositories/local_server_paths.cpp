#include "engines/repositories/local_server_paths.h"

#include <QUrl>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QString encoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString instrumentRequestPath(const QString &filePath, const QString &repetition) {
    return u"/instrument?filename="_s + encoded(filePath) + u"&repetition="_s + encoded(repetition);
}

QString instrumentRefreshRequestPath(const QString &filePath, const QString &instrumentName) {
    return u"/instrument_refresh?filename="_s + encoded(filePath) + u"&instrument_name="_s +
           encoded(instrumentName);
}

QString waveRequestPath(const QString &filePath, int numPoints) {
    return u"/wave?filename="_s + encoded(filePath) + u"&num_points="_s + QString::number(numPoints);
}

} // namespace kavrin
