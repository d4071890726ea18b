#pragma once

// The one way the companions and the stand-ins parse JSON from outside (request bodies, session and
// seed files): nesting is bounded while parsing, before any tree exists, because a tree nested tens
// of thousands deep costs hundreds of megabytes, and copying or writing it out overflows the stack.

#include <cstddef>
#include <utility>

namespace kavrin::companions {

inline constexpr int maxJsonDepth = 256;

struct ParsedJson {
    bool tooDeep = false; // refused for its nesting; `value` is then discarded
};

// Parses `input` (a text or a stream) into `Json`; a value nested deeper than `maxJsonDepth`, like
// one that is not JSON, comes back discarded.
template<typename Json, typename Input>
Json parseBoundedJson(Input &&input, ParsedJson *outcome = nullptr) {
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
    Json value = Json::parse(std::forward<Input>(input), bound, /*allow_exceptions=*/false);
    if (outcome != nullptr) {
        outcome->tooDeep = tooDeep;
    }
    return tooDeep ? Json(Json::value_t::discarded) : value;
}

} // namespace kavrin::companions
