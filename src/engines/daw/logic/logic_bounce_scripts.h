#pragma once

#include "models/export/export_enums.h"
#include "models/export/location_model.h"
#include "models/export/track_model.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kavrin {

// What one bounce hands to its scripts: the session's method and location, the rest from the
// audio format being bounced.
struct LogicBounceSettings {
    Method method = Method::auto_;
    std::optional<LocationModel> location;
    AudioFormat audioFormat = AudioFormat::wav;
    int bitDepth = 24;
    int sampleRate = 44100;
    Normalize normalize = Normalize::off;
    MP3Quality mp3Quality = MP3Quality::high;
    bool includeAudioTail = true;
    bool addToProject = false;
    bool bounceSecondCyclePass = false;
};

// What the export of the selection is filled in with.
struct LogicExportSettings {
    AudioFormat audioFormat = AudioFormat::wav;
    int bitDepth = 24;
    Normalize normalize = Normalize::off;
    bool bypassEffects = false;
    bool includeAudioTail = true;
    bool includeAutomations = false;
    bool addToProject = false;
};

// ---- Logic's controls for a setting ----

// The bounce window's mode menu: 1 Automatic, 2 Offline, 3 Realtime.
int logicBounceModeItem(Method method);
// The Normalize menu: 1 off, 2 overload protection only, 3 on.
int logicNormalizeItem(Normalize normalize);
// "AIFF" or "WAVE"; MP3 has no PCM file type and gives "WAVE".
QString logicPcmFileType(AudioFormat format);
// ".aif", ".wav", ".mp3".
QString logicBounceExtension(AudioFormat format);
// Bit-depth and sample-rate menu items are found by the first two characters of the number.
QString logicMenuDigits(int number);
// "Interleaved" for stereo, "Split" for mono.
QString logicPcmFormat(Channel channel);
// {mono, stereo} bit rates in kbit/s.
struct LogicMp3Rates {
    QString mono;
    QString stereo;
};
LogicMp3Rates logicMp3Rates(MP3Quality quality);

// ---- The bounce window's scripts ----
//
// Each opens with a comment naming its step, so stand-ins can tell them apart. Every name and
// folder enters a script as an AppleScript string literal.

QString buildOpenBouncePcmScript(int modeItem, bool bounceSecondCyclePass, bool includeAudioTail,
                                 int normalizeItem);
QString buildSetPcmParamsScript(const QString &fileType, const QString &bitDigits,
                                const QString &rateDigits, const QString &pcmFormat, bool addToProject);
QString buildSetMp3ParametersScript(const QString &monoBitRate, const QString &stereoBitRate);
QString buildDeselectAllScript();
QString buildSetClickStripMutedScript(bool muted);
QString buildStartBounceScript(const QString &fileName, const QString &folder);
// Logs "true" while a window of Logic named like "Logic Pro" (the bounce's progress) is open,
// else "false".
QString buildBounceWindowCheckScript();

// ---- The export of the selection ----

QString buildOpenExportMultiScript();
QString buildOpenExportSingleScript();
QString buildExportWithoutMasterScript(const LogicExportSettings &settings, const QString &customText,
                                       const QString &folder);

// ---- Output folder and bounce names ----

// The print's output folder; fails, naming the print, when the location gives none or it isn't
// an existing folder.
QString logicOutputFolder(const std::optional<LocationModel> &location, const QString &printName);

// Every entry of the folder, files and folders; fails when it can't be listed.
QStringList logicFolderEntries(const QString &folder);

// The names a new bounce can't take: each entry of the folder reduced to its last component,
// without a final extension, then without a final "." and capital letter (Logic's .L and .R).
QStringList takenBounceNames(const QStringList &folderEntries);

// The first of `name`, `name`_1, `name`_2, ... (each kept within the file-name limit with its
// `suffix` at the end) that isn't taken.
QString uniqueBounceName(const QString &name, const QString &suffix, const QStringList &taken);

} // namespace kavrin
