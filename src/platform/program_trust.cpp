/*
 * Runs checks on the file and then on its folder, returning the first reason that applies, worded
 * to follow the program's path in a log line.
 */
#include "platform/program_trust.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> writableByOthers(const struct stat &info, const QString &what) {
    if (info.st_uid != ::geteuid()) {
        return what + u" is not owned by the user"_s;
    }
    // Mode 0775 is refused for its group write bit; 0755 passes.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return what + u" is writable by others"_s;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> untrustedProgramReason(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Looks at the link itself rather than its target, which is how a symbolic link fails the
    // regular-file check.
    if (::lstat(native.constData(), &info) != 0) {
        return u"it does not exist"_s;
    }
    if (!S_ISREG(info.st_mode)) {
        return u"it is not a regular file"_s;
    }
    if ((info.st_mode & S_IXUSR) == 0) {
        return u"it is not executable"_s;
    }
    if (auto reason = writableByOthers(info, u"it"_s)) {
        return reason;
    }
    // Whoever can write to the folder can swap the file for another, whatever the file's own mode.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(folder.constData(), &info) != 0) {
        return u"its folder can't be read"_s;
    }
    return writableByOthers(info, u"its folder"_s);
}

} // namespace kavrin
