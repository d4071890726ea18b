#include "base/config/media_addresses.h"

#include "base/utils/loopback.h"
#include "kavrin/build_settings.h"

namespace kavrin {

QString mediaAddress(const QString &fileName, const QString &standIn) {
    QString base = loopbackStandIn(standIn, QStringLiteral("media")).value_or(QStringLiteral(KAVRIN_MEDIA_BASE_URL));
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base + u'/' + fileName;
}

} // namespace kavrin
