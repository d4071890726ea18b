#pragma once

#include "models/change_notifier.h"
#include "models/export/audio_format_settings.h"
#include "models/export/export_enums.h"
#include "models/export/location_model.h"
#include "models/export/multiple_audio_format_model.h"
#include "models/export/print_model.h"
#include "models/export/track_model.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

// Everything the Export module knows about one DAW session. Its JSON is the file format of export
// presets, favourites and queued sessions.
//
// The model listens to every print in prints() and notifies again when one does; favourite prints
// are not listened to. Prints and formats are shared with whoever added them. Its own audio format
// (what a run without extra formats bounces) and its mix source are its AudioFormatSettings.
class ExportDataModel : public ChangeNotifier, public AudioFormatSettings {
public:
    using Prints = std::vector<std::shared_ptr<PrintModel>>;
    using Formats = std::vector<std::shared_ptr<MultipleAudioFormatModel>>;

    struct Args {
        AudioFormat audioFormat = AudioFormat::wav;
        QString baseFileName;
        int bitDepth = 24;
        FileFormat fileFormat = FileFormat::interleaved;
        QString fileSuffixes;
        bool includeMp3 = false;
        Method method = Method::auto_;
        MP3Quality mp3Quality = MP3Quality::high;
        Formats multipleAudioFormats;
        Normalize normalize = Normalize::off;
        std::optional<RouteOutput> routeOutput;
        int sampleRate = 44100;
    };

    ExportDataModel();
    explicit ExportDataModel(Args args);
    static std::shared_ptr<ExportDataModel> create();
    static std::shared_ptr<ExportDataModel> create(Args args);

    const AudioFormatSettings &formatSettings() const { return *this; }
    AudioFormatSettings &formatSettings() { return *this; }

    QString baseFileName;
    QString fileSuffixes;
    Method method = Method::auto_;
    bool includeMaster = true;
    // The print dialog's "Add suffix format" switch.
    bool usePrefixSampleRate = false;
    Formats multipleAudioFormats;
    std::optional<LocationModel> location;
    // The chosen Samply project and the timeline recall exist only in memory.
    std::optional<QString> samplyProjectID;
    std::optional<QString> samplyProjectName;
    std::vector<TrackModel> sessionTracks;
    bool timelineRecall = true;
    int completedPrints = 0;

    const Prints &prints() const { return prints_; }
    const Prints &favoritePrints() const { return favoritePrints_; }

    void addPrint(const std::shared_ptr<PrintModel> &print);
    // Replaces the print at the index; the replaced print is no longer listened to. An index
    // outside the list fails and changes nothing.
    void updatePrint(int index, const std::shared_ptr<PrintModel> &print);
    void addFavoritePrint(const std::shared_ptr<PrintModel> &print);
    // Removes every favourite from prints(); favoritePrints() stays as it is.
    void clearFavoritePrints();
    // Removes the selected prints, keeping favourites unless deleteFavorites; removed prints are
    // no longer listened to.
    void removeSelectedPrints(bool deleteFavorites);
    // Removes the first entry that is this print; notifies even when it wasn't there.
    void removePrint(const std::shared_ptr<PrintModel> &print);
    // Empties the prints without telling anyone: the Export module is about to start afresh and
    // reads everything again. They are no longer listened to.
    void clearPrintsQuietly();
    // Takes over another session's prints (listened to, so a tick on one reaches the model's
    // listeners) and its favourites; notifies once.
    void takeOverPrints(Prints prints, Prints favorites);

    // A recalled session's settings, its tracks, mix source and formats taken as this model's,
    // without notifying; the prints are taken over apart. The Samply pick, the timeline recall
    // and the suffix switch stay this run's own.
    void takeSettingsOf(const ExportDataModel &recalled);

    void setLocation(std::optional<LocationModel> newLocation);
    void setSampleRate(int hz);
    void setBitDepth(int bits);
    void setTimelineRecall(bool recall);
    void setSamplyProjectName(std::optional<QString> projectName);
    void setSamplyProjectID(std::optional<QString> projectId);
    void setMasterLogic();
    void emptySamplyProjectSelection();

    // A multi-line text for the log.
    QString toString() const;
    Json toJson() const;
    // A new model; fromJson(toJson()) is a deep copy that shares nothing with its source and
    // leaves the Samply project and timeline recall at their defaults.
    static std::shared_ptr<ExportDataModel> fromJson(const Json &map);

private:
    void listenTo(const std::shared_ptr<PrintModel> &print);

    Prints prints_;
    Prints favoritePrints_;
    Subscriptions printSubscriptions_;
};

} // namespace kavrin
