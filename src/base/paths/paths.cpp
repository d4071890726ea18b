#include "base/paths/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace kavrin {

Paths Paths::system() {
    Paths paths;
    paths.home = qEnvironmentVariable("HOME");
    const QString appDir = QCoreApplication::instance() != nullptr
                               ? QCoreApplication::applicationDirPath()
                               : QDir::currentPath();
#ifdef Q_OS_MACOS
    paths.resourcesDir = QDir::cleanPath(appDir + QStringLiteral("/../Resources"));
#else
    paths.resourcesDir = appDir;
#endif
    paths.applications = QStringLiteral("/Applications");
    return paths;
}

} // namespace kavrin
