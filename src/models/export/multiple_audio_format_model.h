#pragma once

#include "models/change_notifier.h"
#include "models/export/audio_format_settings.h"

#include <memory>

namespace kavrin {

// One audio format of a print run; a run may bounce several. Its fields are its
// AudioFormatSettings; it adds the notifications of the dialog that edits them.
class MultipleAudioFormatModel : public ChangeNotifier, public AudioFormatSettings {
public:
    using Args = AudioFormatSettings;

    MultipleAudioFormatModel();
    explicit MultipleAudioFormatModel(Args args);
    static std::shared_ptr<MultipleAudioFormatModel> create();
    static std::shared_ptr<MultipleAudioFormatModel> create(Args args);

    const AudioFormatSettings &settings() const { return *this; }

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
