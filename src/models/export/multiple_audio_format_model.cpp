#include "models/export/multiple_audio_format_model.h"

namespace kavrin {

MultipleAudioFormatModel::MultipleAudioFormatModel() : MultipleAudioFormatModel(Args{}) {}

MultipleAudioFormatModel::MultipleAudioFormatModel(Args args)
    : audioFormat(args.audioFormat), includeMp3(args.includeMp3), normalize(args.normalize),
      fileFormat(args.fileFormat), mp3Quality(args.mp3Quality), bitDepth(args.bitDepth),
      sampleRate(args.sampleRate), routeOutput(std::move(args.routeOutput)) {}

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::create() {
    return std::make_shared<MultipleAudioFormatModel>();
}

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::create(Args args) {
    return std::make_shared<MultipleAudioFormatModel>(std::move(args));
}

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

Json MultipleAudioFormatModel::toJson() const {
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

std::shared_ptr<MultipleAudioFormatModel> MultipleAudioFormatModel::fromJson(const Json &map) {
    json::requireObject(map, "MultipleAudioFormatModel");
    auto format = create({
        .audioFormat = json::readEnum(map, "audioFormat", AudioFormat::wav),
        .includeMp3 = json::readFlag(map, "includeMp3", false),
        .normalize = json::readEnum(map, "normalize", Normalize::off),
        .fileFormat = json::readEnum(map, "fileFormat", FileFormat::interleaved),
        .mp3Quality = json::readEnum(map, "mp3Quality", MP3Quality::high),
        .bitDepth = json::readInt(map, "bitDepth", 24),
        .sampleRate = json::readInt(map, "sampleRate", 44100),
        .routeOutput = readRouteOutput(map, "routeOutput"),
    });
    format->includeAudioTail = json::readFlag(map, "includeAudioTail", true);
    format->addToProject = json::readFlag(map, "addToProject", false);
    format->includeAutomations = json::readFlag(map, "includeAutomations", false);
    format->bypassEffects = json::readFlag(map, "bypassEffects", false);
    format->bounceSecondCyclePass = json::readFlag(map, "bounceSecondCyclePass", false);
    return format;
}

void AudioFormatList::addAudioFormat() {
    formats_.push_back(MultipleAudioFormatModel::create());
    notifyListeners();
}

void AudioFormatList::addAudioF(const std::shared_ptr<MultipleAudioFormatModel> &format) {
    formats_.push_back(format);
    notifyListeners();
}

void AudioFormatList::removeAudioFormatAt(int index) {
    if (formats_.size() <= 1 || index < 0 || std::size_t(index) >= formats_.size()) {
        return;
    }
    formats_.erase(formats_.begin() + index);
    notifyListeners();
}

} // namespace kavrin
