/*
 * Checks how a RouteOutput shows its name and how it passes through JSON. The display name is the
 * stored name without its state words, while the JSON form carries the name and type as they are.
 * A value of the wrong type must end in a Failure that names its key.
 */
#include "models/route_output.h"

#include "model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Of two leading blanks one stays. A state word inside the name takes one blank with it, so "Bus
// Active. 3" gives "Bus 3" with a single blank.
TEST(RouteOutput, DisplayNameDropsStateWordsAndOneLeadingBlank) {
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {u"Active. Bus 1"_s, u"Bus 1"_s},
        {u" Inactive. Out 1-2"_s, u"Out 1-2"_s},
        {u"  Out 3"_s, u" Out 3"_s},
        {u"Active: Bus 2"_s, u"Bus 2"_s},
        {u"Bus Active. 3"_s, u"Bus 3"_s},
        {u"Plain"_s, u"Plain"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ((RouteOutput{c.name, u"bus"_s}.getDisplayName()), c.expected) << c.name.toStdString();
    }
}

TEST(RouteOutput, ReadsAndWritesItsJsonForm) {
    const RouteOutput bus = RouteOutput::fromJson(test::parse(R"({"name": "Bus 1"})"));
    EXPECT_EQ(bus.name, u"Bus 1"_s);
    EXPECT_EQ(bus.type, std::nullopt);
    // A missing name reads as an empty string and doesn't fail.
    EXPECT_EQ(RouteOutput::fromJson(Json::object()).name, QString());

    const RouteOutput out{u"Out 1"_s, u"out"_s};
    EXPECT_EQ(test::keysOf(out.toJson()), (std::vector<std::string>{"name", "type"}));
    const RouteOutput back = RouteOutput::fromJson(out.toJson());
    EXPECT_EQ(back.name, out.name);
    EXPECT_EQ(back.type, out.type);
    EXPECT_TRUE(bus.toJson()["type"].is_null());
}

TEST(RouteOutput, WrongTypesFailTheRead) {
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({"name": 1})", "name"},
        {R"({"name": "a", "type": true})", "type"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { RouteOutput::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
    // An array is refused outright, where the empty object above is accepted.
    EXPECT_THROW(RouteOutput::fromJson(Json::array()), Failure);
}

} // namespace
} // namespace kavrin
