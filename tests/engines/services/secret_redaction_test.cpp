/*
 * Checks what redactSecrets replaces with [redacted] and what it leaves alone, first in free text,
 * then in JSON. Both tests compare the whole result with an expected one, so they fail when a
 * secret stays in and also when ordinary content is lost.
 */
#include "engines/services/secret_redaction.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(SecretRedaction, TakesOutWhatLooksLikeASecretAndKeepsTheRest) {
    // The expected text also fixes where a value ends: in apiKey=phc_1&x=2 the cut stops at the
    // ampersand, and in the JSON row at the comma, so what follows survives.
    const struct {
        QString text;
        QString redacted;
    } cases[] = {
        {u"refresh_token=abc123def"_s, u"refresh_token=[redacted]"_s},
        {u"{\"access_token\":\"abc\",\"n\":1}"_s, u"{\"access_token\":[redacted],\"n\":1}"_s},
        {u"password: 'p w'"_s, u"password: [redacted]"_s},
        {u"SUPABASE_ANON_KEY=eyJx"_s, u"SUPABASE_ANON_KEY=[redacted]"_s},
        {u"Authorization: Bearer abcdef123456"_s, u"Authorization: [redacted]"_s},
        {u"sent Bearer abcdef123456 along"_s, u"sent Bearer [redacted] along"_s},
        {u"token eyJhbGciOi.eyJzdWIiOi.sig-nat_ure end"_s, u"token [redacted] end"_s},
        {u"apiKey=phc_1&x=2"_s, u"apiKey=[redacted]&x=2"_s},
        // Secret words in any case.
        {u"DB_PASSWORD=hunter22"_s, u"DB_PASSWORD=[redacted]"_s},
        {u"Credential: abc"_s, u"Credential: [redacted]"_s},
        {u"BASIC dXNlcjpwYXNz"_s, u"BASIC [redacted]"_s},
        // Ordinary lines stay as they are.
        {u"⚠️ Token expired. Attempting to refresh session..."_s, u"⚠️ Token expired. Attempting to refresh session..."_s},
        {u"Imported 3 tracks into Session=Song A"_s, u"Imported 3 tracks into Session=Song A"_s},
        {u"key=value secretary"_s, u"key=value secretary"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(redactSecrets(c.text), c.redacted) << c.text.toStdString();
    }
}

TEST(SecretRedaction, SecretNamedPropertiesLoseTheirValuesAtAnyDepth) {
    const nlohmann::ordered_json properties = {
        {"email", "ana@example.com"},
        {"refreshToken", "r"},
        {"list", {{{"api_key", "k"}, {"name", "n"}}}},
        {"password", nullptr},
    };
    // The api_key inside the list shows that the search goes below the top level. A null under a
    // secret name stays null and does not become the marker string.
    const nlohmann::ordered_json expected = {
        {"email", "ana@example.com"},
        {"refreshToken", "[redacted]"},
        {"list", {{{"api_key", "[redacted]"}, {"name", "n"}}}},
        {"password", nullptr},
    };
    EXPECT_EQ(redactSecrets(properties), expected);
}

} // namespace
} // namespace kavrin
