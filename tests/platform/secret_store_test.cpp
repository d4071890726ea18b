#include "platform/secret_store.h"

#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A platform store that holds values until it is made to fail, as the Secret Service does when
// its bus can't be reached; every call is counted.
class BreakableStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++calls;
        failIfBroken();
        co_return co_await kept_.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        ++calls;
        failIfBroken();
        co_await kept_.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        ++calls;
        failIfBroken();
        co_await kept_.remove(std::move(key));
    }

    std::function<void()> failure;
    int calls = 0;

private:
    void failIfBroken() const {
        if (failure) failure();
    }
    MemorySecretStore kept_;
};

const QString rawText = u"Could not write to the secret store: Failed to execute child process \u201cdbus-launch\u201d"_s;

// Whatever way the platform's store fails, the run goes on with what it was handed: nothing
// reaches the caller, the reason is logged once in plain words, and the store isn't asked again.
TEST(RunFallbackSecretStore, AFailingPlatformStoreKeepsSecretsForTheRun) {
    const std::vector<std::pair<const char *, std::function<void()>>> failures{
        {"no secret service", [] { throw SecretStoreUnavailable(rawText); }},
        {"another failure", [] { throw Failure(rawText); }},
    };
    for (const auto &[name, failure] : failures) {
        SCOPED_TRACE(name);
        BreakableStore platform;
        platform.failure = failure;
        RunFallbackSecretStore store(platform);
        test::LogCapture log;

        EXPECT_NO_THROW(test::runTask(store.write(u"samply_token"_s, u"t-1"_s)));
        EXPECT_EQ(test::runTask(store.read(u"samply_token"_s)), u"t-1"_s);
        EXPECT_NO_THROW(test::runTask(store.remove(u"samply_token"_s)));
        EXPECT_EQ(test::runTask(store.read(u"samply_token"_s)), std::nullopt);

        EXPECT_FALSE(store.platformUsable());
        EXPECT_EQ(platform.calls, 1);
        const QStringList plain = log.messages().filter(u"No secret store is available"_s);
        ASSERT_EQ(plain.size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(plain.front().contains(u"kept for this run only"_s));
    }
}

// A working platform store keeps every secret itself.
TEST(RunFallbackSecretStore, AWorkingPlatformStoreKeepsTheSecrets) {
    BreakableStore platform;
    RunFallbackSecretStore store(platform);
    test::runTask(store.write(u"samply_token"_s, u"t-2"_s));
    EXPECT_EQ(test::runTask(platform.read(u"samply_token"_s)), u"t-2"_s);
    EXPECT_EQ(test::runTask(store.read(u"samply_token"_s)), u"t-2"_s);
    EXPECT_TRUE(store.platformUsable());
}

} // namespace
} // namespace kavrin
