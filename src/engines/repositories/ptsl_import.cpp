// PTSLRepository's import: one group of files into new tracks, coloured, named and renamed.

#include "engines/repositories/ptsl_repository.h"

#include "engines/repositories/local_server_paths.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/window_operations.h"
#include "engines/services/applescript_runner.h"
#include "models/enum_names.h"

#include <algorithm>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Waited after the selection is set, after the new tracks are read, and between opening the
// palette and clicking in it.
constexpr auto importStepPause = 100ms;

// Where the palette's cells and its None button sit, from the window's top-left corner.
constexpr qint64 paletteFirstCellX = 20;
// Cell row 1, column 1 is clicked at (20, 65); the width and height below are the steps from one
// cell to the next.
constexpr qint64 paletteFirstCellY = 65;
constexpr qint64 paletteCellWidth = 23;
constexpr qint64 paletteCellHeight = 17;
// Unlike the cells, this counts leftwards from the window's right edge and down from its top: a
// palette at (100, 50) that is 400 wide is clicked at (460, 90).
constexpr int noneButtonInset = 40;

QString namesText(const std::vector<TrackModel> &tracks) {
    QStringList names;
    for (const TrackModel &track : tracks) {
        names << track.name;
    }
    return u"["_s + names.join(u", "_s) + u"]"_s;
}

QString recordsText(const std::vector<RenamedTrack> &records) {
    QStringList parts;
    for (const RenamedTrack &record : records) {
        parts << record.old + u" -> "_s + record.new_;
    }
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

// "." followed by one or more ASCII digits, and nothing else.
bool isTrackNumber(QStringView text) {
    // The size test comes first because front() needs a character to read; it also turns down a
    // lone ".". So ".01" passes, while "." and ".L" don't.
    return text.size() > 1 && text.front() == u'.' &&
           std::all_of(text.begin() + 1, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The name holds `clean`, taken literally, followed by nothing or a track number at its very end.
bool endsWithNumbered(const QString &name, const QString &clean) {
    // Empty text sits at the very end of any name, so the answer needs no search.
    if (clean.isEmpty()) {
        return true;
    }
    // Each hit is tried in turn, since an early one may have the wrong text after it: in "Kick
    // Kick.02" the first "Kick" is followed by " Kick.02" and fails, the second by ".02" and
    // matches.
    for (qsizetype at = name.indexOf(clean); at >= 0; at = name.indexOf(clean, at + 1)) {
        const QStringView rest = QStringView(name).mid(at + clean.size());
        if (rest.isEmpty() || isTrackNumber(rest)) {
            return true;
        }
    }
    return false;
}

// A palette coordinate as the colour code writes it; 1 when it isn't a number.
int paletteIndex(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 1;
}

// The statement names the AppleScript variables clickX and clickY, so the script around it has to
// set both before this line.
QString clickAtCommand(const CompanionAddress &localServer) {
    return u"\t\t\t"_s + clickAtStatement(localServer, u"clickX"_s, u"clickY"_s);
}

} // namespace

// Only convertAudio changes the name: "Kick/Snare?" becomes "Kick_Snare_", one underscore for each
// replaced character. The track search and the clip renaming both go through here, so they look
// for the same text.
QString importCleanName(const QString &baseName, AudioOperation operation) {
    if (operation != AudioOperation::convertAudio) {
        return baseName;
    }
    QString clean = baseName;
    for (QChar &c : clean) {
        if (c == u'"' || c == u'?' || c == u'/') {
            c = u'_';
        }
    }
    return clean;
}

// Clicks the cell as a UI element first and falls back to a click at a screen point when that
// raises an error. The palette is opened through the Window menu if it isn't there yet. Row and
// column count from 1.
QString colorPaletteClickScript(int row, int column, const CompanionAddress &localServer) {
    // Row 2, column 3 gives x = 20 + 23 * 2 = 66 and y = 65 + 17 * 1 = 82, both relative to the
    // window. Widening to qint64 before the subtraction keeps any int input from overflowing.
    const qint64 offsetX = paletteFirstCellX + paletteCellWidth * (qint64(column) - 1);
    const qint64 offsetY = paletteFirstCellY + paletteCellHeight * (qint64(row) - 1);
    return u"-- kavrin: palette click\n"
           "tell application \"Pro Tools\" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"
           "\t\tif not (exists window \"Color Palette\") then\n"
           "\t\t\tclick menu item \"Color Palette\" of menu \"Window\" of menu bar item \"Window\" of menu bar 1\n"
           "\t\tend if\n"
           "\t\tdelay 0.1\n"
           "\t\ttry\n"
           "\t\t\tclick UI element "_s +
           QString::number(column) + u" of row "_s + QString::number(row) +
           u" of table \"Color Palette View\" of window \"Color Palette\"\n"
           "\t\ton error\n"
           // A click at a screen point lands on whatever is in front there.
           "\t\t\tif not frontmost then error \"Pro Tools is not frontmost: the palette was not clicked.\"\n"
           "\t\t\tset {paletteX, paletteY} to position of window \"Color Palette\"\n"
           "\t\t\tset clickX to (paletteX + "_s +
           QString::number(offsetX) + u") as integer\n"
           "\t\t\tset clickY to (paletteY + "_s +
           QString::number(offsetY) + u") as integer\n"_s + clickAtCommand(localServer) +
           u"\t\tend try\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// The loop clicks in every window whose title contains the palette's name. With no such window it
// does nothing, and the script still ends without an error.
QString noneButtonScript(const CompanionAddress &localServer) {
    return u"-- kavrin: none button\n"
           // The app itself may be in front since the last palette click: the click needs Pro Tools.
           "tell application \"Pro Tools\" to activate\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Pro Tools\"\n"
           // A click at a screen point lands on whatever is in front there.
           "\t\tif not frontmost then error \"Pro Tools is not frontmost: the None button was not clicked.\"\n"
           "\t\trepeat with paletteWindow in (every window whose title contains \"Color Palette\")\n"
           "\t\t\tset {paletteX, paletteY} to position of paletteWindow\n"
           "\t\t\tset {paletteWidth, paletteHeight} to size of paletteWindow\n"
           "\t\t\tset clickX to (paletteX + paletteWidth - "_s +
           QString::number(noneButtonInset) + u") as integer\n"
           "\t\t\tset clickY to (paletteY + "_s +
           QString::number(noneButtonInset) + u") as integer\n"_s + clickAtCommand(localServer) +
           u"\t\tend repeat\n"
           "\tend tell\n"
           "end tell\n"_s;
}

// importAudioAdvanced calls this ahead of its try block, so missing services reach its caller as a
// StateError and not as a failed response.
const PtslImportServices &PTSLRepository::importServices() const {
    if (!importServices_) {
        throw StateError("This Pro Tools connection was made without importing services.");
    }
    return *importServices_;
}

// Searches in three passes from strict to loose, and a looser pass runs only when the stricter
// ones found nothing in the whole list. The hit is taken out of `candidates`, so one track can't
// serve two files: with "Kick" and "Kick.01" in the list, two files named "Kick" get one each, in
// list order.
std::optional<TrackModel> PTSLRepository::findAndRemoveMatchingTrack(std::vector<TrackModel> &candidates,
                                                                     const QString &baseName,
                                                                     AudioOperation operation) {
    const QString clean = importCleanName(baseName, operation);
    logDebug(u"DEBUG: Looking for match - cleanTrackFileName: \""_s + clean + u"\""_s);
    logDebug(u"DEBUG: Available tracks: "_s + namesText(candidates));

    const auto quoted = [&](const TrackModel &track) {
        return u"\""_s + track.name + u"\" for \""_s + clean + u"\""_s;
    };
    auto hit = candidates.end();
    // The name is `clean` itself or `clean` plus a track number, as in "Kick" or "Kick.01".
    for (auto it = candidates.begin(); it != candidates.end() && hit == candidates.end(); ++it) {
        if (it->name.startsWith(clean) && (it->name.size() == clean.size() ||
                                           isTrackNumber(QStringView(it->name).mid(clean.size())))) {
            logDebug(u"DEBUG: Found exact/numbered match: "_s + quoted(*it));
            hit = it;
        }
    }
    // `clean` may now have text before it, as in "Drums Kick" or "Drums Kick.01".
    for (auto it = candidates.begin(); it != candidates.end() && hit == candidates.end(); ++it) {
        if (it->name.endsWith(clean)) {
            logDebug(u"DEBUG: Found suffix match: "_s + quoted(*it));
            hit = it;
        } else if (endsWithNumbered(it->name, clean)) {
            logDebug(u"DEBUG: Found end pattern match: "_s + quoted(*it));
            hit = it;
        }
    }
    // Last resort: `clean` anywhere in the name, so "Kick" also takes "Old Kick In".
    for (auto it = candidates.begin(); it != candidates.end() && hit == candidates.end(); ++it) {
        if (it->name.contains(clean)) {
            logDebug(u"DEBUG: Found fuzzy match: "_s + quoted(*it));
            hit = it;
        }
    }
    if (hit == candidates.end()) {
        logDebug(u"DEBUG: No match found for \""_s + clean + u"\""_s);
        return std::nullopt;
    }
    // Copied before the erase, which invalidates `hit`.
    TrackModel match = *hit;
    candidates.erase(hit);
    logDebug(u"DEBUG: Removed track \""_s + match.name + u"\" from available tracks"_s);
    logDebug(u"DEBUG: Remaining available tracks: "_s + namesText(candidates));
    return match;
}

// Takes the selected tracks as the ones just imported, so nothing may change the selection between
// the import call and this read.
QCoro::Task<std::vector<TrackModel>> PTSLRepository::newTracksAfterImport() {
    const auto self = shared_from_this();
    co_await connect();
    co_return co_await selectedTracksRead();
}

// Logs a failure and passes it on; a cancellation goes through without a log line.
QCoro::Task<std::vector<TrackModel>> PTSLRepository::selectedTracksRead() {
    try {
        const PtslJson answer = co_await whileOpen(client_->getSelectedTracks());
        co_return trackModelsFromPtsl(answer, {.selected = true, .keepParent = true});
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error getting selected tracks: "_s + errorText(error));
        throw;
    }
}

// Sets the selection, imports all files in one call, colours the new tracks, then matches tracks
// to files by name and renames them. Failures inside the try block come back as a response with
// `success` false and the error text. Cancellation, missing services and a failed connect() leave
// as exceptions.
QCoro::Task<ImportAudioResponse> PTSLRepository::importAudioAdvanced(ImportAudioRequest request) {
    // Holds the repository for as long as this coroutine is suspended, even if its other owners
    // let go. It needs an object that a shared_ptr already owns.
    const auto self = shared_from_this();
    const PtslImportServices &services = importServices();
    co_await connect();

    const auto fileCount = request.trackPaths.size();
    logDebug(u"DEBUG: Starting importAudioAdvanced with %1 tracks"_s.arg(fileCount));
    for (const TrackImportData &entry : request.trackPaths) {
        logDebug(u"DEBUG: Track to import - path: "_s + entry.path + u", fileName: "_s + entry.fileName +
                 u", name: "_s + entry.name);
    }

    ImportAudioResponse response;
    try {
        // The optional is tested before it is dereferenced. Without a route to select, an empty
        // list is sent, so the selection is set on both paths.
        if (request.selectTrack && request.outputRoute && !request.outputRoute->isEmpty()) {
            logDebug(u"Selecting track: "_s + *request.outputRoute);
            co_await selectTracksString(*request.outputRoute);
        } else {
            co_await whileOpen(client_->selectTracks({}));
        }
        co_await whileOpen(services.clock.delay(importStepPause));

        QStringList paths;
        for (const TrackImportData &entry : request.trackPaths) {
            paths << entry.path;
        }
        // The answer is only logged; which track belongs to which file is worked out from the
        // names further down.
        const PtslJson imported = co_await whileOpen(
            client_->importAudioAsTrack(paths, audioOperationPtslName(request.audioOperation)));
        logDebug(u"Import result: "_s + QString::fromStdString(ptslBodyText(imported)));

        // Read before anything is renamed, so the names still derive from the file names that the
        // matching needs.
        const std::vector<TrackModel> newTracks = co_await newTracksAfterImport();
        co_await whileOpen(services.clock.delay(importStepPause));
        logDebug(u"DEBUG: Selected tracks after import: "_s + namesText(newTracks));

        logDebug(u"DEBUG: Applying color: "_s + request.color);
        // Works on whatever is selected in Pro Tools, all new tracks at once, so it belongs here
        // while the import's selection still stands.
        co_await applyColorToSelectedTracks(request.color);

        std::vector<TrackModel> candidates;
        // Tracks of other types are kept out, so that a name alone can't match a file to one of
        // them.
        std::copy_if(newTracks.begin(), newTracks.end(), std::back_inserter(candidates),
                     [](const TrackModel &track) { return track.type == TrackType::audio; });

        for (const TrackImportData &entry : request.trackPaths) {
            // Only the last extension goes: "Kick.v2.wav" gives "Kick.v2". A name without a dot is
            // used whole.
            const qsizetype dot = entry.fileName.lastIndexOf(u'.');
            const QString base = dot < 0 ? entry.fileName : entry.fileName.left(dot);
            logDebug(u"DEBUG: Processing track - fileName: "_s + base + u", desiredName: "_s + entry.name);

            const std::optional<TrackModel> match =
                findAndRemoveMatchingTrack(candidates, base, request.audioOperation);
            // A file without a match gets no record in `renamed` and no clip renaming, but it
            // doesn't fail the import.
            if (!match) {
                logDebug(u"DEBUG: WARNING! No matching track found for fileName: "_s + base);
                continue;
            }
            logDebug(u"DEBUG: Found matching track - currentName: "_s + match->name);

            QString finalName = entry.name;
            // A track that already has the wanted name keeps it; a unique name is requested only
            // when the two differ.
            if (match->name != entry.name) {
                finalName = co_await whileOpen(client_->generateUniqueTrackName(entry.name));
            }
            logDebug(u"DEBUG: Generated unique name - desired: "_s + entry.name + u", final: "_s + finalName);

            // The generated name can equal the present one too: a track imported as "Kick.01" and
            // wanted as "Kick" stays as it is if "Kick.01" is the name that comes back.
            if (match->name == finalName) {
                logDebug(u"DEBUG: No renaming needed - track already has correct name: "_s + finalName);
                // `old` holds the name that was asked for, not the one the track had after the
                // import. Callers can thus tell from the record whether the request was met
                // exactly.
                response.renamed.push_back({entry.name, finalName, entry.path});
                logDebug(u"DEBUG: Added to renamedTracks (no change) - oldName: "_s + entry.name +
                         u", newName: "_s + finalName);
            } else {
                logDebug(u"DEBUG: Renaming track from \""_s + match->name + u"\" to \""_s + finalName + u"\""_s);
                co_await renameTargetTrack(match->name, finalName);
                response.renamed.push_back({entry.name, finalName, entry.path});
                logDebug(u"DEBUG: Added to renamedTracks - oldName: "_s + entry.name + u", newName: "_s +
                         finalName);
            }

            // Pro Tools named the clip as it named the track: after the cleaned file name.
            const QString clipName = importCleanName(base, request.audioOperation);
            // Reached for every matched file, including those whose track needed no new name,
            // because the clips may still have to follow.
            switch (request.renameOption) {
            case RenameOption::renameClip:
                logDebug(u"DEBUG: Renaming clips for track: "_s + finalName + u" clip base name: "_s + clipName);
                co_await remaneTargetClips(clipName, finalName, false);
                break;
            case RenameOption::renameClipAndFile:
                logDebug(u"DEBUG: Renaming clips and files for track: "_s + finalName +
                         u" clip base name: "_s + clipName);
                co_await remaneTargetClips(clipName, finalName, true);
                break;
            case RenameOption::noRename: break;
            }
        }

        logDebug(u"DEBUG: Final renamedTracks list: "_s + recordsText(response.renamed));
        response.success = true;
        response.error.reset();
    } catch (const CancelledError &) {
        // Handlers are tried from top to bottom: cancellation goes on to the caller, and a timeout
        // gets its own log text with file count and operation, before the general case.
        throw;
    } catch (const TimeoutError &error) {
        logDebug(u"Error in importAudioAdvanced (PTSL timeout, %1 files, %2): %3"_s.arg(fileCount)
                     .arg(enumText(request.audioOperation), errorText(error)));
        // Records already in `renamed` stay in the response, so it shows how far the renaming got.
        response.success = false;
        response.error = errorText(error);
    } catch (const std::exception &error) {
        logDebug(u"Error in importAudioAdvanced: "_s + errorText(error));
        response.success = false;
        response.error = errorText(error);
    }
    co_return response;
}

// Takes "None" or a row and a column joined by an underscore: "3_12" is row 3, column 12. Text
// that doesn't split into exactly two parts, an empty one included, colours nothing and raises no
// error.
QCoro::Task<> PTSLRepository::applyColorToSelectedTracks(QString colorCode) {
    const auto self = shared_from_this();
    if (colorCode == u"None"_s) {
        co_await setColorToNone();
        co_return;
    }
    const QStringList parts = colorCode.split(u'_');
    if (parts.size() == 2) {
        co_await colorTracks(parts[0], parts[1]);
    }
}

QCoro::Task<> PTSLRepository::colorTracks(QString row, QString column) {
    // The lambda isn't a coroutine; it only returns a task that has its own copies of row and
    // column. withColorPalette keeps the repository behind `this` alive.
    co_await withColorPalette([this, row, column] { return clickColorPalettePosition(row, column); },
                              u"Error applying color: "_s);
}

QCoro::Task<> PTSLRepository::setColorToNone() {
    co_await withColorPalette([this] { return clickNoneButton(); }, u"Error setting color to none: "_s);
}

// Opens the palette, waits, clicks and closes it again. A failure in any of these steps is logged,
// and the close is then tried once more.
QCoro::Task<> PTSLRepository::withColorPalette(std::function<QCoro::Task<>()> click, QString errorPrefix) {
    const auto self = shared_from_this();
    try {
        co_await openColorPalette();
        co_await whileOpen(importServices().clock.delay(importStepPause));
        co_await click();
        co_await closeColorPalette();
        co_return;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(errorPrefix + errorText(error));
    }
    // Stands after the handler because C++ allows no co_await inside a catch block. A failure of
    // this close isn't caught here; during an import it ends up in the response's error.
    co_await closeColorPalette();
}

QCoro::Task<> PTSLRepository::openColorPalette() {
    // The temporary lives until the whole co_await expression is finished, so it outlasts the
    // suspension.
    co_await whileOpen(DawWindowOperations(importServices().processes).openProToolsColorPalette());
}

QCoro::Task<> PTSLRepository::closeColorPalette() {
    co_await whileOpen(DawWindowOperations(importServices().processes).closeProToolsColorPalette());
}

QCoro::Task<> PTSLRepository::clickColorPalettePosition(QString row, QString column) {
    // A part that isn't a number counts as 1: "a_4" clicks row 1, column 4.
    co_await runPaletteScript(colorPaletteClickScript(paletteIndex(row), paletteIndex(column),
                                                      importServices().localServer));
}

QCoro::Task<> PTSLRepository::clickNoneButton() {
    co_await runPaletteScript(noneButtonScript(importServices().localServer));
}

// A script that ends with a non-zero exit code, such as the one that finds Pro Tools not in front,
// is only logged. The tracks then keep their colour and the import goes on.
QCoro::Task<> PTSLRepository::runPaletteScript(QString script) {
    const ProcessResult result =
        co_await whileOpen(AppleScriptRunner(importServices().processes).runScript(script));
    if (result.exitCode != 0) {
        logDebug(u"AppleScript error: "_s + result.stdErr);
    }
}

} // namespace kavrin
