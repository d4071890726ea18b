/*
 * Checks how .env text becomes a ZeltaConfig and what happens when keys or the whole file are
 * missing. Parsing and checking are separate steps: fromText accepts incomplete text, and
 * serviceKeys is what throws, naming one key. loadFile adds reading from disk, with a Failure when
 * there is no file. The last test covers the app version and the default links.
 */
#include "base/config/zelta_config.h"

#include "base/async/errors.h"
#include "base/config/app_info.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Each entry is written in a different way: bare, in double quotes, with export and spaces around
// the equals sign and a comment behind it, and in single quotes with an equals sign inside the
// value.
const QString kComplete = uR"(# deployment
SUPABASE_URL=https://backend.example
SUPABASE_ANON_KEY="anon key"
export POSTHOG_HOST = https://analytics.example  # comment
POSTHOG_API_KEY='phc_123=456'
)"_s;

QString missingKeyText(const QString &key) {
    return u"Missing required environment key \""_s + key +
           u"\". Ensure the .env asset is present and loaded before ZeltaConfig is read."_s;
}

TEST(ZeltaConfig, ReadsTheFourKeys) {
    const ZeltaConfig config = ZeltaConfig::fromText(kComplete);
    EXPECT_EQ(config.supabaseUrl(), u"https://backend.example"_s);
    EXPECT_EQ(config.supabaseAnonKey(), u"anon key"_s);
    EXPECT_EQ(config.postHogHost(), u"https://analytics.example"_s);
    EXPECT_EQ(config.postHogApiKey(), u"phc_123=456"_s);
}

// Every row leaves out or empties one more key along the order POSTHOG_API_KEY, POSTHOG_HOST,
// SUPABASE_URL, SUPABASE_ANON_KEY. The second row lacks both POSTHOG_HOST and SUPABASE_ANON_KEY,
// and the host is the one named. The last row shows that a quoted empty value counts as missing.
TEST(ZeltaConfig, TheFirstMissingOrEmptyKeyInReadOrderIsReported) {
    const struct {
        QString text;
        QString reportedKey;
    } cases[] = {
        {QString(), u"POSTHOG_API_KEY"_s},
        {u"POSTHOG_API_KEY=k\nSUPABASE_URL=u"_s, u"POSTHOG_HOST"_s},
        {u"POSTHOG_API_KEY=k\nPOSTHOG_HOST=h\nSUPABASE_ANON_KEY=a"_s, u"SUPABASE_URL"_s},
        {u"POSTHOG_API_KEY=k\nPOSTHOG_HOST=h\nSUPABASE_URL=u\nSUPABASE_ANON_KEY="_s,
         u"SUPABASE_ANON_KEY"_s},
        {u"POSTHOG_API_KEY=\"\"\nPOSTHOG_HOST=h\nSUPABASE_URL=u\nSUPABASE_ANON_KEY=a"_s,
         u"POSTHOG_API_KEY"_s},
    };
    for (const auto &c : cases) {
        // Kept outside the try: incomplete text must not throw yet.
        const ZeltaConfig config = ZeltaConfig::fromText(c.text);
        try {
            config.serviceKeys();
            ADD_FAILURE() << "expected a failure for " << c.reportedKey.toStdString();
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), missingKeyText(c.reportedKey));
        }
    }
}

TEST(ZeltaConfig, AMissingFileFailsToLoad) {
    QTemporaryDir dir;
    EXPECT_THROW(ZeltaConfig::loadFile(dir.filePath(u".env"_s)), Failure);

    QFile file(dir.filePath(u".env"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kComplete.toUtf8());
    // Closing writes out what QFile has buffered, so loadFile finds the whole text.
    file.close();
    EXPECT_EQ(ZeltaConfig::loadFile(file.fileName()).serviceKeys().supabaseUrl,
              u"https://backend.example"_s);
}

TEST(AppInfo, VersionIsEmptyUntilInitialisedAndLinksHaveDefaults) {
    // The version is kept for the whole process, so this holds just as long as nothing run earlier
    // in it has called initAppVersion.
    EXPECT_TRUE(appVersion().isEmpty());
    initAppVersion();
    EXPECT_FALSE(appVersion().isEmpty());

    const LinkGlobals links = LinkGlobals::defaults();
    EXPECT_FALSE(links.domainName.endsWith(u'/'));
    EXPECT_TRUE(links.domainName.endsWith(links.domainNameNoScheme));
    EXPECT_FALSE(links.domainNameNoScheme.contains(u"://"_s));
    EXPECT_EQ(links.samplyLoginUrl, links.domainName + u"/auth/partner/samply"_s);
}

} // namespace
} // namespace kavrin
