/*
 * Turns the error JSON of a PTSL answer into a list of entries and answers questions about it.
 * Text without usable error JSON gives an empty, non-fatal result, while an "errors" value of the
 * wrong shape sets a flag that alone makes the result fatal. The queries read only what decoding
 * stored.
 */
#include "ptsl/ptsl_error_answer.h"

#include "base/utils/bounded_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kavrin {

PtslErrorAnswer PtslErrorAnswer::fromText(std::string_view raw) {
    using Json = nlohmann::ordered_json;
    PtslErrorAnswer read;
    const Json decoded = parseBoundedJson<Json>(raw);
    if (decoded.is_discarded() || !decoded.is_object()) {
        return read;
    }
    const auto errors = decoded.find("errors");
    if (errors == decoded.end() || errors->is_null()) {
        return read;
    }
    if (!errors->is_array()) {
        read.unreadable = true;
        return read;
    }
    for (const Json &entry : *errors) {
        if (!entry.is_object()) {
            continue;
        }
        Entry kept;
        if (const auto type = entry.find("command_error_type"); type != entry.end() && type->is_string()) {
            kept.type = type->get<std::string>();
        }
        if (const auto message = entry.find("command_error_message"); message != entry.end() && message->is_string()) {
            kept.message = QString::fromStdString(message->get<std::string>());
        }
        const auto warning = entry.find("is_warning");
        // Only a JSON true marks a warning; a missing flag or the text "true" leaves the entry
        // fatal.
        kept.isWarning = warning != entry.end() && warning->is_boolean() && warning->get<bool>();
        read.entries.push_back(std::move(kept));
    }
    return read;
}

bool PtslErrorAnswer::isFatal() const {
    // With no entries any_of is false, so an empty result is fatal only through the flag.
    return unreadable || std::any_of(entries.begin(), entries.end(), [](const Entry &entry) { return !entry.isWarning; });
}

QString PtslErrorAnswer::refusal() const {
    for (const Entry &entry : entries) {
        if (!entry.isWarning && entry.message) {
            return entry.message->trimmed();
        }
    }
    return {};
}

bool PtslErrorAnswer::names(std::string_view type) const {
    // Warnings match too, so a hit doesn't imply isFatal().
    return std::any_of(entries.begin(), entries.end(), [&](const Entry &entry) { return entry.type == type; });
}

} // namespace kavrin
