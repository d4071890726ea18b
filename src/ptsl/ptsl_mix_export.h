#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kavrin {

// The export options of one audio format, as ExportMix takes them. An option that is absent goes
// out as null.
struct MixExportOptions {
    std::string fileDestination;
    // Only for a custom folder; ends with "/".
    std::optional<QString> locationDirectory;
    std::string importAfterBounce;
    std::optional<std::string> bitDepth;
    std::optional<std::string> audioFormat;
    // {"encoding_options_mp3": {...}}; MP3 only.
    std::optional<nlohmann::ordered_json> audioEncodingOptions;
    std::optional<std::string> sampleRate;
    std::optional<std::string> exportFormat;
    QString name;
};

// Where the mix comes from: "Output", "Bus" or "PhysicalOut", and the output's or bus's name.
struct MixSource {
    std::string sourceType;
    QString name;
};

// How an ExportMix call ended.
struct ExportMixOutcome {
    enum class Kind {
        // Pro Tools accepted one of the source types.
        exported,
        // Pro Tools didn't answer within the time-out; the bounce may still be running.
        timedOut,
        // Every source type of every mix source was refused (or there was no mix source).
        refused,
    };
    Kind kind = Kind::refused;
    // The last refusal or failure, for the message when nothing was accepted.
    QString lastError;
};

// The ExportMix body: keys in the order Pro Tools' own clients send them.
nlohmann::ordered_json exportMixBody(const QString &name, const MixSource &source,
                                     const MixExportOptions &options, bool offline);

} // namespace kavrin
