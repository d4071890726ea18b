/*
 * Vets an update archive before and after it is unpacked, throwing a Failure at the first thing it
 * refuses. The archive check reads the central directory at the end of the file into a list of
 * entries, judges their names, links and declared total size from that list alone, and then
 * inflates each deflated entry into a throwaway buffer to see that it does not outgrow its
 * declared size. That last step gives the size limit its force, since the total is summed from
 * declared sizes. The link check is separate and walks a folder already on disk.
 */
#include "engines/services/zip_entries.h"

#include "base/async/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEntrySignature = 0x02014b50;
constexpr qsizetype kEndSize = 22;
constexpr qsizetype kEntrySize = 46;
constexpr qsizetype kMaxComment = 0xFFFF;

// Zip numbers are little-endian: the bytes 16 00 (hex) give 22. The quint8 casts matter because a
// plain char may be signed, and 0xFF would otherwise widen to -1 and spoil the result.
quint16 le16(const char *p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// Each byte is widened to quint32 before its shift, so a high top byte never lands in the sign bit
// of an int. The bytes 50 4b 05 06 give 0x06054b50, which is kEndSignature.
quint32 le32(const char *p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

[[noreturn]] void notAZip(const QString &path, const QString &why) {
    throw Failure(u"%1 is not a zip archive the updater takes: %2"_s.arg(QFileInfo(path).fileName(), why));
}

// The path an entry lands on, as the unpackers and a case-insensitive volume see it: "./a//x"
// and "A/x" are the same file as "a/x". A ".." part is kept for the caller to refuse.
QString sameOnDisk(const QString &name) {
    QStringList parts;
    for (const QString &part : name.split(u'/')) {
        if (!part.isEmpty() && part != u"."_s) {
            parts << part;
        }
    }
    // The folded result serves for comparing only; "./A//x" becomes "a/x", which need not be the
    // name the entry is written under.
    return parts.join(u'/').toCaseFolded();
}

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qsizetype kLocalSize = 30;
constexpr int kStored = 0;
constexpr int kDeflated = 8;
constexpr qsizetype kChunk = 64 * 1024;

// How many bytes the entry's data unpacks to, counted up to one past its declared size.
qint64 unpackedSize(QFile &file, const ZipEntry &entry, const QString &archiveName) {
    const auto refuse = [&](const QString &why) -> Failure {
        return Failure(u"%1 holds the entry \"%2\", which %3"_s.arg(archiveName, entry.name, why));
    };
    if (!file.seek(entry.headerOffset)) {
        throw refuse(u"lies outside the file"_s);
    }
    const QByteArray header = file.read(kLocalSize);
    if (header.size() != kLocalSize || le32(header.constData()) != kLocalSignature) {
        throw refuse(u"has a damaged header"_s);
    }
    // The name and extra lengths come from the local header, because they may differ from those in
    // the central directory. With a header at 100, a 5-byte name and 28 extra bytes, the data
    // starts at 100 + 30 + 5 + 28 = 163.
    const qint64 dataStart = entry.headerOffset + kLocalSize + le16(header.constData() + 26) + le16(header.constData() + 28);
    if (dataStart + entry.packedSize > file.size() || !file.seek(dataStart)) {
        throw refuse(u"lies outside the file"_s);
    }
    // Stored data is its own unpacked form, so the packed size is the answer and nothing needs
    // reading.
    if (entry.method == kStored) {
        return entry.packedSize;
    }
    if (entry.method != kDeflated) {
        throw refuse(u"is packed in a way the updater does not take"_s);
    }
    // Zeroing the struct gives zlib its default allocators and leaves avail_in at 0, which makes
    // the first round of the loop read from the file.
    z_stream stream{};
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        throw refuse(u"could not be looked into"_s);
    }
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    QByteArray in(kChunk, Qt::Uninitialized);
    QByteArray out(kChunk, Qt::Uninitialized);
    qint64 left = entry.packedSize;
    qint64 produced = 0;
    for (;;) {
        // Refills only once zlib has used up the previous chunk, as the buffer is overwritten.
        // `left` counts the bytes still unread, so a read never runs into the next entry.
        if (stream.avail_in == 0 && left > 0) {
            const qint64 got = file.read(in.data(), qMin<qint64>(kChunk, left));
            if (got <= 0) {
                throw refuse(u"could not be read"_s);
            }
            left -= got;
            stream.next_in = reinterpret_cast<Bytef *>(in.data());
            stream.avail_in = uInt(got);
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        produced += out.size() - qint64(stream.avail_out);
        // Enough to know it lies: the rest is never unpacked.
        if (status == Z_STREAM_END || produced > entry.size) {
            return produced;
        }
        // Z_BUF_ERROR means no progress was possible, which is harmless only while more input can
        // be fetched. Data that stops before its end marker finishes here with `left` at 0 and is
        // refused, so the loop cannot spin.
        const bool wantsMore = status == Z_BUF_ERROR && stream.avail_in == 0 && left > 0;
        if (status != Z_OK && !wantsMore) {
            throw refuse(u"holds damaged data"_s);
        }
    }
}

} // namespace

std::vector<ZipEntry> readZipEntries(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(u"%1 could not be opened: %2"_s.arg(path, file.errorString()));
    }
    const qint64 size = file.size();
    if (size < kEndSize) {
        notAZip(path, u"too short"_s);
    }
    // The end record is followed by a comment of at most 65535 bytes, so only the tail can hold
    // it. For a file of 100000 bytes the search starts at 100000 - 22 - 65535 = 34443.
    const qint64 tailStart = qMax<qint64>(0, size - kEndSize - kMaxComment);
    file.seek(tailStart);
    const QByteArray tail = file.read(size - tailStart);
    qsizetype end = -1;
    // Searches backwards and accepts a signature only if its comment length reaches exactly to the
    // end of the file, so the same four bytes by chance elsewhere are passed over.
    for (qsizetype at = tail.size() - kEndSize; at >= 0; --at) {
        if (le32(tail.constData() + at) == kEndSignature &&
            at + kEndSize + le16(tail.constData() + at + 20) == tail.size()) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        notAZip(path, u"no end of central directory"_s);
    }
    const char *e = tail.constData() + end;
    const quint16 count = le16(e + 10);
    const quint32 directorySize = le32(e + 12);
    const quint32 directoryOffset = le32(e + 16);
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || count != le16(e + 8)) {
        notAZip(path, u"split archives are not taken"_s);
    }
    // All ones in these fields mean the real value is in a Zip64 record, which is not read here.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        notAZip(path, u"Zip64 is not taken"_s);
    }
    // Summed in 64 bits, since two 32-bit values could wrap round and pass. The directory must end
    // no later than the end record begins.
    if (qint64(directoryOffset) + directorySize > tailStart + end) {
        notAZip(path, u"the central directory lies outside the file"_s);
    }
    file.seek(directoryOffset);
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != qsizetype(directorySize)) {
        notAZip(path, u"the central directory is cut short"_s);
    }

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + kEntrySize > directory.size() || le32(directory.constData() + at) != kEntrySignature) {
            notAZip(path, u"a damaged central directory"_s);
        }
        const char *h = directory.constData() + at;
        const quint16 method = le16(h + 10);
        const quint32 compressed = le32(h + 20);
        const quint32 uncompressed = le32(h + 24);
        const quint16 nameLength = le16(h + 28);
        const quint16 extraLength = le16(h + 30);
        const quint16 commentLength = le16(h + 32);
        const quint32 external = le32(h + 38);
        // The three variable lengths are checked before the name is read, which keeps the read
        // below and the next step of `at` inside the buffer.
        if (at + kEntrySize + nameLength + extraLength + commentLength > directory.size()) {
            notAZip(path, u"a damaged central directory"_s);
        }
        const quint32 headerOffset = le32(h + 42);
        if (uncompressed == 0xFFFFFFFF || compressed == 0xFFFFFFFF || headerOffset == 0xFFFFFFFF) {
            notAZip(path, u"Zip64 is not taken"_s);
        }
        ZipEntry entry;
        entry.name = QString::fromUtf8(h + kEntrySize, nameLength);
        entry.size = uncompressed;
        // Whatever host the directory names: unpackers take Unix modes from entries made elsewhere
        // too, and one that says "link" is unpacked as a link.
        entry.isLink = S_ISLNK(external >> 16);
        entry.method = method;
        entry.packedSize = compressed;
        entry.headerOffset = headerOffset;
        entries.push_back(std::move(entry));
        at += kEntrySize + nameLength + extraLength + commentLength;
    }
    return entries;
}

void requireSafeZipEntries(const std::vector<ZipEntry> &entries, qint64 maxBytes, const QString &archiveName) {
    // Links are gathered in a pass of their own because an entry may be listed before the link it
    // lies below.
    QSet<QString> links;
    for (const ZipEntry &entry : entries) {
        if (entry.isLink) {
            links.insert(sameOnDisk(entry.name));
        }
    }
    qint64 total = 0;
    for (const ZipEntry &entry : entries) {
        const QString &name = entry.name;
        const auto refuse = [&](const QString &why) {
            throw Failure(u"%1 holds the entry \"%2\", which %3"_s.arg(archiveName, name, why));
        };
        if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)) ||
            (name.size() > 1 && name.at(1) == u':')) {
            refuse(u"is not a relative path"_s);
        }
        const QStringList parts = sameOnDisk(name).split(u'/');
        QString prefix;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts[i] == u".."_s) {
                refuse(u"climbs out of its folder"_s);
            }
            prefix += (i == 0 ? QString() : u"/"_s) + parts[i];
            // Only parent folders are looked up, so a link itself passes. If "a" is a link, "A/x"
            // is refused at the prefix "a".
            if (i + 1 < parts.size() && links.contains(prefix)) {
                refuse(u"lies below a link"_s);
            }
        }
        total += entry.size;
        if (total > maxBytes) {
            throw Failure(u"%1 unpacks to more than %2 bytes"_s.arg(archiveName).arg(maxBytes));
        }
    }
}

// The entries must come from this same file, as their offsets and packed sizes steer the reads.
// Unpacking to less than declared is accepted.
void requireDeclaredSizes(const QString &path, const std::vector<ZipEntry> &entries, const QString &archiveName) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(u"%1 could not be opened: %2"_s.arg(path, file.errorString()));
    }
    for (const ZipEntry &entry : entries) {
        if (unpackedSize(file, entry, archiveName) > entry.size) {
            throw Failure(u"%1 holds the entry \"%2\", which unpacks to more than its declared %3 bytes"_s.arg(
                archiveName, entry.name).arg(entry.size));
        }
    }
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> requireSafeZipArchive(QString path, qint64 maxBytes, QString archiveName) {
    std::vector<ZipEntry> entries = readZipEntries(path);
    requireSafeZipEntries(entries, maxBytes, archiveName);
    // Inflating whole archives is slow, so it runs on a pool thread. A Failure there comes back as
    // its message and is thrown anew after the await; an empty string means the archive passed.
    const QString refused = co_await QtConcurrent::run([path, entries = std::move(entries), archiveName]() -> QString {
        try {
            requireDeclaredSizes(path, entries, archiveName);
        } catch (const Failure &failure) {
            return failure.message();
        }
        return {};
    });
    if (!refused.isEmpty()) {
        throw Failure(refused);
    }
}

void requireLinksInside(const QString &folder) {
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // QDir::System also brings up links whose target does not exist, which would otherwise be
    // skipped.
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories); // FollowSymlinks is off: links are looked at, not entered
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isSymLink()) {
            continue;
        }
        std::error_code error;
        // Reads the link's text as stored, so an absolute target can be told from a relative one.
        // A failed read gives an empty target, which is refused below.
        const QString target =
            QString::fromStdString(std::filesystem::read_symlink(path.toStdString(), error).string());
        const QString resolved =
            QDir::cleanPath(QDir::isAbsolutePath(target) ? target : info.absolutePath() + u'/' + target);
        // The added slash keeps a sibling out: with root /u/app, a link to /u/app-old/x does not
        // match. From /u/app/lib, "../x" resolves to /u/app/x and passes, while "../../x" gives
        // /u/x and is refused.
        if (target.isEmpty() || QDir::isAbsolutePath(target) ||
            !(resolved == root || resolved.startsWith(root + u'/'))) {
            throw Failure(u"The link %1 leads outside the update"_s.arg(QDir(root).relativeFilePath(path)));
        }
    }
}

} // namespace kavrin
