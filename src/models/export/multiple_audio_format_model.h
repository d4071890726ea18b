#pragma once

#include "models/change_notifier.h"
#include "models/export/export_enums.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <memory>
#include <optional>

namespace kavrin {

// One audio format of a print run; a run may bounce several.
class MultipleAudioFormatModel : public ChangeNotifier {
public:
    struct Args {
        AudioFormat audioFormat = AudioFormat::wav;
        bool includeMp3 = false;
        Normalize normalize = Normalize::off;
        FileFormat fileFormat = FileFormat::interleaved;
        MP3Quality mp3Quality = MP3Quality::high;
        int bitDepth = 24;
        int sampleRate = 44100;
        std::optional<RouteOutput> routeOutput;
    };

    MultipleAudioFormatModel();
    explicit MultipleAudioFormatModel(Args args);
    static std::shared_ptr<MultipleAudioFormatModel> create();
    static std::shared_ptr<MultipleAudioFormatModel> create(Args args);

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
    std::optional<RouteOutput> routeOutput;

    void setSampleRate(int hz);
    void setBitDepth(int bits);
    void toggleIncludeTailLogic();
    void toggleAddToProject();
    void toggleBypassPlugins();
    void toggleBounceSecondCycleLogic();
    void toggleIncludeAutomations();

    Json toJson() const;
    static std::shared_ptr<MultipleAudioFormatModel> fromJson(const Json &map);
};

// The audio formats the print preparation dialog edits.
class AudioFormatList : public ChangeNotifier {
public:
    using Formats = std::vector<std::shared_ptr<MultipleAudioFormatModel>>;

    const Formats &formats() const { return formats_; }

    // Appends a format with every default.
    void addAudioFormat();
    void addAudioF(const std::shared_ptr<MultipleAudioFormatModel> &format);
    // The last format is never removed, and an index outside the list changes nothing; only a
    // real removal notifies.
    void removeAudioFormatAt(int index);
    // Empties the list without telling anyone: a recalled session's formats follow at once.
    void clearQuietly() { formats_.clear(); }

private:
    Formats formats_;
};

} // namespace kavrin
