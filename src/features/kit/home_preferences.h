#pragma once

#include <QString>

namespace kavrin {

class Preferences;
class ProviderContainer;

// Keys the Import screen reads beside the import settings (importSettingKey).
namespace homePreferenceKey {
inline constexpr char classesConfig[] = "classesConfigTest1";
inline constexpr char moveTracks[] = "moveTracks";
inline constexpr char crossFade[] = "crossFade";
inline constexpr char isRoutingActive[] = "isRoutingActive";
inline constexpr char currentVersion[] = "currentVersion";
inline constexpr char isPreferencesSet[] = "isPreferencesSetTest";
} // namespace homePreferenceKey

// Loads the stored instrument classes and import settings into the stores, each key read as its
// kind. A value that is not of its kind is logged and the store's default stays; the stored value
// is left as it is, so a later version that understands it still finds it. Updates the stored
// version and returns whether the first-run settings step is done ("isPreferencesSetTest").
bool loadImportPreferences(Preferences &preferences, ProviderContainer &providers, const QString &version);

// The Export screen's read of the same stores, each key read as its kind as above: the classes
// (templates written when none are stored) and the import settings without Logic Pro's variants;
// "isPreferencesSetTest" stored as false when absent. The stored version is left alone.
void loadExportPreferences(Preferences &preferences, ProviderContainer &providers);

// Writes the app's version under "currentVersion" unless it is there already.
void storeCurrentVersion(Preferences &preferences, const QString &version);

} // namespace kavrin
