#pragma once

// For tests of the updater: writes a zip archive with Unix modes, so an entry can be an executable,
// a link, or a name no zipper would write ("/abs", "../up"); entries are stored, or deflated with
// whatever size they claim.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

#include <zlib.h>

namespace kavrin::test {

struct ZipItem {
    QString name;
    QByteArray data;          // for a link: its target; deflated: the raw deflate stream
    unsigned mode = 0100644;  // st_mode: 0100755 an executable, 0120777 a link, 040755 a folder
    bool deflated = false;
    // For a deflated entry: the size and CRC its directory entries declare, true or not.
    quint32 declaredSize = 0;
    quint32 declaredCrc = 0;
    // The host the directory says made the entry: 3 Unix, 0 MS-DOS, 10 NTFS, 19 OS X.
    quint8 madeBy = 3;
};

inline quint32 zipCrc32(const QByteArray &data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A raw deflate stream of `chunks` times `chunk` zero bytes, made without packing them all: one
// chunk is packed with a full flush (no history reaches past it) and its bytes repeated.
inline QByteArray deflatedZeros(int chunks, int chunk = 1 << 20) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(chunk, '\0');
    QByteArray block(int(deflateBound(&stream, uLong(chunk))) + 64, Qt::Uninitialized);
    const auto pack = [&](const QByteArray &in, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef *>(block.data());
        stream.avail_out = uInt(block.size());
        deflate(&stream, flush);
        return block.left(block.size() - int(stream.avail_out));
    };
    QByteArray out = pack(zeros, Z_FULL_FLUSH).repeated(chunks);
    out += pack(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// `data` as a raw deflate stream.
inline QByteArray deflated(const QByteArray &data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(out.size() - int(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

inline bool writeZip(const QString &path, const std::vector<ZipItem> &items) {
    const auto le16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto le32 = [&](QByteArray &out, quint32 v) {
        le16(out, quint16(v & 0xFFFF));
        le16(out, quint16(v >> 16));
    };
    QByteArray body;
    QByteArray directory;
    for (const ZipItem &item : items) {
        const QByteArray name = item.name.toUtf8();
        const quint32 crc = item.deflated ? item.declaredCrc : zipCrc32(item.data);
        const quint16 method = item.deflated ? 8 : 0;
        const quint32 size = item.deflated ? item.declaredSize : quint32(item.data.size());
        const quint32 offset = quint32(body.size());
        le32(body, 0x04034b50);
        le16(body, 10);
        le16(body, 0x0800); // names in UTF-8
        le16(body, method);
        le16(body, 0);
        le16(body, 0x21);   // 1980-01-01
        le32(body, crc);
        le32(body, quint32(item.data.size()));
        le32(body, size);
        le16(body, quint16(name.size()));
        le16(body, 0);
        body.append(name).append(item.data);

        le32(directory, 0x02014b50);
        le16(directory, quint16(item.madeBy << 8 | 0x1E)); // zip 3.0
        le16(directory, 10);
        le16(directory, 0x0800);
        le16(directory, method);
        le16(directory, 0);
        le16(directory, 0x21);
        le32(directory, crc);
        le32(directory, quint32(item.data.size()));
        le32(directory, size);
        le16(directory, quint16(name.size()));
        le16(directory, 0);
        le16(directory, 0);
        le16(directory, 0);
        le16(directory, 0);
        le32(directory, quint32(item.mode) << 16);
        le32(directory, offset);
        directory.append(name);
    }
    QByteArray end;
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, quint16(items.size()));
    le16(end, quint16(items.size()));
    le32(end, quint32(directory.size()));
    le32(end, quint32(body.size()));
    le16(end, 0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(body + directory + end) >= 0;
}

} // namespace kavrin::test
