/*
 * Holds the settings and prints of one export, tells listeners about changes and converts the
 * whole to and from JSON. A print in prints_ has a registration that repeats its notifications as
 * the model's own, so code that changes prints_ must add or drop the registration with it.
 * favoritePrints_ has no registrations, so a change in a favourite is passed on only if the same
 * object is also in prints_. The audio-format fields are handled as one block through
 * formatSettings(), next to the model's own fields.
 */
#include "models/export/export_data_model.h"

#include "base/async/errors.h"

#include <QStringList>

#include <algorithm>

namespace kavrin {

namespace {

QString flagText(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

template <typename List>
QString joinedTexts(const List &list) {
    QStringList texts;
    for (const auto &element : list) {
        // The branch is chosen at compile time: elements that are pointers, such as those of
        // prints_, are called through the arrow, plain values through the dot.
        if constexpr (requires { element->toString(); }) {
            texts << element->toString();
        } else {
            texts << element.toString();
        }
    }
    return texts.join(QStringLiteral(", "));
}

template <typename T>
QString textOrNotSet(const std::optional<T> &value) {
    return value ? value->toString() : QStringLiteral("Not set");
}

} // namespace

ExportDataModel::ExportDataModel() : ExportDataModel(Args{}) {}

// Format fields not named here keep the defaults of AudioFormatSettings, such as true for
// includeAudioTail and false for addToProject.
ExportDataModel::ExportDataModel(Args args)
    : AudioFormatSettings{.audioFormat = args.audioFormat,
                          .includeMp3 = args.includeMp3,
                          .normalize = args.normalize,
                          .fileFormat = args.fileFormat,
                          .mp3Quality = args.mp3Quality,
                          .bitDepth = args.bitDepth,
                          .sampleRate = args.sampleRate,
                          .routeOutput = std::move(args.routeOutput)},
      baseFileName(std::move(args.baseFileName)), fileSuffixes(std::move(args.fileSuffixes)), method(args.method),
      multipleAudioFormats(std::move(args.multipleAudioFormats)) {}

std::shared_ptr<ExportDataModel> ExportDataModel::create() {
    return std::make_shared<ExportDataModel>();
}

std::shared_ptr<ExportDataModel> ExportDataModel::create(Args args) {
    return std::make_shared<ExportDataModel>(std::move(args));
}

void ExportDataModel::listenTo(const std::shared_ptr<PrintModel> &print) {
    printSubscriptions_.listen(print, [this] { notifyListeners(); });
}

void ExportDataModel::addPrint(const std::shared_ptr<PrintModel> &print) {
    prints_.push_back(print);
    listenTo(print);
    notifyListeners();
}

void ExportDataModel::updatePrint(int index, const std::shared_ptr<PrintModel> &print) {
    // The test for a negative index comes first because the cast would turn -1 into a huge number.
    // With 3 prints, 0 to 2 pass and 3 throws, before the list or a registration has changed.
    if (index < 0 || std::size_t(index) >= prints_.size()) {
        throw Failure(QStringLiteral("Cannot update print %1: there are %2 prints").arg(index).arg(prints_.size()));
    }
    // The old print's registration has to go while the slot still points at it. A print that is
    // also owned elsewhere would otherwise go on notifying through this model after it was
    // replaced.
    printSubscriptions_.stopListening(prints_[std::size_t(index)].get());
    prints_[std::size_t(index)] = print;
    listenTo(print);
    notifyListeners();
}

void ExportDataModel::addFavoritePrint(const std::shared_ptr<PrintModel> &print) {
    favoritePrints_.push_back(print);
    notifyListeners();
}

void ExportDataModel::clearFavoritePrints() {
    // This works on prints_ and takes out those flagged as favourites; favoritePrints_ keeps its
    // entries.
    std::erase_if(prints_, [this](const std::shared_ptr<PrintModel> &print) {
        if (!print->favorite) {
            return false;
        }
        // The predicate runs once per element, before that element is overwritten or erased, so
        // the registration can be dropped here while the pointer is still valid.
        printSubscriptions_.stopListening(print.get());
        return true;
    });
    notifyListeners();
}

void ExportDataModel::removeSelectedPrints(bool deleteFavorites) {
    std::erase_if(prints_, [&](const std::shared_ptr<PrintModel> &print) {
        // A selected favourite goes only when deleteFavorites is true, and an unselected print
        // stays either way.
        if (!print->selected || (print->favorite && !deleteFavorites)) {
            return false;
        }
        printSubscriptions_.stopListening(print.get());
        return true;
    });
    notifyListeners();
}

void ExportDataModel::removePrint(const std::shared_ptr<PrintModel> &print) {
    const auto it = std::find(prints_.begin(), prints_.end(), print);
    if (it != prints_.end()) {
        prints_.erase(it);
        printSubscriptions_.stopListening(print.get());
    }
    notifyListeners();
}

void ExportDataModel::clearPrintsQuietly() {
    // The registrations are found by the pointers in prints_, so they must go before the list is
    // emptied. Nothing is notified here, which lets takeOverPrints announce the old and new state
    // as one change.
    for (const auto &print : prints_) {
        printSubscriptions_.stopListening(print.get());
    }
    prints_.clear();
}

void ExportDataModel::takeOverPrints(Prints prints, Prints favorites) {
    // Both lists were passed by value, so emptying prints_ can't touch them, even if the caller
    // copied them from this model. Listeners are told once, at the end, when both lists are in
    // place.
    clearPrintsQuietly();
    prints_ = std::move(prints);
    for (const auto &print : prints_) {
        listenTo(print);
    }
    favoritePrints_ = std::move(favorites);
    notifyListeners();
}

// Copies the settings field by field and leaves the prints, the favourites, the timeline recall
// and the Samply selection as they are. It doesn't notify, so a caller that needs listeners to
// know must do that itself, for example through takeOverPrints.
void ExportDataModel::takeSettingsOf(const ExportDataModel &recalled) {
    formatSettings() = recalled.formatSettings();
    sessionTracks = recalled.sessionTracks;
    location = recalled.location;
    baseFileName = recalled.baseFileName;
    fileSuffixes = recalled.fileSuffixes;
    method = recalled.method;
    includeMaster = recalled.includeMaster;
    completedPrints = recalled.completedPrints;
    multipleAudioFormats = recalled.multipleAudioFormats;
}

void ExportDataModel::setLocation(std::optional<LocationModel> newLocation) {
    location = std::move(newLocation);
    notifyListeners();
}

// Like the other setters here, this notifies even when the value stays the same, unlike
// ValueNotifier. A listener that sets the value again on each notification would therefore never
// come to an end.
void ExportDataModel::setSampleRate(int hz) {
    sampleRate = hz;
    notifyListeners();
}

void ExportDataModel::setBitDepth(int bits) {
    bitDepth = bits;
    notifyListeners();
}

void ExportDataModel::setTimelineRecall(bool recall) {
    timelineRecall = recall;
    notifyListeners();
}

void ExportDataModel::setSamplyProjectName(std::optional<QString> projectName) {
    samplyProjectName = std::move(projectName);
    notifyListeners();
}

void ExportDataModel::setSamplyProjectID(std::optional<QString> projectId) {
    samplyProjectID = std::move(projectId);
    notifyListeners();
}

void ExportDataModel::setMasterLogic() {
    includeMaster = true;
    notifyListeners();
}

// Both fields are emptied before the single notification, so no listener sees a project name
// without its ID.
void ExportDataModel::emptySamplyProjectSelection() {
    samplyProjectID.reset();
    samplyProjectName.reset();
    notifyListeners();
}

// The text leaves out the extra audio formats, the favourites, the timeline recall and the Samply
// selection, so models that differ only there give the same text. It ends with a line break and
// four spaces.
QString ExportDataModel::toString() const {
    QString text;
    text += QStringLiteral("      Base File Name: ") + baseFileName;
    text += QStringLiteral("\n      File Suffixes: ") + fileSuffixes;
    text += QStringLiteral("\n      Audio Format: ") + enumText(audioFormat);
    text += QStringLiteral("\n      Method: ") + enumText(method);
    text += QStringLiteral("\n      Include MP3: ") + flagText(includeMp3);
    text += QStringLiteral("\n      MP3 Quality: ") + enumText(mp3Quality);
    text += QStringLiteral("\n      Include Master: ") + flagText(includeMaster);
    text += QStringLiteral("\n      Bounce Second Cycle Pass: ") + flagText(bounceSecondCyclePass);
    text += QStringLiteral("\n      Include Audio Tail: ") + flagText(includeAudioTail);
    text += QStringLiteral("\n      Add To Project: ") + flagText(addToProject);
    text += QStringLiteral("\n      Include Automations: ") + flagText(includeAutomations);
    text += QStringLiteral("\n      Bypass Effects: ") + flagText(bypassEffects);
    text += QStringLiteral("\n      Normalize: ") + enumText(normalize);
    text += QStringLiteral("\n      File Format: ") + enumText(fileFormat);
    text += QStringLiteral("\n      Bit Depth: ") + QString::number(bitDepth);
    text += QStringLiteral("\n      Sample Rate: ") + QString::number(sampleRate);
    text += QStringLiteral("\n      Location: ") + textOrNotSet(location);
    text += QStringLiteral("\n      Prints: ") + joinedTexts(prints_);
    text += QStringLiteral("\n      Session Tracks: ") + joinedTexts(sessionTracks);
    text += QStringLiteral("\n      Route Output: ") + textOrNotSet(routeOutput);
    text += QStringLiteral("\n      Completed Prints: ") + QString::number(completedPrints);
    text += QStringLiteral("\n    ");
    return text;
}

Json ExportDataModel::toJson() const {
    // The format keys come first and the model's own are added to the same object. The Samply
    // selection isn't written, so a copy made through JSON starts without it.
    Json out = formatSettings().toJson();
    out["baseFileName"] = baseFileName;
    out["fileSuffixes"] = fileSuffixes;
    out["method"] = enumName(method);
    out["includeMaster"] = includeMaster;
    out["location"] = json::toJsonOrNull(location);
    out["prints"] = json::toJsonList(prints_);
    out["sessionTracks"] = json::toJsonList(sessionTracks);
    out["favoritePrints"] = json::toJsonList(favoritePrints_);
    out["completedPrints"] = completedPrints;
    out["multipleAudioFormats"] = json::toJsonList(multipleAudioFormats);
    out["usePrefixSampleRate"] = usePrefixSampleRate;
    // This mixes the two groups of keys: routeOutput, written with the format keys, ends up after
    // sessionTracks. A key that is added above but not listed here is still written, after the
    // listed ones.
    return json::inKeyOrder(
        std::move(out),
        {"baseFileName", "fileSuffixes", "audioFormat", "method", "includeMp3", "includeMaster",
         "bounceSecondCyclePass", "includeAudioTail", "addToProject", "includeAutomations", "bypassEffects",
         "normalize", "fileFormat", "mp3Quality", "bitDepth", "sampleRate", "location", "prints", "sessionTracks",
         "routeOutput", "favoritePrints", "completedPrints", "multipleAudioFormats", "usePrefixSampleRate"});
}

std::shared_ptr<ExportDataModel> ExportDataModel::fromJson(const Json &map) {
    json::requireObject(map, "ExportDataModel");
    auto model = create({
        .baseFileName = json::readText(map, "baseFileName"),
        .fileSuffixes = json::readText(map, "fileSuffixes"),
        .method = json::readEnum(map, "method", Method::auto_),
        .multipleAudioFormats = json::readEach(map, "multipleAudioFormats", MultipleAudioFormatModel::fromJson),
    });
    // This replaces the whole format block, including the values the constructor has just set, so
    // the result depends on the map and the defaults of AudioFormatSettings alone.
    model->formatSettings() = AudioFormatSettings::fromJson(map);
    model->includeMaster = json::readFlag(map, "includeMaster", true);
    model->completedPrints = json::readInt(map, "completedPrints", 0);
    model->usePrefixSampleRate = json::readFlag(map, "usePrefixSampleRate", false);
    model->location = json::readNested(map, "location", LocationModel::fromJson);
    // The prints go straight into the list because a model just created has no listeners to
    // notify. The registration is still needed, or later changes of a print that was read back
    // would go unheard.
    for (auto &print : json::readEach(map, "prints", PrintModel::fromJson)) {
        model->prints_.push_back(print);
        model->listenTo(print);
    }
    model->sessionTracks = json::readEach(map, "sessionTracks", TrackModel::fromJson);
    // Favourites are read as objects of their own. A print that stood in both lists comes back as
    // two objects, and a change to one no longer shows in the other.
    model->favoritePrints_ = json::readEach(map, "favoritePrints", PrintModel::fromJson);
    return model;
}

} // namespace kavrin
