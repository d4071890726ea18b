#pragma once

#include <QString>

#include <vector>

namespace kavrin {

// One entry of a zip archive's central directory.
struct ZipEntry {
    QString name;
    qint64 size = 0; // uncompressed
    bool isLink = false;
};

// The entries of the zip archive at `path`, read from its central directory. Fails when the file is
// no zip archive this reader knows (Zip64 included, which no update archive needs).
std::vector<ZipEntry> readZipEntries(const QString &path);

// Fails, naming the entry, when unpacking the archive could write outside the target folder: an
// absolute name, a ".." part, a backslash, or an entry below one that is a link; also when the
// entries unpack to more than `maxBytes`.
void requireSafeZipEntries(const std::vector<ZipEntry> &entries, qint64 maxBytes, const QString &archiveName);

// Fails, naming the link, when a link under `folder` leads outside it (or is absolute). Links are
// never followed while looking.
void requireLinksInside(const QString &folder);

} // namespace kavrin
