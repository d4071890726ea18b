#pragma once

// The one way JSON from outside is parsed (preset files, stored preferences, answers of the
// backend, the companions and Pro Tools; the stand-ins' requests too): nesting is bounded while
// parsing, before any tree exists, because copying or writing out a tree nested tens of
// thousands deep overflows the stack.

#include <utility>

namespace kavrin {

inline constexpr int maxJsonDepth = 256;

struct ParsedJson {
    bool tooDeep = false; // refused for its nesting; the value is then discarded
};

// Parses `input` (a text, a stream, or two iterators) into `Json` without throwing; a value nested
// deeper than `maxJsonDepth`, like one that is not JSON, comes back discarded.
template <typename Json, typename... Input>
Json parseBoundedJson(ParsedJson *outcome, Input &&...input) {
    bool tooDeep = false;
    // Returning false for an array or object past the limit keeps the parser from building it;
    // the whole value is then refused.
    const typename Json::parser_callback_t bound = [&tooDeep](int depth, typename Json::parse_event_t event, Json &) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maxJsonDepth) {
            tooDeep = true;
            return false;
        }
        return !tooDeep;
    };
    Json value = Json::parse(std::forward<Input>(input)..., bound, /*allow_exceptions=*/false);
    if (outcome != nullptr) {
        outcome->tooDeep = tooDeep;
    }
    return tooDeep ? Json(Json::value_t::discarded) : value;
}

template <typename Json, typename... Input>
Json parseBoundedJson(Input &&...input) {
    return parseBoundedJson<Json>(static_cast<ParsedJson *>(nullptr), std::forward<Input>(input)...);
}

} // namespace kavrin
