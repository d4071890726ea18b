/*
 * Gives a print location its log text and its JSON form; a map without isSessionFolder reads as
 * the session's folder.
 */
#include "models/export/location_model.h"

namespace kavrin {

QString LocationModel::toString() const {
    // Both values go into one arg call, so a "%2" within the directory isn't taken for a
    // placeholder.
    return QStringLiteral("LocationModel(isSessionFolder: %1, customDirectory: %2)")
        .arg(isSessionFolder ? QStringLiteral("true") : QStringLiteral("false"), customDirectory);
}

Json LocationModel::toJson() const {
    Json out = Json::object();
    out["isSessionFolder"] = isSessionFolder;
    out["customDirectory"] = customDirectory;
    return out;
}

LocationModel LocationModel::fromJson(const Json &map) {
    json::requireObject(map, "LocationModel");
    return {json::readFlag(map, "isSessionFolder", true), json::readText(map, "customDirectory")};
}

} // namespace kavrin
