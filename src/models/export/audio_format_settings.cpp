/*
 * Reads and writes the audio-format fields as one flat JSON object and puts the keys of an object
 * in a chosen order. A model can add its own keys to the object toJson returns and then pass it to
 * inKeyOrder, so its key names must differ from these.
 */
#include "models/export/audio_format_settings.h"

namespace kavrin {

Json AudioFormatSettings::toJson() const {
    Json out = Json::object();
    out["audioFormat"] = enumName(audioFormat);
    out["includeMp3"] = includeMp3;
    out["includeAudioTail"] = includeAudioTail;
    out["addToProject"] = addToProject;
    out["includeAutomations"] = includeAutomations;
    out["bypassEffects"] = bypassEffects;
    out["normalize"] = enumName(normalize);
    out["fileFormat"] = enumName(fileFormat);
    out["mp3Quality"] = enumName(mp3Quality);
    out["bitDepth"] = bitDepth;
    out["sampleRate"] = sampleRate;
    out["routeOutput"] = json::toJsonOrNull(routeOutput);
    out["bounceSecondCyclePass"] = bounceSecondCyclePass;
    return out;
}

AudioFormatSettings AudioFormatSettings::fromJson(const Json &map) {
    // Designated initialisers must follow the order in which the fields are declared, which is not
    // the order toJson writes them in.
    return {
        .audioFormat = json::readEnum(map, "audioFormat", AudioFormat::wav),
        .includeMp3 = json::readFlag(map, "includeMp3", false),
        .includeAudioTail = json::readFlag(map, "includeAudioTail", true),
        .addToProject = json::readFlag(map, "addToProject", false),
        .includeAutomations = json::readFlag(map, "includeAutomations", false),
        .bypassEffects = json::readFlag(map, "bypassEffects", false),
        .bounceSecondCyclePass = json::readFlag(map, "bounceSecondCyclePass", false),
        .normalize = json::readEnum(map, "normalize", Normalize::off),
        .fileFormat = json::readEnum(map, "fileFormat", FileFormat::interleaved),
        .mp3Quality = json::readEnum(map, "mp3Quality", MP3Quality::high),
        .bitDepth = json::readInt(map, "bitDepth", 24),
        .sampleRate = json::readInt(map, "sampleRate", 44100),
        .routeOutput = readRouteOutput(map, "routeOutput"),
    };
}

Json json::inKeyOrder(Json object, std::initializer_list<std::string_view> order) {
    Json out = Json::object();
    // With the keys a, b, c and the order c, x, a, the result is c, a, b: x is skipped, not
    // written as null.
    for (const std::string_view key : order) {
        const auto found = object.find(key);
        if (found != object.end()) {
            out[std::string(key)] = std::move(found.value());
            // The key must go once its value is moved out, or the second loop would write the
            // moved-from value over the good one.
            object.erase(found);
        }
    }
    for (auto &[key, value] : object.items()) {
        out[key] = std::move(value);
    }
    return out;
}

} // namespace kavrin
