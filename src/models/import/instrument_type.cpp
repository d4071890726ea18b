/*
 * Converts an instrument type to and from JSON, refusing a map that has no id.
 */
#include "models/import/instrument_type.h"

#include "base/async/errors.h"

namespace kavrin {

Json InstrumentType::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["isCustom"] = isCustom;
    return out;
}

InstrumentType InstrumentType::fromJson(const Json &map) {
    json::requireObject(map, "InstrumentType");
    const std::optional<QString> id = json::readOptionalText(map, "id");
    if (!id) {
        throw Failure(QStringLiteral("Invalid value for \"id\": an instrument type needs an id"));
    }
    // The id doubles as the fallback name, which is why it is read and checked first.
    return {*id, json::readText(map, "name", *id), json::readFlag(map, "isCustom", false)};
}

} // namespace kavrin
