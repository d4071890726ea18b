#pragma once

#include "models/change_notifier.h"
#include "models/import/instrument.h"
#include "models/import/instrument_class.h"
#include "models/import/instrument_type.h"
#include "models/json_read.h"
#include "state/store_setters.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavrin {

// Preference keys of the import settings; import preset files use the same names. The spellings
// ("stripTreshold", "minimunTime") are what stored settings and presets already hold.
namespace importSettingKey {
inline constexpr char presetName[] = "presetName";
inline constexpr char renamingStyle[] = "renamingStyle";
inline constexpr char importSettings[] = "importSettings";
inline constexpr char importSettingsLogic[] = "importSettingsLogic";
inline constexpr char clipRenameSettings[] = "clipRenameSettings";
inline constexpr char clipRenameSettingsLogic[] = "clipRenameSettingsLogic";
inline constexpr char trackHeight[] = "trackHeight";
inline constexpr char trackRenameSettings[] = "trackRenameSettings";
inline constexpr char colorCodeSettings[] = "colorCodeSettings";
inline constexpr char colorCodeSettingsLogic[] = "colorCodeSettingsLogic";
inline constexpr char isStripSilenceActive[] = "isStripSilenceActive";
inline constexpr char isStereoMonoActive[] = "isStereoMonoActive";
inline constexpr char stripTreshold[] = "stripTreshold";
inline constexpr char stripDuration[] = "stripDuration";
inline constexpr char clipStart[] = "clipStart";
inline constexpr char clipEnd[] = "clipEnd";
inline constexpr char stripTresholdLogic[] = "stripTresholdLogic";
inline constexpr char minimunTime[] = "minimunTime";
inline constexpr char preAttack[] = "preAttack";
inline constexpr char postRelease[] = "postRelease";
inline constexpr char stereoMono[] = "stereoMono";
} // namespace importSettingKey

// The Import module's store: the tracks made from the dropped files and every import setting the
// import engines of both DAWs read, plus the undo log of the track list.
class InstrumentNotifier : public ChangeNotifier {
public:
    using Tracks = std::vector<std::shared_ptr<Instrument>>;

    Tracks tracks;
    // Views show "Default" for none or empty.
    std::optional<QString> presetName;
    std::optional<QString> exportPresetName;
    // "1" Title Casing, "2" UPPERCASE, "3" Capitalize, "4" lowercase.
    QString renamingStyle = QStringLiteral("3");
    // Pro Tools: "1" Copy & Convert, "2" Copy, "3" Add.
    QString importSettings = QStringLiteral("1");
    // Logic Pro: "1" Convert, "2" Change project.
    QString importSettingsLogic = QStringLiteral("1");
    // Pro Tools: "1" None, "2" Rename clip, "3" Rename clip and file.
    QString clipRenameSettings = QStringLiteral("1");
    // Logic Pro: "1" None, "2" Rename clip.
    QString clipRenameSettingsLogic = QStringLiteral("1");
    // 0 Micro … 6 Extreme, 7 Fit to window.
    int trackHeight = 2;
    // "1" Auto rename, "2" Keep filename.
    QString trackRenameSettings = QStringLiteral("1");
    // "Color palette", "Default" or "None".
    QString colorCodeSettings = QStringLiteral("Color palette");
    // "Color palette", "Default", "Auto (96)" or "Auto (24)".
    QString colorCodeSettingsLogic = QStringLiteral("Color palette");
    bool isStripSilenceActive = true;
    bool isStereoMonoActive = true;
    double stripTreshold = -90.0;
    double stripDuration = 4000.0;
    double clipStart = 336.0;
    double clipEnd = 336.0;
    double stripTresholdLogic = -80.0;
    double minimunTime = 1.5;
    double preAttack = 0.25;
    double postRelease = 0.5;
    // Three option maps {"title", "value", "options"}; "value" "1" is no conversion, "2" convert.
    Json stereoMono = defaultStereoMono();
    // The undo log, oldest first; the track list appends and pops renameChange / moveChange maps.
    Json changes = Json::array();

    static Json defaultStereoMono();
    static Json renameChange(const Instrument &track, const QString &oldName, const QString &newName);
    static Json moveChange(const Instrument &track);

    // Plain setters; none of them touches the tracks.
    void setInstruments(Tracks list) { setAndNotify(*this, tracks, std::move(list)); }
    void setPresetName(std::optional<QString> name) { setAndNotify(*this, presetName, std::move(name)); }
    void setExportPresetName(std::optional<QString> name) { setAndNotify(*this, exportPresetName, std::move(name)); }
    void setRenamingStyle(const QString &style) { setAndNotify(*this, renamingStyle, style); }
    void setImportSettings(const QString &setting) { setAndNotify(*this, importSettings, setting); }
    void setImportSettingsLogic(const QString &setting) { setAndNotify(*this, importSettingsLogic, setting); }
    void setClipRenameSettings(const QString &setting) { setAndNotify(*this, clipRenameSettings, setting); }
    void setClipRenameSettingsLogic(const QString &setting) { setAndNotify(*this, clipRenameSettingsLogic, setting); }
    void setTrackHeight(int height) { setAndNotify(*this, trackHeight, height); }
    void setTrackRenameSettings(const QString &setting) { setAndNotify(*this, trackRenameSettings, setting); }
    void setColorCodeSetting(const QString &setting) { setAndNotify(*this, colorCodeSettings, setting); }
    void setColorCodeSettingLogic(const QString &setting) { setAndNotify(*this, colorCodeSettingsLogic, setting); }
    void setStripSilenceActive(bool active) { setAndNotify(*this, isStripSilenceActive, active); }
    void setStereoMonoActive(bool active) { setAndNotify(*this, isStereoMonoActive, active); }
    void setStripTreshold(double value) { setAndNotify(*this, stripTreshold, value); }
    void setStripDuration(double value) { setAndNotify(*this, stripDuration, value); }
    void setClipStart(double value) { setAndNotify(*this, clipStart, value); }
    void setClipEnd(double value) { setAndNotify(*this, clipEnd, value); }
    void setStripTresholdLogic(double value) { setAndNotify(*this, stripTresholdLogic, value); }
    void setMinimunTime(double value) { setAndNotify(*this, minimunTime, value); }
    void setPreAttack(double value) { setAndNotify(*this, preAttack, value); }
    void setPostRelease(double value) { setAndNotify(*this, postRelease, value); }
    void setStereoMono(Json list) { setAndNotify(*this, stereoMono, std::move(list)); }
    void setChanges(Json list) { setAndNotify(*this, changes, std::move(list)); }
    // The stored cross-fade switch is read but kept nowhere; its watchers are only told.
    void setCrossFade(bool) { notifyListeners(); }

    void addInstrument(const std::shared_ptr<Instrument> &track);
    // Removes every track of the file at this display path.
    void removeInstrument(const QString &path);
    void removeSelectedInstruments();
    void clearInstruments();
    // Puts the track in place of the one with the same key; silent when there is none.
    void updateInstrument(const std::shared_ptr<Instrument> &track);
    // While listeners are told: the key of the one track the notification changed in place (an
    // update), so a view refreshes that row alone; none when the list, its order, its settings
    // or any number of tracks may have changed.
    std::optional<quint64> changedTrack() const { return changedTrack_; }

    // Numbers names that occur more than once and gives unclassified tracks their file names back.
    void checkDuplicates(bool isRenaming = false);
    // Groups the tracks by class name in the given order, each group in natural name order, then
    // the pending tracks, then the tracks of no listed class. Appends "Others" to the caller's
    // list when it lacks it.
    void sortInstrumentsByListOfStrings(QStringList &classNames);
    // Groups the tracks by instrument type in the given order, then the tracks of no listed type,
    // each group in natural name order, and numbers repeated names.
    void sortInstrumentByInstrumentTypes(const std::vector<InstrumentType> &types);
    // Re-apply renamingStyle: the first from the name editors' texts, the second from the names
    // (and it sets the editors too).
    void setCasingStyle();
    void changeRenamingStyleToInstruments();
    // Each track takes the colour of its class: the class whose display name, or else whose id,
    // equals the track's type ignoring case. Tracks of no class keep their colour.
    void reColorInstruments(const std::vector<InstrumentClass> &classes);

    // The display name of the first class holding the track's instrument type, or "Others".
    static QString getInstrumentClass(const std::vector<InstrumentClass> &classes, const Instrument &track);
    // "none", "fake_stereo", "panning" or "all", from the conversion options that are on.
    QString getStereoMonoSettings() const;

private:
    std::optional<quint64> changedTrack_;
};

} // namespace kavrin
