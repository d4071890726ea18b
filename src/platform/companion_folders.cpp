/*
 * Builds the companion's per-version path under the home folder and checks the form of version
 * names.
 */
#include "platform/companion_folders.h"

#include <QRegularExpression>

namespace kavrin {

using namespace Qt::StringLiterals;

QString zeltaFolder(const QString &home) { return home + u"/.zelta"_s; }

QString companionFolder(const QString &home, const QString &version) {
    return zeltaFolder(home) + u"/"_s + version;
}

// "1.2.0-beta" passes; "1..2", ".hidden" and an empty text do not.
bool isVersionFolderName(const QString &version) {
    static const QRegularExpression allowed(u"^[0-9A-Za-z][0-9A-Za-z._-]*$"_s);
    return allowed.match(version).hasMatch() && !version.contains(u".."_s);
}

} // namespace kavrin
