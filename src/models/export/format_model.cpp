/*
 * Converts a print's format to a JSON object and back, strict about the channel while the
 * per-track flag falls back to false.
 */
#include "models/export/format_model.h"

#include "base/async/errors.h"

namespace kavrin {

Json FormatModel::toJson() const {
    Json out = Json::object();
    out["channel"] = enumName(channel);
    out["individualTracks"] = individualTracks;
    return out;
}

FormatModel FormatModel::fromJson(const Json &map) {
    json::requireObject(map, "FormatModel");
    const Json *channel = json::find(map, "channel");
    const std::optional<Channel> member =
        channel && channel->is_string() ? enumFromName<Channel>(channel->get_ref<const std::string &>())
                                        : std::nullopt;
    // A missing channel, one that isn't a string and an unknown name all arrive here as an empty
    // optional, and the message quotes what was found.
    if (!member) {
        throw Failure(QStringLiteral("Invalid value for \"channel\": no Channel member named %1")
                          .arg(json::textForm(channel)));
    }
    return {*member, json::readFlag(map, "individualTracks", false)};
}

} // namespace kavrin
