#include "platform/secret_store.h"

#include "breakable_secret_store.h"
#include "log_capture.h"
#include "run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::BreakableSecretStore;

const QString key = u"samply_token"_s;

// The keychain failed one call (locked for a moment, or its service did not answer once): only
// that call falls back, whatever it was and however it failed, and what comes after is kept by the
// keychain, so the next start finds it.
TEST(RunFallbackSecretStore, AFailedCallFallsBackForThatCallOnly) {
    const std::vector<std::pair<const char *, std::function<void()>>> failures{
        {"no secret service", [] { throw SecretStoreUnavailable("Could not read from the secret store: locked"); }},
        {"another failure", [] { throw Failure("Could not read from the secret store: no answer"); }},
    };
    const std::vector<std::pair<const char *, std::function<void(RunFallbackSecretStore &)>>> firstCalls{
        {"a read", [](RunFallbackSecretStore &store) { EXPECT_EQ(test::runTask(store.read(key)), std::nullopt); }},
        {"a write", [](RunFallbackSecretStore &store) { test::runTask(store.write(key, u"t-old"_s)); }},
        {"a remove", [](RunFallbackSecretStore &store) { EXPECT_THROW(test::runTask(store.remove(key)), SecretNotRemoved); }},
    };
    for (const auto &[how, failure] : failures) {
        for (const auto &[what, firstCall] : firstCalls) {
            SCOPED_TRACE(std::string(what) + ", " + how);
            QTemporaryDir dir;
            const QString notes = dir.filePath(u"forgotten"_s);
            BreakableSecretStore platform;
            platform.failure = failure;
            {
                RunFallbackSecretStore store(platform, notes);
                platform.failing = 1;
                firstCall(store);
                // An account connected after the failure.
                test::runTask(store.write(key, u"t-new"_s));
                EXPECT_EQ(test::runTask(store.read(key)), u"t-new"_s);
                EXPECT_EQ(test::runTask(platform.kept.read(key)), u"t-new"_s);
            }
            RunFallbackSecretStore nextStart(platform, notes);
            EXPECT_EQ(test::runTask(nextStart.read(key)), u"t-new"_s);
            test::runTask(nextStart.remove(key));
            EXPECT_EQ(test::runTask(platform.kept.read(key)), std::nullopt);
        }
    }
}

// A value the keychain could not keep lasts for the run and is the one read back, though the
// keychain holds an older one; nothing reaches the caller, the log names the key, never the value.
TEST(RunFallbackSecretStore, AValueTheKeychainCouldNotKeepLastsForTheRun) {
    BreakableSecretStore platform;
    test::runTask(platform.kept.write(key, u"t-old"_s));
    RunFallbackSecretStore store(platform);
    test::LogCapture log;
    platform.failing = -1;
    EXPECT_NO_THROW(test::runTask(store.write(key, u"t-secret"_s)));
    EXPECT_EQ(test::runTask(store.read(key)), u"t-secret"_s);
    const QString lines = log.lines().join(u'\n');
    EXPECT_TRUE(lines.contains(u"The secret store could not keep \"samply_token\""_s)) << lines.toStdString();
    EXPECT_TRUE(lines.contains(u"it is kept for this run only"_s));
    EXPECT_FALSE(lines.contains(u"t-secret"_s));
}

// A logout while the keychain is locked: the caller is told, the run reads nothing any more, and
// the next start neither reads the token back nor keeps it once the keychain lets it go.
TEST(RunFallbackSecretStore, ARemovalTheKeychainRefusedIsToldAndNeverComesBack) {
    const struct {
        const char *name;
        bool withNotes;
        const char *tail;
    } cases[] = {
        {"noted on disk", true, "it won't be used again."},
        {"nowhere to note it", false, "it may be back at the next start."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString notes = c.withNotes ? dir.filePath(u"Zelta/forgotten"_s) : QString();
        BreakableSecretStore platform;
        {
            RunFallbackSecretStore store(platform, notes);
            test::runTask(store.write(key, u"t-1"_s));
            platform.failing = -1;
            try {
                test::runTask(store.remove(key));
                ADD_FAILURE() << "the refused removal was not told";
            } catch (const SecretNotRemoved &error) {
                EXPECT_EQ(error.forgotten(), c.withNotes);
                EXPECT_EQ(SecretNotRemoved(error, u"You are logged out"_s, u"your account"_s).message(),
                          u"You are logged out, but the keychain could not remove your account (The name "
                          u"org.freedesktop.secrets was not provided); "_s + QString::fromLatin1(c.tail));
            }
            EXPECT_EQ(test::runTask(store.read(key)), std::nullopt);
            EXPECT_EQ(test::runTask(platform.kept.read(key)), u"t-1"_s);
        }
        if (!c.withNotes) {
            continue;
        }
        // Still locked at the next start: nothing is read back.
        EXPECT_EQ(test::runTask(RunFallbackSecretStore(platform, notes).read(key)), std::nullopt);
        // Unlocked: the read removes it for good.
        platform.failing = 0;
        EXPECT_EQ(test::runTask(RunFallbackSecretStore(platform, notes).read(key)), std::nullopt);
        EXPECT_EQ(test::runTask(platform.kept.read(key)), std::nullopt);
        // A new account afterwards is kept and read back as ever.
        test::runTask(RunFallbackSecretStore(platform, notes).write(key, u"t-2"_s));
        EXPECT_EQ(test::runTask(RunFallbackSecretStore(platform, notes).read(key)), u"t-2"_s);
    }
}

// A working keychain keeps every secret itself.
TEST(RunFallbackSecretStore, AWorkingKeychainKeepsTheSecrets) {
    BreakableSecretStore platform;
    RunFallbackSecretStore store(platform);
    test::runTask(store.write(key, u"t-2"_s));
    EXPECT_EQ(test::runTask(platform.kept.read(key)), u"t-2"_s);
    EXPECT_EQ(test::runTask(store.read(key)), u"t-2"_s);
}

} // namespace
} // namespace kavrin
