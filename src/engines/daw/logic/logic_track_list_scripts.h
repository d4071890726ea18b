#pragma once

#include "models/export/track_model.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavrin {

// What the mixer scrape reports for one strip: "Track Name", "Solo", "Input" and "Output". A value
// the scrape couldn't read is "Not Found"; "Solo" is "on", "off" or "missing value" (no solo button).
using StripRecord = QMap<QString, QString>;

inline constexpr char stripNotFound[] = "Not Found";
// The blue every Logic track shows with on the export side.
inline constexpr quint32 logicTrackColor = 0xFF2196F3;
inline constexpr int fallbackSampleRate = 44100;

// The scripts report behind these markers, one line each, so that a name holding ", ", ":" or "|"
// comes back whole: a header line says the script got as far as reporting, then one line per strip
// or per track header.
inline constexpr char mixerHeaderMarker[] = "@@MIXER@@";
inline constexpr char stripMarker[] = "@@STRIP@@";
inline constexpr char trackHeadersMarker[] = "@@TRACKS@@";
// "@@TRACK@@<selected>|<name>": the flag never holds "|", so the name is everything after the first.
inline constexpr char trackHeaderMarker[] = "@@TRACK@@";
// A header without a name field (it still counts for the positions).
inline constexpr char namelessHeaderMarker[] = "@@NONAME@@";

inline constexpr char duplicateNamesWarning[] =
    "Warning: Duplicate track names found. This may cause issues during export. Please rename the tracks to "
    "ensure unique names.";

// The strip records of the scrape's marked lines, in their order. A line is cut only where its
// known keys stand, in their fixed order, so any text may sit in a value; a colon in an input or
// output description stays in it.
std::vector<StripRecord> parseTrackInfo(const QString &text);

// One header of the Tracks area as its script reported it; no name for a header without one.
struct TrackHeader {
    std::optional<QString> name;
    bool selected = false;
};

// The headers of a Tracks-area script's marked lines; nothing when the script never reported
// (the header line is missing).
std::optional<std::vector<TrackHeader>> parseTrackHeaders(const QString &stdErr);

// The names of the Tracks area; empty when System Events refused the script.
QStringList trackNamesFromTrackView(const QString &stdErr);
// The selected headers as tracks, `id` their position among all headers counted from 1.
std::vector<TrackModel> selectedTracksFromHeaders(const QString &stdErr);
// The tracks of the scrape's records: strips without a readable solo button are left out but keep
// their number; exportable when the name stands in the Tracks area.
std::vector<TrackModel> tracksFromStripRecords(const std::vector<StripRecord> &records,
                                               const QStringList &trackViewNames);
// Names held by more than one track, each once, in the order they first repeat.
QStringList duplicateTrackNames(const std::vector<TrackModel> &tracks);
// The project's rate in hertz from the settings' "48 kHz" (or "44,1 kHz"); 44100 when unreadable.
int sampleRateFromText(const QString &stdErr);

// System Events refused the script (no permission, no such process or window).
bool systemEventsRefused(const QString &stdErr);

// The scripts, each opening with its "-- kavrin:<step>" line and addressing the process
// "Logic Pro", which the runner points at the running one.
QString tracksAreaScript();
QString selectedTracksScript();
QString mixerScrapeScript();
QString showMixerAndAllTracksScript();
QString showMixerTracksOnlyScript();
QString sampleRateScript();
QString duplicateNamesScript();
// Selects exactly the headers whose names are among `targets` (compared whole, case included).
QString buildSelectTracksScript(const QStringList &targets);

} // namespace kavrin
