/*
 * Checks ptslTrackNamesOf, which takes track names from the text of a PTSL answer, against a
 * reference that decodes the whole answer first. A table of answers goes through both, and both
 * must match the set written in the table, so they cannot drift apart or agree on a wrong result
 * unnoticed. An absent result means the answer had no usable track list, while an empty set means
 * a list that held no usable name.
 */
#include "ptsl/ptsl_track_names.h"

#include "ptsl/ptsl_client.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The names as the decoded answer gives them; absent where decoding it or taking its list fails.
std::optional<QSet<QString>> decodedNames(const std::string &text) {
    try {
        // A key that occurs twice in one object keeps its last value when decoded, so
        // {"name":"Kept","name":3} leaves 3 and gives no name.
        const PtslJson answer = decodePtslObject(text);
        const auto list = answer.find("track_list");
        if (list == answer.end() || !list->is_array()) {
            return std::nullopt;
        }
        QSet<QString> names;
        for (const PtslJson &track : *list) {
            const auto name = track.find("name");
            // An entry that is no object, such as ["Loose"] or "Text" in the table, has no name to
            // find and is passed over. The type test has to come before get<std::string>, which
            // throws on a number or null.
            if (name != track.end() && name->is_string() && !name->get<std::string>().empty()) {
                names.insert(QString::fromStdString(name->get<std::string>()));
            }
        }
        return names;
    } catch (const PtslFormatError &) {
        return std::nullopt;
    }
}

// In the table these arrays sit inside the answer object, the list and the track, three levels
// already, so nested(253) reaches 256 levels and passes, while nested(254) reaches 257 and is
// turned down.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PtslTrackNames, ReadsWhatTheDecodedAnswerHolds) {
    const struct {
        const char *what;
        std::string text;
        std::optional<QSet<QString>> names;
    } cases[] = {
        {"plain", R"({"track_list":[{"name":"Kick","type":"TT_Audio"},{"type":"TT_Audio","name":"Snare"}]})",
         QSet<QString>{u"Kick"_s, u"Snare"_s}},
        {"empty list", R"({"track_list":[]})", QSet<QString>{}},
        {"unnamed, empty, non-text names left out",
         R"({"track_list":[{"type":"TT_Audio"},{"name":""},{"name":7},{"name":null},{"name":{"x":"Y"}},{"name":["Z"]}]})",
         QSet<QString>{}},
        {"names below a track are no track's",
         R"({"track_list":[{"name":"Bus","clips":[{"name":"Clip"}],"folder":{"name":"Inner"}},["Loose"],"Text",{"list":{"track_list":[{"name":"Deep"}]}}]})",
         QSet<QString>{u"Bus"_s}},
        {"a repeated name keeps its last value", R"({"track_list":[{"name":"First","name":"Last"},{"name":"Kept","name":3}]})",
         QSet<QString>{u"Last"_s}},
        {"a repeated list keeps its last value",
         R"({"track_list":[{"name":"Old"}],"pagination_response":{"total":1},"track_list":[{"name":"New"}]})",
         QSet<QString>{u"New"_s}},
        {"a list replaced by a non-list", R"({"track_list":[{"name":"Old"}],"track_list":{"name":"X"}})", std::nullopt},
        {"no list", R"({"tracks":[{"name":"Kick"}]})", std::nullopt},
        {"a list that is an object", R"({"track_list":{"name":"Kick"}})", std::nullopt},
        {"other keys first", R"({"a":[1,{"track_list":[]}],"b":"track_list","track_list":[{"name":"Ü 1"}]})",
         QSet<QString>{u"Ü 1"_s}},
        {"not an object", R"([{"track_list":[{"name":"Kick"}]}])", std::nullopt},
        {"not JSON", R"({"track_list":[{"name":"Kick"}])", std::nullopt},
        {"trailing text", R"({"track_list":[{"name":"Kick"}]} x)", std::nullopt},
        {"empty", "", std::nullopt},
        {"as deep as allowed", R"({"track_list":[{"name":"Kick","x":)" + nested(253) + "}]}", QSet<QString>{u"Kick"_s}},
        {"too deep", R"({"track_list":[{"name":"Kick","x":)" + nested(254) + "}]}", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The table states what decoding gives, so a change on either side shows.
        EXPECT_EQ(decodedNames(c.text), c.names);
        EXPECT_EQ(ptslTrackNamesOf(c.text), c.names);
    }
}

} // namespace
} // namespace kavrin
