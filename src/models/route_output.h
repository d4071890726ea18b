#pragma once

#include "models/json_read.h"

#include <QString>

#include <optional>

namespace kavrin {

// One DAW output ("out") or bus ("bus"). The name may still carry the DAW's state words; code that
// looks for an entry compares names (and types).
struct RouteOutput {
    QString name;
    std::optional<QString> type;

    // The name without "Active. "/"Inactive. " (any one character in place of the full stop) and
    // without one leading blank.
    QString getDisplayName() const;
    RouteOutput copyWith() const { return *this; }
    QString toString() const;

    Json toJson() const;
    static RouteOutput fromJson(const Json &map);

    bool operator==(const RouteOutput &) const = default;
};

// A route output under `key` of a model map: an object gives the record, missing gives none.
std::optional<RouteOutput> readRouteOutput(const Json &map, std::string_view key);

} // namespace kavrin
