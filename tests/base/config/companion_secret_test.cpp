/*
 * Runs loadCompanionSecret against throwaway folders and checks what it leaves on disk, what it
 * returns and what it reports. Each test builds a SecretHome, changes its folder or file with
 * plain POSIX calls, then loads through SecretHome::load, which also gathers the notes. Two kinds
 * of trouble are told apart: a file or app folder that can be put right leads to one note and a
 * usable secret, while a folder that must not be touched leads to CompanionSecretError. The
 * SecretFolder argument decides which of the two an open folder gets.
 */
#include "base/config/companion_secret.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavrin {
namespace {

// lstat rather than stat, so a symbolic link is measured itself and not what it points to. The
// zeroed struct makes a path that isn't there read as mode 0, which fails the comparisons here
// instead of giving a random value.
mode_t modeOf(const std::string &path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // The mask drops the file type bits: a regular file with st_mode 0100600 comes out as 0600,
    // and a setuid, setgid or sticky bit would still show.
    return status.st_mode & 07777;
}

std::string contentOf(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    // A file that can't be opened puts nothing in the stream, so it reads as empty text.
    text << in.rdbuf();
    return text.str();
}

// The members are built in the order they are declared, and folder and file are worked out from
// root, so root must stay first. The folder itself is not made here: a first load starts with
// neither folder nor file.
struct SecretHome {
    QTemporaryDir root;
    std::string folder = root.filePath(QStringLiteral("Zelta")).toStdString();
    std::string file = folder + "/companion-secret";
    // Notes add up over all loads of one SecretHome, so a count of one after two loads means the
    // two together gave one.
    std::vector<std::string> notes;

    std::string load(SecretFolder whose = SecretFolder::appsOwn) {
        return loadCompanionSecret(file, [this](const std::string &note) { notes.push_back(note); }, whose);
    }
};

TEST(CompanionSecret, IsMadeOnceForTheUserAloneAndKept) {
    SecretHome a;
    const std::string secret = a.load();
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(modeOf(a.folder), 0700u);
    EXPECT_EQ(modeOf(a.file), 0600u);
    // The file is the header line a script hands to curl.
    EXPECT_EQ(contentOf(a.file), "X-Kavrin-Secret: " + secret + "\n");
    EXPECT_EQ(a.load(), secret);
    // Checked after both loads: neither making the secret nor reading it again is worth a note.
    EXPECT_TRUE(a.notes.empty());
    // Nothing of one user's secret is in another's.
    SecretHome b;
    EXPECT_NE(b.load(), secret);
}

TEST(CompanionSecret, AFileThatCouldNotKeepItIsMadeAnewAndTheLogSaysWhy) {
    const struct {
        const char *name;
        std::function<void(SecretHome &)> spoil;
        const char *why;
        // True where the secret itself was still good, as when just the folder's mode had to be
        // closed.
        bool sameSecret;
    } cases[] = {
        {"a file others can read", [](SecretHome &f) { ::chmod(f.file.c_str(), 0644); }, "was open to other users (mode 0644)",
         false},
        {"a file that holds no secret", [](SecretHome &f) { std::ofstream(f.file) << "X-Kavrin-Secret: 1234\n"; },
         "held no secret", false},
        {"a link in its place",
         [](SecretHome &f) {
             const std::string elsewhere = f.root.filePath(QStringLiteral("elsewhere")).toStdString();
             // Known text in the target shows whether the secret was written through the link or
             // the link was replaced.
             std::ofstream(elsewhere) << "keep me\n";
             ::unlink(f.file.c_str());
             // An ASSERT leaves just this lambda, not the test around it; the checks on the second
             // load would then fail in turn.
             ASSERT_EQ(::symlink(elsewhere.c_str(), f.file.c_str()), 0);
         },
         "was a link", false},
        {"a folder others can enter", [](SecretHome &f) { ::chmod(f.folder.c_str(), 0755); }, "it is now 0700", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SecretHome f;
        const std::string first = f.load();
        c.spoil(f);
        const std::string second = f.load();
        EXPECT_EQ(second == first, c.sameSecret);
        EXPECT_EQ(modeOf(f.file), 0600u);
        EXPECT_EQ(modeOf(f.folder), 0700u);
        EXPECT_EQ(contentOf(f.file), "X-Kavrin-Secret: " + second + "\n");
        // An ASSERT, since the checks below read notes[0], which doesn't exist in an empty list.
        ASSERT_EQ(f.notes.size(), 1u);
        EXPECT_NE(f.notes[0].find(c.why), std::string::npos) << f.notes[0];
        // The note goes to a log, so neither the new secret nor the old one may appear in it.
        EXPECT_EQ(f.notes[0].find(second), std::string::npos);
        EXPECT_EQ(f.notes[0].find(first), std::string::npos);
        // What a link pointed at is left as it was.
        if (const std::string elsewhere = f.root.filePath(QStringLiteral("elsewhere")).toStdString();
            QFile::exists(QString::fromStdString(elsewhere))) {
            EXPECT_EQ(contentOf(elsewhere), "keep me\n");
        }
    }
}

// A folder the user named is the user's to keep: one open to others is refused and left as it is
// (it may be the home folder); only the app's own folder is closed.
TEST(CompanionSecret, ANamedFolderOpenToOthersIsRefusedAndLeftAsItIs) {
    for (const bool hadSecret : {false, true}) {
        SCOPED_TRACE(hadSecret ? "with a secret in it" : "empty");
        SecretHome f;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f.folder)));
        // mkpath's result depends on the umask, so the mode is set outright. The load below needs
        // a closed folder to succeed when a secret is to be there beforehand.
        ASSERT_EQ(::chmod(f.folder.c_str(), 0700), 0);
        const std::string before = hadSecret ? f.load(SecretFolder::named) : std::string();
        ASSERT_EQ(::chmod(f.folder.c_str(), 0755), 0);
        try {
            f.load(SecretFolder::named);
            ADD_FAILURE() << "a secret was kept in a folder others can open";
        } catch (const CompanionSecretError &error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(f.folder + " is open to other users (mode 0755)"), std::string::npos) << text;
            // Searching for an empty string always matches at 0, so without an earlier secret a
            // newline is looked for instead.
            EXPECT_EQ(text.find(before.empty() ? "\n" : before), std::string::npos);
        }
        EXPECT_EQ(modeOf(f.folder), 0755u);
        // The refusal neither makes a file in the empty folder nor removes the one that was there.
        EXPECT_EQ(QFile::exists(QString::fromStdString(f.file)), hadSecret);
    }
    // A named folder that isn't there yet is made for the user alone.
    SecretHome fresh;
    EXPECT_EQ(fresh.load(SecretFolder::named).size(), 64u);
    EXPECT_EQ(modeOf(fresh.folder), 0700u);
}

TEST(CompanionSecret, AFolderThatIsNotTheUsersOwnIsRefused) {
    SecretHome linked;
    const std::string elsewhere = linked.root.filePath(QStringLiteral("elsewhere")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(elsewhere)));
    // The link stands where the app's own folder would be and leads to a folder of the same user,
    // so the link alone has to cause the refusal.
    ASSERT_EQ(::symlink(elsewhere.c_str(), linked.folder.c_str()), 0);
    EXPECT_THROW(linked.load(), CompanionSecretError);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(elsewhere + "/companion-secret")));

    // Changing a folder's owner takes root. The skip returns from the test here, after the linked
    // folder has been checked.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user here";
    }
    SecretHome foreign;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(foreign.folder)));
    ASSERT_EQ(::chown(foreign.folder.c_str(), 65534, 65534), 0);
    try {
        foreign.load();
        ADD_FAILURE() << "a folder of another user was used";
    } catch (const CompanionSecretError &error) {
        EXPECT_NE(std::string(error.what()).find("belongs to another user (uid 65534)"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(foreign.file)));
}

} // namespace
} // namespace kavrin
