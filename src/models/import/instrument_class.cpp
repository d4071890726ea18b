/*
 * Builds instrument classes from their stored JSON, writes them back, and tests whether an
 * instrument type belongs to one. Both fromJson overloads end in the constructor, which settles
 * the display name, so a read class and one built in code follow the same naming rule.
 */
#include "models/import/instrument_class.h"

#include "base/async/errors.h"

#include <algorithm>

namespace kavrin {

// Members initialise in declaration order, id before name, so value_or(id) reads the finished
// member; args.id has already been moved from by then.
InstrumentClass::InstrumentClass(Args args)
    : id(std::move(args.id)), color(args.color), route(std::move(args.routeOutput)), types(std::move(args.types)),
      name(args.name.value_or(id)) {}

bool InstrumentClass::matchesInstrumentType(const QString &instrumentType) const {
    const QString wanted = instrumentType.toLower();
    // Only the ids of the types are compared, not their display names.
    return wanted == name.toLower() || std::any_of(types.begin(), types.end(), [&](const InstrumentType &type) {
               return wanted == type.id.toLower();
           });
}

Json InstrumentClass::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["color"] = color;
    out["route"] = route;
    out["types"] = json::toJsonList(types);
    return out;
}

InstrumentClass InstrumentClass::fromJson(Json &map) {
    json::requireObject(map, "InstrumentClass");
    if (json::isMissing(map, "route")) {
        map["route"] = "";
    }
    // The cast selects the const overload; without it this function would call itself without end.
    return fromJson(static_cast<const Json &>(map));
}

InstrumentClass InstrumentClass::fromJson(const Json &map) {
    json::requireObject(map, "InstrumentClass");
    for (const char *key : {"id", "color", "types"}) {
        if (json::isMissing(map, key)) {
            throw Failure(QStringLiteral("Invalid value for \"%1\": an instrument class needs it")
                              .arg(QString::fromLatin1(key)));
        }
    }
    return InstrumentClass(Args{
        .color = json::readColor(map, "color", 0xFF000000),
        .id = json::readText(map, "id"),
        .types = json::readEach(map, "types", InstrumentType::fromJson),
        .name = json::readOptionalText(map, "name"),
        .routeOutput = json::readText(map, "route"),
    });
}

} // namespace kavrin
