/*
 * Works out the program's folders; system() starts from fromEnvironment and changes only the
 * companions' home.
 */
#include "base/paths/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kavrin {

Paths Paths::fromEnvironment(const QProcessEnvironment &environment, const QString &appDir) {
    Paths paths;
    paths.home = environment.value(QStringLiteral("HOME"));
#ifdef Q_OS_MACOS
    // cleanPath resolves the ".." in the text alone: "X/MacOS/../Resources" becomes "X/Resources".
    paths.resourcesDir = QDir::cleanPath(appDir + QStringLiteral("/../Resources"));
#else
    paths.resourcesDir = appDir;
#endif
    paths.applications = QString::fromLatin1(kApplications);
    paths.companionHome = paths.home;
    return paths;
}

Paths Paths::system() {
    // applicationDirPath needs an application object; without one the current folder stands in.
    const QString appDir = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                                   : QDir::currentPath();
    Paths paths = fromEnvironment(QProcessEnvironment::systemEnvironment(), appDir);
    if (const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        !documents.isEmpty()) {
        // path() drops the last part, so "/u/Documents" gives "/u".
        paths.companionHome = QFileInfo(documents).path();
    }
    return paths;
}

} // namespace kavrin
