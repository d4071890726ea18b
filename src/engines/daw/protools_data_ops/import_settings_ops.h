#pragma once

#include "models/import/instrument_class.h"
#include "models/import/instrument_type.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace kavrin {

class InstrumentClassNotifier;
class InstrumentNotifier;
class Preferences;
class ProviderContainer;
class SupabaseClient;
class UtilityStates;

// The class list as "classesConfigTest1" holds it: two-space indented JSON, "[]" for none.
QString encodeInstrumentClasses(const std::vector<InstrumentClass> &classes);

// Writes every import setting and the classes, key by key in a fixed order. A write the store
// refuses throws and leaves the keys after it unwritten.
void saveSettings(Preferences &preferences, const std::vector<InstrumentClass> &classes,
                  const InstrumentNotifier &settings);

// Gives the import list's tracks the colours the colour style of the detected DAW asks for. Only
// the tracks change: nobody is told, so the caller notifies once when its whole sequence is done.
// Returns how many tracks were given a colour.
int recolorTracks(InstrumentNotifier &tracks, const InstrumentClassNotifier &classes, const UtilityStates &utility);

// Every type of every class, class by class, in list order.
std::vector<InstrumentType> instrumentTypeOrder(const std::vector<InstrumentClass> &classes);

// Confirm of the settings page: the classes to the backend (not waited for; skipped without a
// backend), the settings to the preferences, the recolour and the re-sort of the import list, one
// notification of the track store at the end. A refused write throws before any track changes.
void confirmImportSettings(ProviderContainer &providers, SupabaseClient *backend);

} // namespace kavrin
