#include "base/paths/companion_folders.h"

#include <QRegularExpression>

namespace kavrin {

using namespace Qt::StringLiterals;

QString zeltaFolder(const QString &home) { return home + u"/.zelta"_s; }

QString companionFolder(const QString &home, const QString &version) {
    return zeltaFolder(home) + u"/"_s + version;
}

bool isVersionFolderName(const QString &version) {
    // Anchored to the whole text: "$" alone would also match before a final line break.
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(u"[0-9A-Za-z][0-9A-Za-z._-]*"_s));
    return allowed.match(version).hasMatch() && !version.contains(u".."_s);
}

} // namespace kavrin
