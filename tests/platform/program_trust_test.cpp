/*
 * Checks which programs untrustedProgramReason turns down and the reason it gives; no value means
 * it has no objection. Each table case starts from the same accepted state, a 0755 file in a 0755
 * folder, and changes one thing about it, so the reason can be tied to that change. A file of
 * another user takes root to set up and has a test of its own.
 */
#include "platform/program_trust.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(ProgramTrust, OnlyAPlainExecutableNobodyElseCouldHavePlacedIsTrusted) {
    const struct {
        const char *name;
        // Runs last, on the finished setup; the first case leaves it untouched to show that it is
        // accepted.
        std::function<void(const QString &folder, const QString &program)> arrange;
        std::optional<QString> reason;
    } cases[] = {
        {"the user's own executable", [](const QString &, const QString &) {}, std::nullopt},
        {"missing", [](const QString &, const QString &p) { QFile::remove(p); }, u"it does not exist"_s},
        {"a link to an executable",
         [](const QString &f, const QString &p) {
             // The link leads to an acceptable executable, so it is the link itself that is
             // refused and not its target.
             QFile::rename(p, f + u"/real"_s);
             QFile::link(f + u"/real"_s, p);
         },
         u"it is not a regular file"_s},
        {"a folder",
         [](const QString &, const QString &p) {
             // A folder normally has execute bits too, so here the kind of file must decide and
             // not the mode.
             QFile::remove(p);
             QDir().mkdir(p);
         },
         u"it is not a regular file"_s},
        {"not executable", [](const QString &, const QString &p) { ::chmod(QFile::encodeName(p), 0644); },
         u"it is not executable"_s},
        {"group-writable", [](const QString &, const QString &p) { ::chmod(QFile::encodeName(p), 0775); },
         u"it is writable by others"_s},
        {"world-writable", [](const QString &, const QString &p) { ::chmod(QFile::encodeName(p), 0757); },
         u"it is writable by others"_s},
        {"in a folder anyone can write to", [](const QString &f, const QString &) { ::chmod(QFile::encodeName(f), 0777); },
         u"its folder is writable by others"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"version"_s);
        // The modes are set outright because the umask cuts down those of new files and folders:
        // with a umask of 002 this folder would come out as 0775.
        QDir().mkdir(folder);
        ::chmod(QFile::encodeName(folder), 0755);
        const QString program = folder + u"/main"_s;
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ::chmod(QFile::encodeName(program), 0755);
        c.arrange(folder, program);
        EXPECT_EQ(untrustedProgramReason(program), c.reason);
    }
}

TEST(ProgramTrust, AProgramOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    QTemporaryDir dir;
    const QString program = dir.filePath(u"main"_s);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(program), 0755);
    // The mode stays at the accepted 0755, which leaves the owner as the only thing to object to.
    ASSERT_EQ(::chown(QFile::encodeName(program), 65534, 65534), 0);
    EXPECT_EQ(untrustedProgramReason(program), u"it is not owned by the user"_s);
}

} // namespace
} // namespace kavrin
