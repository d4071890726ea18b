#pragma once

#include "models/export/export_enums.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <initializer_list>
#include <optional>
#include <string_view>

namespace kavrin {

// The audio-format fields of a print run, in one place: a run's own settings (ExportDataModel) and
// each of its extra formats (MultipleAudioFormatModel) are both made of them, and a PrintJob carries
// them to the DAW. Its JSON keys are the files' own; each model lays them among its other keys.
struct AudioFormatSettings {
    AudioFormat audioFormat = AudioFormat::wav;
    bool includeMp3 = false;
    bool includeAudioTail = true;
    bool addToProject = false;
    bool includeAutomations = false;
    bool bypassEffects = false;
    bool bounceSecondCyclePass = false;
    Normalize normalize = Normalize::off;
    FileFormat fileFormat = FileFormat::interleaved;
    MP3Quality mp3Quality = MP3Quality::high;
    int bitDepth = 24;
    int sampleRate = 44100;
    // The output or bus the mix is printed from.
    std::optional<RouteOutput> routeOutput;

    // Every field under its key, in the order an audio format is written.
    Json toJson() const;
    // Absent keys read as the defaults above; a value of another type fails the read.
    static AudioFormatSettings fromJson(const Json &map);
};

namespace json {

// The object's keys in `order`, then any others as they stood: a model writes the keys of its
// parts together and lays them out as its file has them.
Json inKeyOrder(Json object, std::initializer_list<std::string_view> order);

} // namespace json

} // namespace kavrin
