/*
 * Translates the app's export settings into the texts and options of a Pro Tools bounce, and
 * builds the AppleScripts that accompany one. Settings become format entries, and each entry with
 * a location becomes a MixExportOptions. predictedBouncePath then reads those same options to work
 * out where the file will land, so the two functions must agree on how a destination is written.
 * The scripts are only returned as text here; running them is the caller's job.
 */
#include "engines/repositories/mix_export_rules.h"

#include "base/async/errors.h"
#include "models/export/export_data_model.h"
#include "models/export/location_model.h"
#include "models/export/print_job.h"
#include "models/route_output.h"
#include "ptsl/ptsl_constants.h"

#include <QFileInfo>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// How macOS names the start-up disk's mount; Pro Tools wants the path without it.
constexpr auto startupVolume = "/Volumes/Macintosh HD";

// Copies the viewed characters into an owned string; a missing value stays missing and does not
// become an empty text.
std::optional<std::string> text(std::optional<std::string_view> value) {
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string_view audioFormatText(AudioFormat format) {
    switch (format) {
    case AudioFormat::aiff:
        return ptsl_text::audioFormatAiff;
    case AudioFormat::mp3:
        return ptsl_text::audioFormatMp3;
    // WAV leaves the switch for the final return, which also catches a value outside the enum.
    // With no default label, the compiler can warn here when a format is added.
    case AudioFormat::wav:
        break;
    }
    return ptsl_text::audioFormatWav;
}

} // namespace

Json mp3EncodingOptionsForQuality(MP3Quality quality) {
    // Starts as an empty object because a default Json is null; a quality outside the enum would
    // then still give an object. High and medium differ in bit rate alone, while low also lowers
    // the quality text.
    Json options = Json::object();
    switch (quality) {
    case MP3Quality::high:
        options["bit_rate"] = ptsl_text::mp3Rate320;
        options["quality"] = ptsl_text::mp3QualityHighest;
        break;
    case MP3Quality::medium:
        options["bit_rate"] = ptsl_text::mp3Rate192;
        options["quality"] = ptsl_text::mp3QualityHighest;
        break;
    case MP3Quality::low:
        options["bit_rate"] = ptsl_text::mp3Rate128;
        options["quality"] = ptsl_text::mp3QualityLow;
        break;
    }
    return options;
}

MixFormatEntry mixFormatEntryOf(const PrintFormat &format) {
    // The braces fill the entry by position, so this order must follow the order of
    // MixFormatEntry's fields.
    return {format.settings.audioFormat, format.settings.bitDepth, format.settings.sampleRate, format.suffix,
            format.settings.mp3Quality};
}

std::vector<MixFormatEntry> mixFormatEntries(const ExportDataModel &settings) {
    std::vector<MixFormatEntry> entries;
    for (const PrintFormat &format : printFormatsOf(settings)) {
        entries.push_back(mixFormatEntryOf(format));
    }
    return entries;
}

MixExportOptions mixExportOptions(const std::optional<LocationModel> &location,
                                  const MixFormatEntry &format) {
    MixExportOptions options;
    // No location counts as a directory destination with locationDirectory left unset, which
    // predictedBouncePath refuses.
    const bool sessionFolder = location && location->isSessionFolder;
    options.fileDestination = std::string(sessionFolder ? ptsl_text::fileDestinationSessionFolder
                                                        : ptsl_text::fileDestinationDirectory);
    if (location && !location->isSessionFolder) {
        QString directory = location->customDirectory;
        // "/Volumes/Macintosh HD/Users/a/Prints" becomes "/Users/a/Prints/" once the slash is
        // added. An empty custom directory ends up as "/", the value predictedBouncePath reads as
        // no folder chosen.
        directory.remove(QLatin1StringView(startupVolume));
        options.locationDirectory = directory + u'/';
    }
    options.importAfterBounce = std::string(ptsl_text::tbFalse);
    options.bitDepth = text(ptsl_text::bitDepthText(format.bitDepth));
    options.audioFormat = std::string(audioFormatText(format.audioFormat));
    // Entries of other formats carry an mp3Quality too, but it is ignored and the encoding options
    // stay unset for them.
    if (format.audioFormat == AudioFormat::mp3) {
        options.audioEncodingOptions =
            Json{{"encoding_options_mp3", mp3EncodingOptionsForQuality(format.mp3Quality)}};
    }
    options.sampleRate = text(ptsl_text::sampleRateText(format.sampleRate));
    return options;
}

std::string exportFormatFor(Channel channel) {
    return std::string(channel == Channel::mono ? ptsl_text::exportFormatMono
                                                : ptsl_text::exportFormatInterleaved);
}

// Gives one source for a bus or an output. The list is empty for no route, a route without a type
// or any other type, so callers must not assume a first element.
std::vector<MixSource> mixSourcesFor(const std::optional<RouteOutput> &routeOutput) {
    if (!routeOutput || !routeOutput->type) {
        return {};
    }
    if (*routeOutput->type == u"bus") {
        return {MixSource{std::string(ptsl_text::mixSourceBus), routeOutput->getDisplayName()}};
    }
    if (*routeOutput->type == u"out") {
        return {MixSource{std::string(ptsl_text::mixSourceOutput), routeOutput->getDisplayName()}};
    }
    return {};
}

// Has to stay in step with audioFormatText, including WAV as the fallback, or the predicted path
// would not match the format asked for.
QString bounceExtension(AudioFormat format) {
    switch (format) {
    case AudioFormat::aiff:
        return u".aiff"_s;
    case AudioFormat::mp3:
        return u".mp3"_s;
    case AudioFormat::wav:
        break;
    }
    return u".wav"_s;
}

// Works on texts alone and does not look at the disk. With the session folder as destination, a
// session at "/Music/Song/Song.ptx", the name "Mix" and WAV give "/Music/Song/Bounced
// Files/Mix.wav". A missing folder or an unusable name throws Failure.
QString predictedBouncePath(const MixExportOptions &options, const QString &sessionFilePath,
                            const QString &bounceName, AudioFormat format) {
    // Refusing a slash keeps the file directly inside the chosen directory, where a name such as
    // "a/b" would point into a subfolder.
    if (bounceName.isEmpty() || bounceName == u"." || bounceName == u".." ||
        bounceName.contains(u'/')) {
        throw Failure(u"\""_s + bounceName + u"\" can't be used as a file name"_s);
    }
    QString directory;
    if (options.fileDestination == ptsl_text::fileDestinationSessionFolder) {
        directory = QFileInfo(sessionFilePath).path() + u"/Bounced Files/"_s;
    } else if (options.locationDirectory && *options.locationDirectory != u"/") {
        // mixExportOptions has already ended this directory with a slash, so the name can be
        // appended as it is.
        directory = *options.locationDirectory;
    } else {
        throw Failure(u"No export folder is set: choose the session folder or a folder for the prints"_s);
    }
    return directory + bounceName + bounceExtension(format);
}

// One run is one look, without waiting, so the caller repeats it to follow a bounce. Edit and Mix
// windows are skipped; in the others the static texts of the window and of its direct groups are
// joined and searched for the progress wording. The try blocks let the scan go on when an element
// can't be read. The done marker means no progress window was seen, which is also the result when
// Pro Tools isn't running.
QString buildBounceWindowPollScript() {
    return uR"(-- kavrin: bounce window poll
set found to ""
tell application "System Events"
  if exists process "Pro Tools" then
    tell process "Pro Tools"
      repeat with w in windows
        set windowName to ""
        try
          set windowName to name of w as text
        end try
        if windowName does not contain "Edit:" and windowName does not contain "Mix:" then
          set collected to ""
          try
            repeat with t in static texts of w
              set collected to collected & " " & (value of t as text)
            end repeat
          end try
          try
            repeat with g in groups of w
              repeat with t in static texts of g
                set collected to collected & " " & (value of t as text)
              end repeat
            end repeat
          end try
          if collected contains "Bouncing" or collected contains "Time Remaining" then
            set found to collected
            exit repeat
          end if
        end if
      end repeat
    end tell
  end if
end tell
if found is "" then
  log "@@@DONE@@@"
else
  log "@@@BOUNCING@@@" & found
end if)"_s;
}

// System Events sends the key to the frontmost application, so Pro Tools is activated first and
// given 0.15 seconds to come forward. Key code 53 is Escape.
QString buildEscapeBounceScript() {
    return uR"(-- kavrin: escape bounce
tell application "Pro Tools" to activate
delay 0.15
tell application "System Events" to key code 53)"_s;
}

// Looks for a sheet on the front window, then for a dialog window, every 0.3 seconds. The 30
// second limit adds up the delays alone, so slow lookups make the real wait longer. The first
// dialog found is answered by its OK, Done or Export button, in that order, or by Return (key code
// 36) when it has none of them. The script ends there without checking that the dialog closed, and
// ends without an error if none appeared.
QString buildConfirmMp3MetadataScript() {
    return uR"(-- kavrin: confirm mp3 metadata
set waited to 0.0
set handled to false
tell application "System Events"
  tell process "Pro Tools"
    repeat until handled or waited >= 30.0
      set candidates to {}
      try
        set candidates to sheets of window 1
      end try
      if (count of candidates) is 0 then
        try
          set candidates to (windows whose subrole is "AXDialog")
        end try
      end if
      if (count of candidates) > 0 then
        set d to item 1 of candidates
        if exists button "OK" of d then
          click button "OK" of d
        else if exists button "Done" of d then
          click button "Done" of d
        else if exists button "Export" of d then
          click button "Export" of d
        else
          key code 36
        end if
        set handled to true
      else
        delay 0.3
        set waited to waited + 0.3
      end if
    end repeat
  end tell
end tell)"_s;
}

} // namespace kavrin
