#pragma once

#include "models/export/export_enums.h"
#include "ptsl/ptsl_mix_export.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace kavrin {

class ExportDataModel;
class ProcessRunner;
class PrintModel;
struct LocationModel;
struct PrintFormat;
struct RouteOutput;

// One audio format to bounce a print in.
struct MixFormatEntry {
    AudioFormat audioFormat = AudioFormat::wav;
    int bitDepth = 24;
    int sampleRate = 44100;
    // Tells the formats apart in file names; may be empty.
    QString suffix;
    MP3Quality mp3Quality = MP3Quality::high;
};

inline MixFormatEntry formatEntry(AudioFormat audioFormat, int bitDepth, int sampleRate,
                                  MP3Quality mp3Quality = MP3Quality::high) {
    return MixFormatEntry{audioFormat, bitDepth, sampleRate, QString(), mp3Quality};
}

// {"bit_rate", "quality"} of an MP3 bounce.
nlohmann::ordered_json mp3EncodingOptionsForQuality(MP3Quality quality);

MixFormatEntry mixFormatEntryOf(const PrintFormat &format);
// The formats of the settings in order (printFormatsOf); only the first may go without a suffix,
// and only while the format suffix isn't asked for everywhere.
std::vector<MixFormatEntry> mixFormatEntries(const ExportDataModel &settings);

// The export options of one format; "export_format" and "name" are set per bounce.
MixExportOptions mixExportOptions(const std::optional<LocationModel> &location,
                                  const MixFormatEntry &format);

// "EF_Interleaved" for stereo, "EF_Mono" for mono.
std::string exportFormatFor(Channel channel);

// The route output as a mix source; none for a route of another type, or none at all.
std::vector<MixSource> mixSourcesFor(const std::optional<RouteOutput> &routeOutput);

// ".wav", ".aiff", ".mp3".
QString bounceExtension(AudioFormat format);

// Where Pro Tools writes the bounce: the session folder's "Bounced Files" or the chosen folder.
// Fails with a readable text when the settings give no folder, or when the name would leave it.
QString predictedBouncePath(const MixExportOptions &options, const QString &sessionFilePath,
                            const QString &bounceName, AudioFormat format);

// The scripts that watch and steer Pro Tools' bounce, each opening with a comment that names it.
QString buildBounceWindowPollScript();
QString buildEscapeBounceScript();
QString buildConfirmMp3MetadataScript();

// Runs the MP3 metadata confirm script and waits for it; its failures are only logged. Uses
// nothing but `processes`, so it may outlive whoever started it.
QCoro::Task<> confirmMp3Metadata(ProcessRunner &processes);

// The markers the poll script logs.
inline constexpr char bouncingMarker[] = "@@@BOUNCING@@@";
inline constexpr char bounceDoneMarker[] = "@@@DONE@@@";

} // namespace kavrin
