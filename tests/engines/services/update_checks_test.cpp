/*
 * Checks the barriers an update archive has to pass: its signature, its hash, its entry list, its
 * unpacked sizes and the links it leaves on disk. The signature tests make fresh keys and vary one
 * input at a time. The zip tests write real archives into a temporary folder, list them with
 * readZipEntries and pass the list to requireSafeZipEntries, or hand the whole file to
 * requireSafeZipArchive. requireLinksInside works later, on a folder tree instead of an archive.
 * The archive and link checks report a refusal by throwing Failure.
 */
#include "base/async/errors.h"
#include "engines/services/update_signature.h"
#include "engines/services/zip_entries.h"
#include "run_task.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::ZipItem;

// Unix modes in octal: the leading 0100000 marks a regular file and 0120000 a symbolic link, with
// the permission bits in the last three digits.
constexpr unsigned kExecutable = 0100755;
constexpr unsigned kLink = 0120777;

TEST(UpdateSignature, FitsOneArchiveOfOneVersionUnderOneKey) {
    const UpdateKeyPair keys = generateUpdateKeys();
    const auto publicKey = decodeUpdatePublicKey(QString::fromLatin1(keys.publicKeyBase64));
    ASSERT_TRUE(publicKey);
    const QByteArray digest = QByteArray(64, 'a');
    const QByteArray signature =
        signUpdateText(keys.secretKeyBase64, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, digest));
    const auto otherKey = decodeUpdatePublicKey(QString::fromLatin1(generateUpdateKeys().publicKeyBase64));

    struct Case {
        const char *what;
        QByteArray key;
        QByteArray text;
        QByteArray signature;
        bool valid;
    };
    // Each row after the first departs from it in exactly one input, so a wrong result points at
    // the part of the signed text, the key or the signature that isn't being checked.
    const Case cases[] = {
        {"the signed archive", *publicKey, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, digest), signature, true},
        {"another path", *publicKey, updateSignedText(u"0.2.0"_s, u"application/manager.zip"_s, digest), signature, false},
        {"another version", *publicKey, updateSignedText(u"0.2.1"_s, u"application/application.zip"_s, digest), signature, false},
        {"another content", *publicKey, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, QByteArray(64, 'b')), signature, false},
        {"another key", *otherKey, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, digest), signature, false},
        {"no base64", *publicKey, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, digest), "not base64!", false},
        {"no signature", *publicKey, updateSignedText(u"0.2.0"_s, u"application/application.zip"_s, digest), "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verifyUpdateSignature(c.key, c.text, c.signature), c.valid);
    }
    // The last key is well-formed base64 but holds 31 bytes, so the decoded length has to be
    // checked as well as the encoding.
    for (const QString &key : {u""_s, u"abc"_s, QString::fromLatin1(QByteArray(31, 'k').toBase64())}) {
        EXPECT_FALSE(decodeUpdatePublicKey(key)) << key.toStdString();
    }
}

TEST(UpdateSignature, HashesTheFileOnAWorker) {
    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.zip"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closing flushes QFile's buffer; hashing before that could read an empty file.
    file.close();
    EXPECT_EQ(test::runTask(sha256HexOfFile(file.fileName())),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_THROW(test::runTask(sha256HexOfFile(dir.filePath(u"missing.zip"_s))), Failure);
}

TEST(ZipEntries, RefusesEveryEntryThatCouldWriteOutsideItsFolder) {
    struct Case {
        const char *what;
        std::vector<ZipItem> items;
        const char *refusal; // empty: taken
    };
    // An item gives the name, the data, the Unix mode, whether the data is deflated, the declared
    // size, the checksum and the host that made the entry. For a link the data is its target. In
    // "a/../../x" the first part goes one level down and the next two go up twice, ending one
    // level above the folder.
    const std::vector<Case> cases = {
        {"a bundle with an inner link",
         {{u"Kavrin.app/Contents/MacOS/Kavrin"_s, "#!/bin/sh\n", kExecutable},
          {u"Kavrin.app/Contents/Frameworks/Current"_s, "A", kLink}},
         ""},
        {"an absolute name", {{u"/etc/passwd"_s, "x"}}, "is not a relative path"},
        {"a climb", {{u"a/../../x"_s, "x"}}, "climbs out of its folder"},
        {"a backslash", {{u"a\\..\\x"_s, "x"}}, "is not a relative path"},
        {"an entry below a link", {{u"lib"_s, "/tmp", kLink}, {u"lib/x"_s, "x"}}, "lies below a link"},
        // The unpackers drop "." parts and doubled slashes, and a case-insensitive volume has one
        // folder for "Lib" and "lib".
        {"a ./ entry below a link", {{u"a"_s, "/tmp", kLink}, {u"./a/x"_s, "x"}}, "lies below a link"},
        {"a doubled slash below a link", {{u"a"_s, "/tmp", kLink}, {u"a//x"_s, "x"}}, "lies below a link"},
        {"a link named with ./", {{u"./a/./"_s, "/tmp", kLink}, {u"a/x"_s, "x"}}, "lies below a link"},
        {"a link in another case", {{u"Lib"_s, "/tmp", kLink}, {u"lib/x"_s, "x"}}, "lies below a link"},
        // Unpackers take the mode of an entry made on another host as well.
        {"a link made on MS-DOS", {{u"lib"_s, "/tmp", kLink, false, 0, 0, 0}, {u"lib/x"_s, "x"}}, "lies below a link"},
        {"a link made on NTFS", {{u"lib"_s, "/tmp", kLink, false, 0, 0, 10}, {u"lib/x"_s, "x"}}, "lies below a link"},
        {"a link made on OS X", {{u"lib"_s, "/tmp", kLink, false, 0, 0, 19}, {u"lib/x"_s, "x"}}, "lies below a link"},
        {"a ./ climb", {{u"./../x"_s, "x"}}, "climbs out of its folder"},
        {"too much", {{u"big"_s, QByteArray(2048, 'x')}}, "unpacks to more than"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(u"a.zip"_s);
        ASSERT_TRUE(test::writeZip(path, c.items));
        const auto entries = readZipEntries(path);
        // Listing has to succeed for the dangerous archives too; refusing them is left to the next
        // step. A count that differs would also show entries lost or left over from the previous
        // case, which used the same path.
        ASSERT_EQ(entries.size(), c.items.size());
        if (std::string(c.refusal).empty()) {
            // The limit of 1024 covers the unpacked total: this bundle declares 10 + 1 bytes,
            // while the "too much" case brings 2048.
            EXPECT_NO_THROW(requireSafeZipEntries(entries, 1024, u"a.zip"_s));
            // Shows that the link was recognised as one and accepted because of where it sits, not
            // because its mode was overlooked.
            EXPECT_TRUE(entries[1].isLink);
        } else {
            try {
                requireSafeZipEntries(entries, 1024, u"a.zip"_s);
                ADD_FAILURE() << "taken";
            } catch (const Failure &error) {
                EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.refusal))) << error.message().toStdString();
            }
        }
    }
}

TEST(ZipEntries, EachEntryMayUnpackToNoMoreThanItDeclares) {
    // 27 bytes repeated 40 times make 1080, so the "one byte more" case declares 1079.
    const QByteArray text = QByteArray("a line of the local server\n").repeated(40);
    struct Case {
        const char *what;
        ZipItem item;
        const char *refusal; // empty: taken
    };
    // The declared size is only a claim in the archive, so these cases can be told apart only by
    // unpacking the data and counting what comes out.
    const std::vector<Case> cases = {
        {"stored", {u"main"_s, text, kExecutable}, ""},
        {"deflated as declared",
         {u"main"_s, test::deflated(text), kExecutable, true, quint32(text.size()), test::zipCrc32(text)}, ""},
        {"declared 10 B, unpacks to 512 MiB",
         {u"main"_s, test::deflatedZeros(512), kExecutable, true, 10}, "unpacks to more than its declared 10 bytes"},
        {"one byte more than declared",
         {u"main"_s, test::deflated(text), kExecutable, true, quint32(text.size() - 1)},
         "unpacks to more than its declared"},
        {"cut short", {u"main"_s, test::deflated(text).left(8), kExecutable, true, quint32(text.size())},
         "holds damaged data"},
        {"not deflate data", {u"main"_s, QByteArray(64, '\xff'), kExecutable, true, 64}, "holds damaged data"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(u"main.zip"_s);
        ASSERT_TRUE(test::writeZip(path, {c.item}));
        // Stays empty when nothing is thrown, so one string covers both outcomes and an unexpected
        // refusal is printed with its reason.
        QString refusal;
        try {
            // The total limit is 1 MiB. An entry that declares 10 bytes fits it easily, which is
            // why the limit on declared sizes can't replace the check of each entry while it
            // unpacks.
            test::runTask(requireSafeZipArchive(path, 1 << 20, u"main.zip"_s));
        } catch (const Failure &error) {
            refusal = error.message();
        }
        if (std::string(c.refusal).empty()) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.startsWith(u"main.zip holds the entry \"main\", which "_s + QString::fromLatin1(c.refusal)))
                << refusal.toStdString();
        }
    }
}

TEST(ZipEntries, AFileThatIsNoZipIsRefused) {
    QTemporaryDir dir;
    // The first content is shorter than the 22-byte end record every zip needs; the second is long
    // enough but has no such record in it.
    for (const QByteArray &content : {QByteArray("short"), QByteArray(4096, 'z')}) {
        QFile file(dir.filePath(u"a.zip"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_THROW(readZipEntries(file.fileName()), Failure);
    }
}

TEST(ZipEntries, LinksMayOnlyLeadWithinTheUnpackedFolder) {
    struct Case {
        const char *target;
        bool inside;
    };
    // Targets count from the link's own folder, pack/Frameworks/Versions. "../Versions/A" leaves
    // that folder and comes back, whereas "../../../outside" passes Frameworks and pack and ends
    // beside pack.
    for (const Case &c : {Case{"A", true}, Case{"../Versions/A", true}, Case{"../../../outside", false},
                          Case{"/etc", false}}) {
        SCOPED_TRACE(c.target);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"pack/Frameworks/Versions"_s));
        // Creating a link doesn't need its target, and "A" is never made, so a dangling link is
        // accepted as long as its path stays inside.
        std::filesystem::create_symlink(c.target, (dir.path() + u"/pack/Frameworks/Versions/Current"_s).toStdString());
        if (c.inside) {
            EXPECT_NO_THROW(requireLinksInside(dir.filePath(u"pack"_s)));
        } else {
            EXPECT_THROW(requireLinksInside(dir.filePath(u"pack"_s)), Failure);
        }
    }
}

} // namespace
} // namespace kavrin
