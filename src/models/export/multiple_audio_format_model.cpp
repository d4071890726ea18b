/*
 * Keeps the audio formats of a print run editable and observable: a format's setters and toggles
 * change one setting and then notify that format's listeners, while the list notifies its own when
 * a format is added or removed. The list doesn't listen to the formats it holds, so an edit inside
 * one reaches only those who listen to that format.
 */
#include "models/export/multiple_audio_format_model.h"

namespace kavrin {

MultipleAudioFormatModel::MultipleAudioFormatModel() : MultipleAudioFormatModel(Args{}) {}

MultipleAudioFormatModel::MultipleAudioFormatModel(Args args) : AudioFormatSettings(std::move(args)) {}

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::create() {
    return std::make_shared<MultipleAudioFormatModel>();
}

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::create(Args args) {
    return std::make_shared<MultipleAudioFormatModel>(std::move(args));
}

// The field is stored before the notification, so listeners read the new rate; setting the same
// rate again notifies too.
void MultipleAudioFormatModel::setSampleRate(int hz) {
    sampleRate = hz;
    notifyListeners();
}

void MultipleAudioFormatModel::setBitDepth(int bits) {
    bitDepth = bits;
    notifyListeners();
}

void MultipleAudioFormatModel::toggleIncludeTailLogic() {
    includeAudioTail = !includeAudioTail;
    notifyListeners();
}

void MultipleAudioFormatModel::toggleAddToProject() {
    addToProject = !addToProject;
    notifyListeners();
}

void MultipleAudioFormatModel::toggleBypassPlugins() {
    bypassEffects = !bypassEffects;
    notifyListeners();
}

void MultipleAudioFormatModel::toggleBounceSecondCycleLogic() {
    bounceSecondCyclePass = !bounceSecondCyclePass;
    notifyListeners();
}

void MultipleAudioFormatModel::toggleIncludeAutomations() {
    includeAutomations = !includeAutomations;
    notifyListeners();
}

Json MultipleAudioFormatModel::toJson() const { return settings().toJson(); }

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::fromJson(const Json &map) {
    json::requireObject(map, "MultipleAudioFormatModel");
    // Args is AudioFormatSettings itself, so the settings read from the map are passed on whole.
    return create(AudioFormatSettings::fromJson(map));
}

void AudioFormatList::addAudioFormat() {
    formats_.push_back(MultipleAudioFormatModel::create());
    notifyListeners();
}

// Stores the pointer itself, so the caller and the list go on editing the same format.
void AudioFormatList::addAudioF(const std::shared_ptr<MultipleAudioFormatModel> &format) {
    formats_.push_back(format);
    notifyListeners();
}

void AudioFormatList::removeAudioFormatAt(int index) {
    // With two formats, index 2 is refused and index 1 is removed; after that even index 0 is
    // refused, as one format is left.
    if (formats_.size() <= 1 || index < 0 || std::size_t(index) >= formats_.size()) {
        return;
    }
    formats_.erase(formats_.begin() + index);
    notifyListeners();
}

} // namespace kavrin
