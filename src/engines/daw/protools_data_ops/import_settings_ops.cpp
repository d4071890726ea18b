/*
 * Carries out the confirmation of the import settings. confirmImportSettings reads the shared
 * stores from the providers, starts sending the classes to the backend, saves the settings, then
 * recolours and sorts the tracks of the import list. The order counts: saving comes before the
 * tracks change, and the recolouring is silent and relies on the sort, or on an explicit call, to
 * tell the listeners.
 */
#include "engines/daw/protools_data_ops/import_settings_ops.h"

#include "base/async/detached.h"
#include "base/utils/log.h"
#include "engines/services/backend_inserts.h"
#include "models/import/instrument_catalogue.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QHash>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
namespace key = importSettingKey;

constexpr quint32 kNoColour = 0xFF000000;

quint32 defaultColour() {
    return classColorPalette[2][21];
}

void write(Preferences &preferences, const char *name, const QVariant &value) {
    preferences.setValue(QString::fromLatin1(name), value);
}

// Type id (case-folded) to the colour of the last class holding it, so one pass over the tracks
// does what a walk of every class and type over every track would.
QHash<QString, quint32> coloursByType(const std::vector<InstrumentClass> &classes) {
    QHash<QString, quint32> colours;
    for (const InstrumentClass &instrumentClass : classes) {
        for (const InstrumentType &type : instrumentClass.types) {
            // insert replaces an earlier entry: if two classes hold type "kick", the second one's
            // colour stays. Folded keys let "Kick" and "kick" meet.
            colours.insert(type.id.toCaseFolded(), instrumentClass.color);
        }
    }
    return colours;
}

} // namespace

QString encodeInstrumentClasses(const std::vector<InstrumentClass> &classes) {
    if (classes.empty()) {
        return u"[]"_s;
    }
    return QString::fromStdString(json::toJsonList(classes).dump(2));
}

void saveSettings(Preferences &preferences, const std::vector<InstrumentClass> &classes,
                  const InstrumentNotifier &settings) {
    write(preferences, "classesConfigTest1", encodeInstrumentClasses(classes));
    write(preferences, key::isStripSilenceActive, settings.isStripSilenceActive);
    write(preferences, "isPreferencesSetTest", true);
    write(preferences, key::isStereoMonoActive, settings.isStereoMonoActive);
    write(preferences, key::renamingStyle, settings.renamingStyle);
    write(preferences, key::importSettings, settings.importSettings);
    write(preferences, key::importSettingsLogic, settings.importSettingsLogic);
    write(preferences, key::clipRenameSettings, settings.clipRenameSettings);
    write(preferences, key::clipRenameSettingsLogic, settings.clipRenameSettingsLogic);
    write(preferences, key::trackRenameSettings, settings.trackRenameSettings);
    write(preferences, key::colorCodeSettings, settings.colorCodeSettings);
    write(preferences, key::colorCodeSettingsLogic, settings.colorCodeSettingsLogic);
    write(preferences, key::trackHeight, settings.trackHeight);
    // An absent preset name is written as empty text, so a name saved earlier does not stay under
    // the key.
    write(preferences, key::presetName, settings.presetName.value_or(QString()));
}

// The style is a text, compared exactly with the known names. Any other text, or a style that does
// not belong to the detected DAW, leaves the tracks as they are and returns 0.
int recolorTracks(InstrumentNotifier &tracks, const InstrumentClassNotifier &classes, const UtilityStates &utility) {
    const bool logic = utility.daw == RunningDaw::logic;
    // Any DAW state other than Logic, including none detected, uses the general colour setting.
    const QString style = logic ? tracks.colorCodeSettingsLogic : tracks.colorCodeSettings;
    const auto paintAll = [&](quint32 colour) {
        for (const auto &track : tracks.tracks) {
            track->color = colour;
        }
        return int(tracks.tracks.size());
    };
    // Tracks without a type, or with a type no class holds, keep their colour and are not counted:
    // of five tracks with one of each kind, three are painted and 3 is returned.
    if (style == u"Color palette") {
        const QHash<QString, quint32> colours = coloursByType(classes.instruments);
        int recoloured = 0;
        for (const auto &track : tracks.tracks) {
            if (!track->instrumentType) {
                continue;
            }
            const auto found = colours.constFind(track->instrumentType->toCaseFolded());
            if (found != colours.constEnd()) {
                track->color = *found;
                ++recoloured;
            }
        }
        return recoloured;
    }
    // Both "Auto" styles count only for Logic, where they paint the same colour as "Default".
    if (style == u"Default" || (logic && (style == u"Auto (96)" || style == u"Auto (24)"))) {
        return paintAll(defaultColour());
    }
    // In Logic "None" falls through to the return below, so the tracks keep their colours.
    if (!logic && style == u"None") {
        return paintAll(kNoColour);
    }
    return 0;
}

// A type held by two classes stands twice; nothing is merged here.
std::vector<InstrumentType> instrumentTypeOrder(const std::vector<InstrumentClass> &classes) {
    std::vector<InstrumentType> order;
    for (const InstrumentClass &instrumentClass : classes) {
        order.insert(order.end(), instrumentClass.types.begin(), instrumentClass.types.end());
    }
    return order;
}

void confirmImportSettings(ProviderContainer &providers, SupabaseClient *backend) {
    const auto settings = providers.read(instrumentNotifierProvider);
    const auto classes = providers.read(instrumentProvider);
    const auto utility = providers.read(utilityStatesProvider);
    // A copy, so the backend rows, the saved text and the sort order all come from the same list.
    const std::vector<InstrumentClass> classList = classes->instruments;

    if (backend != nullptr) {
        std::vector<Json> rows;
        rows.reserve(classList.size());
        for (const InstrumentClass &instrumentClass : classList) {
            rows.push_back(instrumentClass.toJson());
        }
        // Started before the save and not awaited, so a refused write below does not hold back the
        // sending, and the outcome of the sending is not known here.
        startDetached(sendInstrumentClassesToSupa(*backend, std::move(rows)));
    } else {
        logDebug(u"No backend in this run: the instrument classes are not sent"_s, LogLevel::debug);
    }

    saveSettings(*providers.preferences(), classList, *settings);
    // Has to come before the sort: the sort's notification is what makes the new colours visible.
    recolorTracks(*settings, *classes, *utility);
    const std::vector<InstrumentType> order = instrumentTypeOrder(classList);
    if (order.empty() || settings->tracks.empty()) {
        // The sort tells the listeners itself; without it the recolour still has to be heard.
        settings->notifyListeners();
        return;
    }
    settings->sortInstrumentByInstrumentTypes(order);
}

} // namespace kavrin
