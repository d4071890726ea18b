#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// The error JSON of a PTSL answer, {"errors": [{"command_error_type", "command_error_message",
// "is_warning"}, ...]}, read once for the client, the repositories and the local server.
struct PtslErrorAnswer {
    struct Entry {
        std::string type;               // "command_error_type"; empty when it isn't text
        std::optional<QString> message; // "command_error_message" when it is text
        bool isWarning = false;
    };
    // The entries of the "errors" list that are objects, in order.
    std::vector<Entry> entries;
    // "errors" is there, but not as a list: a shape that can't be read is not to be ignored.
    bool unreadable = false;

    // Nothing for a blank text, one that isn't a JSON object (or nests too deep) and one without
    // errors.
    static PtslErrorAnswer fromText(std::string_view raw);

    // An unreadable list or an entry that is no warning.
    bool isFatal() const;
    // The message of the first fatal entry that has one, trimmed; empty when none has.
    QString refusal() const;
    bool names(std::string_view type) const;
};

} // namespace kavrin
