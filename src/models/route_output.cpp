/*
 * Converts a route output to and from JSON and derives the name to show, leaving the stored name
 * untouched.
 */
#include "models/route_output.h"

#include <QRegularExpression>

namespace kavrin {

QString RouteOutput::getDisplayName() const {
    static const QRegularExpression stateWords(QStringLiteral("Active. |Inactive. "));
    QString display = name;
    // Removes each match, wherever it stands in the name. "Inactive.  Bus 1" with two blanks
    // leaves " Bus 1", and the next step drops the remaining one.
    display.remove(stateWords);
    if (display.startsWith(u' ')) {
        display.remove(0, 1);
    }
    return display;
}

QString RouteOutput::toString() const {
    return QStringLiteral("RouteOutput(%1, %2)").arg(name, type.value_or(QStringLiteral("null")));
}

Json RouteOutput::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["type"] = json::textOrNull(type);
    return out;
}

RouteOutput RouteOutput::fromJson(const Json &map) {
    json::requireObject(map, "RouteOutput");
    return {json::readText(map, "name"), json::readOptionalText(map, "type")};
}

std::optional<RouteOutput> readRouteOutput(const Json &map, std::string_view key) {
    return json::readNested(map, key, RouteOutput::fromJson);
}

} // namespace kavrin
