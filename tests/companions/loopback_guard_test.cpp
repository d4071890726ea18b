/*
 * Feeds single sets of request headers to the loopback check and compares what comes back with the
 * outcome each row expects. A row becomes a request that holds nothing but those headers; the
 * check answers with no value when the request may be served, or with a refusal text, and that
 * text is folded into one of three outcomes. The rows move from accepted Host values through
 * refused ones to the headers a browser adds, where Host is a plain loopback name so that only the
 * added header can decide.
 */
#include "loopback_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrin::companions {
namespace {

// Two refusals are kept apart so that a row also fails when the request is refused, but for the
// wrong reason.
enum class Answer { served, notLoopback, fromWebPage };

Answer answerTo(const http::Headers &headers) {
    http::Request request;
    request.headers = headers;
    const std::optional<std::string> refusal = loopbackRefusal(request);
    // An empty optional is the check's way of saying that the request may go on.
    if (!refusal) {
        return Answer::served;
    }
    // Only the web page text is compared word for word. A change to that message turns the
    // fromWebPage rows red, while every other refusal text counts as notLoopback.
    return *refusal == "requests from web pages are refused" ? Answer::fromWebPage : Answer::notLoopback;
}

TEST(LoopbackGuard, ServesOnlyTheLoopbackAndNeverAWebPage) {
    // The rows with a NUL give std::string an explicit length, because a plain literal would end
    // at the NUL and test just "localhost". The count is 9 for "localhost", 1 for the NUL and the
    // rest after it: 9 + 1 + 9 = 19 for ".evil.com" and 9 + 1 + 3 = 13 for ":80".
    const struct {
        const char *name;
        // The row with a second Host needs a container that keeps repeated names; with one entry
        // dropped it would be an ordinary localhost request.
        http::Headers headers;
        Answer answer;
    } cases[] = {
        // What the app and local tools send.
        {"the app's address", {{"Host", "localhost:64183"}}, Answer::served},
        {"localhost without a port", {{"Host", "localhost"}}, Answer::served},
        {"localhost in capitals", {{"Host", "LocalHost:64185"}}, Answer::served},
        {"127.0.0.1", {{"Host", "127.0.0.1:64185"}}, Answer::served},
        {"elsewhere in 127/8", {{"Host", "127.1.2.3:80"}}, Answer::served},
        {"IPv6 loopback", {{"Host", "[::1]:64185"}}, Answer::served},
        {"IPv6 loopback without a port", {{"Host", "[::1]"}}, Answer::served},
        // Names a browser would send after DNS rebinding, and near misses.
        {"a rebound name", {{"Host", "attacker.example:64185"}}, Answer::notLoopback},
        {"a name that starts like localhost", {{"Host", "localhost.attacker.example"}}, Answer::notLoopback},
        {"a name that starts like 127.0.0.1", {{"Host", "127.0.0.1.evil.example"}}, Answer::notLoopback},
        {"a port with a user part", {{"Host", "127.0.0.1:80@attacker.example"}}, Answer::notLoopback},
        {"an empty port", {{"Host", "localhost:"}}, Answer::notLoopback},
        {"a port that is no number", {{"Host", "localhost:http"}}, Answer::notLoopback},
        {"outside 127/8", {{"Host", "128.0.0.1"}}, Answer::notLoopback},
        {"a byte past 255", {{"Host", "127.0.0.256"}}, Answer::notLoopback},
        {"three bytes", {{"Host", "127.0.1"}}, Answer::notLoopback},
        {"another IPv6 address", {{"Host", "[::2]:64185"}}, Answer::notLoopback},
        {"an unclosed IPv6 address", {{"Host", "[::1"}}, Answer::notLoopback},
        {"text after an IPv6 address", {{"Host", "[::1]x"}}, Answer::notLoopback},
        // Values as sent, which nothing decodes: an escape or a NUL is no part of a loopback name.
        {"an escaped NUL", {{"Host", "localhost%00.evil.com"}}, Answer::notLoopback},
        {"an escaped dot", {{"Host", "127.0.0%2e1"}}, Answer::notLoopback},
        {"a NUL", {{"Host", std::string("localhost\0.evil.com", 19)}}, Answer::notLoopback},
        {"a NUL before the port", {{"Host", std::string("localhost\0:80", 13)}}, Answer::notLoopback},
        {"a tab", {{"Host", "localhost\t"}}, Answer::notLoopback},
        {"a byte past ASCII", {{"Host", "localhost\xC2\xA0"}}, Answer::notLoopback},
        {"an IPv6 port that is no number", {{"Host", "[::1]:abc"}}, Answer::notLoopback},
        {"an IPv6 empty port", {{"Host", "[::1]:"}}, Answer::notLoopback},
        {"a port past 65535", {{"Host", "localhost:65536"}}, Answer::notLoopback},
        {"a port of many digits", {{"Host", "127.0.0.1:0000000000080"}}, Answer::notLoopback},
        {"a signed port", {{"Host", "localhost:+80"}}, Answer::notLoopback},
        {"the highest port", {{"Host", "[::1]:65535"}}, Answer::served},
        {"an empty Host", {{"Host", ""}}, Answer::notLoopback},
        {"no Host", {}, Answer::notLoopback},
        {"a second Host", {{"Host", "localhost"}, {"Host", "attacker.example"}}, Answer::notLoopback},
        // What a browser adds on a page's behalf, even towards the loopback.
        {"a page's Origin", {{"Host", "localhost"}, {"Origin", "https://example.com"}}, Answer::fromWebPage},
        {"an opaque Origin", {{"Host", "localhost"}, {"Origin", "null"}}, Answer::fromWebPage},
        {"a loopback Origin", {{"Host", "localhost"}, {"Origin", "http://localhost:64183"}}, Answer::fromWebPage},
        {"a no-cors fetch", {{"Host", "localhost"}, {"Sec-Fetch-Mode", "no-cors"}}, Answer::fromWebPage},
        {"a navigation, lower case", {{"Host", "localhost"}, {"sec-fetch-site", "cross-site"}}, Answer::fromWebPage},
        // A Referer alone still names the page that sent the request.
        {"a page's Referer", {{"Host", "localhost"}, {"Referer", "https://example.com/page"}}, Answer::fromWebPage},
        {"a Referer with a loopback user part", {{"Host", "localhost"}, {"Referer", "http://127.0.0.1@evil.example/"}},
         Answer::fromWebPage},
        {"a Referer that is no address", {{"Host", "localhost"}, {"Referer", "about:blank"}}, Answer::fromWebPage},
        {"a loopback Referer", {{"Host", "localhost"}, {"Referer", "http://localhost:64183/x?y"}}, Answer::served},
        {"a loopback Referer without a path", {{"Host", "localhost"}, {"Referer", "http://127.0.0.1:8080"}},
         Answer::served},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    for (const auto &c : cases) {
        EXPECT_EQ(answerTo(c.headers), c.answer) << c.name;
    }
}

} // namespace
} // namespace kavrin::companions
