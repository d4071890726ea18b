/*
 * Feeds parseBoundedJson texts around the nesting limit and checks that it tells three outcomes
 * apart: taken, too deep, and broken. Refusal shows as a discarded value rather than an exception,
 * and ParsedJson::tooDeep gives the reason. Each text is parsed both as a string and through
 * iterators.
 */
#include "base/utils/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

// Brackets with nothing inside, so nested(3) is "[[[]]]", three levels deep.
std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(std::size_t(depth), open) + std::string(std::size_t(depth), close);
}

// Objects need a key at each level, so depth 2 gives {"a":{"a":1}}. The number inside adds no
// level.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    return text + std::string(std::size_t(depth), '}');
}

TEST(BoundedJson, TakesNestingUpToTheLimitAndRefusesDeeperOrBrokenTextWithoutThrowing) {
    struct Case {
        const char *what;
        std::string text;
        bool taken;
        bool tooDeep;
    };
    // The limit itself is still taken and one more is not. Text that is both unclosed and past the
    // limit counts as too deep, since the limit is met before the missing brackets are.
    const std::vector<Case> cases = {
        {"flat", R"({"a":[1,2,{"b":null}]})", true, false},
        {"lists at the limit", nested(maxJsonDepth), true, false},
        {"lists one past it", nested(maxJsonDepth + 1), false, true},
        {"objects one past it", nestedObjects(maxJsonDepth + 1), false, true},
        {"a preset's 130,000 levels", nested(130'000), false, true},
        {"deep, then more after it", nested(maxJsonDepth + 1) + " ", false, true},
        {"not JSON", "{oops", false, false},
        {"unclosed past the limit", std::string(100'000, '['), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ParsedJson outcome;
        const auto value = parseBoundedJson<nlohmann::ordered_json>(&outcome, c.text);
        EXPECT_EQ(!value.is_discarded(), c.taken);
        EXPECT_EQ(outcome.tooDeep, c.tooDeep);
        if (c.taken) {
            // ordered_json keeps keys in the order they were read, so equal dumps mean equal order
            // too. The unbounded parse is run just on texts within the limit.
            EXPECT_EQ(value.dump(), nlohmann::ordered_json::parse(c.text).dump());
        }
        // The same through iterators, the way byte buffers are read.
        EXPECT_EQ(!parseBoundedJson<nlohmann::json>(c.text.begin(), c.text.end()).is_discarded(), c.taken);
    }
}

} // namespace
} // namespace kavrin
