#pragma once

#include <QCoroTask>
#include <QString>

#include <vector>

namespace kavrin {

// One entry of a zip archive's central directory.
struct ZipEntry {
    QString name;
    qint64 size = 0; // uncompressed, as declared
    bool isLink = false;
    int method = 0; // 0 stored, 8 deflated
    qint64 packedSize = 0;
    qint64 headerOffset = 0; // of its local header
};

// The entries of the zip archive at `path`, read from its central directory. Fails when the file is
// no zip archive this reader knows (Zip64 included, which no update archive needs).
std::vector<ZipEntry> readZipEntries(const QString &path);

// Fails, naming the entry, when unpacking the archive could write outside the target folder: an
// absolute name, a ".." part, a backslash, or an entry below one that is a link (names compared
// as a case-insensitive volume does, after "." parts and doubled slashes are dropped); also when
// the entries are declared to unpack to more than `maxBytes`.
void requireSafeZipEntries(const std::vector<ZipEntry> &entries, qint64 maxBytes, const QString &archiveName);

// Fails, naming the entry, unless each entry of the archive at `path` really unpacks to no more
// than its declared size: the unpacker writes what the data holds, whatever the directory says.
// Nothing is written while looking.
void requireDeclaredSizes(const QString &path, const std::vector<ZipEntry> &entries, const QString &archiveName);

// All the checks above on the archive at `path`, its data looked into off the UI thread (an
// archive may be hundreds of megabytes).
QCoro::Task<> requireSafeZipArchive(QString path, qint64 maxBytes, QString archiveName);

// Fails, naming the link, when a link under `folder` leads outside it (or is absolute). Links are
// never followed while looking.
void requireLinksInside(const QString &folder);

} // namespace kavrin
