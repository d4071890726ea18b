/*
 * Reads the outputs and buses that Pro Tools or Logic Pro offers and puts them into the route
 * lists used for import and export. Script builders compose AppleScript that drives the DAW's own
 * windows and logs the titles found there; parsers turn that log, taken from standard error, into
 * RouteOutput entries of type "out" or "bus". DawOutputs runs the scripts, reports failures and
 * fills the notifiers. Its public reads share one lock, because they operate the same windows and
 * clear the same lists. Markers and separators logged by a script must match the constants its
 * parser compares with.
 */
#include "engines/daw/daw_outputs.h"

#include "engines/repositories/local_server_paths.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/logic/logic_driver.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "engines/daw/window_operations.h"
#include "engines/services/applescript_runner.h"
#include "models/export/export_data_model.h"
#include "models/import/instrument.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/utility_states.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

const QString ioSetupTitle = u"Failed to read Pro Tools I/O Setup"_s;
const QString ioSetupExportTitle = u"Failed to read Pro Tools I/O Export Setup"_s;
const QString ioSetupLine = u"Make sure Pro Tools is open and accessible"_s;
// The scripts write these three markers out as literals, so a change here has to be made there
// too, or the parsers no longer find them.
const QString zeltaMarker = u"@@@Zelta@@@"_s;
const QString barMarker = u"|||"_s;
const QString outsMarker = u"@@OUTS@@"_s;

// ---- Scripts ---------------------------------------------------------------------------------

QString insideProToolsScript(const QString &step, const QString &body) {
    // The first line is an AppleScript comment that names the step. `body` has to end with a line
    // break, since "end tell" follows it directly.
    return u"-- kavrin:"_s + step +
           u"\n"
           u"tell application \"System Events\"\n"
           u"\ttell process \"Pro Tools\"\n"_s +
           body +
           u"\tend tell\n"
           u"end tell\n"_s;
}

// Opens I/O Setup through its menu item, or else through Pro Tools' own menu search.
QString openIOSetupLines() {
    // A window that is already open is used as it is. When the menu click fails, the search path
    // waits for at most 50 turns of 0.1 s, about 5 s, for the window to appear. The last line
    // needs the window to exist, so without it the script ends in an error and not in an empty
    // list.
    return u"\t\tif not (exists window \"I/O Setup\") then\n"
           u"\t\t\ttry\n"
           u"\t\t\t\tclick menu item \"I/O...\" of menu \"Setup\" of menu bar item \"Setup\" of menu bar 1\n"
           u"\t\t\ton error\n"
           u"\t\t\t\tset frontmost to true\n"
           u"\t\t\t\tkeystroke \"s\" using {control down, shift down}\n"
           u"\t\t\t\tkeystroke \"I/O Setup\"\n"
           u"\t\t\t\tdelay 0.1\n"
           u"\t\t\t\tkey code 36\n"
           u"\t\t\t\tdelay 0.2\n"
           u"\t\t\t\trepeat 50 times\n"
           u"\t\t\t\t\tif exists window \"I/O Setup\" then exit repeat\n"
           u"\t\t\t\t\tdelay 0.1\n"
           u"\t\t\t\tend repeat\n"
           u"\t\t\tend try\n"
           u"\t\tend if\n"
           u"\t\tset ioWindow to window \"I/O Setup\"\n"_s;
}

QString openIOSetupByMenuLines() {
    // Has no search fallback and no waiting loop. The scripts built on it run after an output
    // script, which leaves I/O Setup open, so the menu is normally not needed.
    return u"\t\tif not (exists window \"I/O Setup\") then\n"
           u"\t\t\tclick menu item \"I/O...\" of menu \"Setup\" of menu bar item \"Setup\" of menu bar 1\n"
           u"\t\tend if\n"
           u"\t\tset ioWindow to window \"I/O Setup\"\n"_s;
}

// One logged line per title: a title may hold a comma, which a logged list would split. With
// `separated`, a "|||" line goes between two titles.
QString logTitleLines(const QString &title, bool separated, const QString &indent) {
    if (!separated) {
        return indent + u"log ("_s + title + u")\n"_s;
    }
    // The bar is logged before each title but the first, so three titles give two bars.
    // `firstTitle` must have been set by firstTitleLine before the loop starts.
    return indent + u"if not firstTitle then log \"|||\"\n"_s + indent + u"log ("_s + title + u")\n"_s + indent +
           u"set firstTitle to false\n"_s;
}

QString firstTitleLine(bool separated) { return separated ? u"\t\tset firstTitle to true\n"_s : QString(); }

QString outputPageLines(bool separated) {
    // Expects `ioWindow` to be set by the opening lines. The window is not closed here, so that
    // the bus page can be read from it next.
    return u"\t\tclick UI element 2 of ioWindow\n"_s + firstTitleLine(separated) +
           u"\t\trepeat with setupRow in (rows of table \"Output Setup\" of ioWindow)\n"
           u"\t\t\trepeat with rowCell in (UI elements of setupRow)\n"
           u"\t\t\t\trepeat with cellTitle in (title of UI elements of rowCell)\n"_s +
           logTitleLines(u"contents of cellTitle"_s, separated, u"\t\t\t\t\t"_s) +
           u"\t\t\t\tend repeat\n"
           u"\t\t\tend repeat\n"
           u"\t\tend repeat\n"_s;
}

QString busPageLines(bool separated) {
    // Same pattern for the bus page, but only the first element of a cell is logged, and the
    // closing click on "Ok" ends the visit to I/O Setup. An output script run without a bus script
    // after it leaves the window open.
    return u"\t\tclick UI element 3 of ioWindow\n"_s + firstTitleLine(separated) +
           u"\t\trepeat with setupRow in (rows of table 1 of ioWindow)\n"
           u"\t\t\trepeat with rowCell in (UI elements of setupRow)\n"_s +
           logTitleLines(u"title of UI element 1 of rowCell"_s, separated, u"\t\t\t\t"_s) +
           u"\t\t\tend repeat\n"
           u"\t\tend repeat\n"
           u"\t\tclick button \"Ok\" of ioWindow\n"_s;
}

bool hasState(const QString &piece) {
    // Both words are needed: the comparison is case-sensitive, and "Inactive." holds "active.",
    // not "Active.".
    return piece.contains(u"Active."_s) || piece.contains(u"Inactive."_s);
}

QString withoutStateWords(QString piece) {
    // The spaces around the words are part of the match, so a state word at the very start or end
    // of a piece stays. ioSetupPieces supplies the leading space for the lines after the first.
    return piece.remove(u" Active. "_s).remove(u" Inactive. "_s);
}

QStringList answerLines(const QString &stdErr) {
    // Splitting "A\r\nB\n" gives "A\r", "B" and an empty string; the empty one is dropped and the
    // "\r" cut off, leaving "A" and "B". Only one empty line is taken from the end, so empty
    // titles in between keep their place. Empty output gives no lines.
    QStringList lines = stdErr.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString &line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return lines;
}

QString listText(const std::vector<RouteOutput> &outputs) {
    QStringList texts;
    for (const RouteOutput &output : outputs) {
        texts << output.toString();
    }
    return u"["_s + texts.join(u", "_s) + u"]"_s;
}

} // namespace

QString proToolsOutputScript() {
    return insideProToolsScript(u"ioSetupOutputs"_s, openIOSetupLines() + outputPageLines(false));
}

QString proToolsBusScript() {
    return insideProToolsScript(u"ioSetupBuses"_s, openIOSetupByMenuLines() + busPageLines(false));
}

QString proToolsExportScript() {
    // Reads both pages in one run; the marker line between them is where proToolsExportEntries
    // parts outputs from buses.
    return insideProToolsScript(u"ioSetupExport"_s, openIOSetupLines() + outputPageLines(false) +
                                                        u"\t\tlog \"@@@Zelta@@@\"\n"_s + busPageLines(false));
}

QString proToolsExportOutputScript() {
    // The separated forms are for titles that contain line breaks: barSeparatedPieces puts such a
    // title together again, which the plain form can't do.
    return insideProToolsScript(u"ioSetupExportOutputs"_s, openIOSetupLines() + outputPageLines(true));
}

QString proToolsExportBusScript() {
    return insideProToolsScript(u"ioSetupExportBuses"_s, openIOSetupByMenuLines() + busPageLines(true));
}

QString removeObstaclesLogicProScript() {
    // Prepares the window for getIOLogic, which finds the output slot through the Inspector: the
    // Inspector is switched on, Quick Help off, and open disclosure triangles are closed. Each
    // control has its own try block, so a missing one doesn't stop the others. The "- Tracks"
    // window is looked up outside them, and without it the script fails.
    return u"-- kavrin:removeObstaclesLogicPro\n"
           u"tell application \"Logic Pro\" to activate\n"
           u"tell application \"System Events\"\n"
           u"\ttell process \"Logic Pro\"\n"
           u"\t\tset mainWindow to first window whose name contains \"- Tracks\"\n"
           u"\t\ttry\n"
           u"\t\t\tset controlBar to first group of mainWindow whose description is \"Control Bar\"\n"
           u"\t\t\ttry\n"
           u"\t\t\t\tif value of checkbox \"Inspector\" of controlBar is 0 then click checkbox \"Inspector\" of controlBar\n"
           u"\t\t\tend try\n"
           u"\t\t\ttry\n"
           u"\t\t\t\tif value of checkbox \"Quick Help\" of controlBar is 1 then click checkbox \"Quick Help\" of controlBar\n"
           u"\t\t\tend try\n"
           u"\t\tend try\n"
           u"\t\ttry\n"
           u"\t\t\tset inspectorList to list 1 of (first group of mainWindow whose description is \"Inspector\")\n"
           u"\t\t\trepeat with inspectorGroup in (groups of inspectorList)\n"
           u"\t\t\t\ttry\n"
           u"\t\t\t\t\trepeat with triangle in (UI elements of inspectorGroup whose description is \"disclosure triangle\")\n"
           u"\t\t\t\t\t\tif value of triangle is 1 then click triangle\n"
           u"\t\t\t\t\tend repeat\n"
           u"\t\t\t\tend try\n"
           u"\t\t\tend repeat\n"
           u"\t\tend try\n"
           u"\tend tell\n"
           u"end tell\n"_s;
}

QString getIOLogic(int localServerPort, const QString &secretFile) {
    // The accepted range is 1 to 65535; 0 or 65536 throws before a script is built with an address
    // that can't work.
    if (localServerPort < 1 || localServerPort > 65535) {
        throw StateError(u"Not a port: "_s + QString::number(localServerPort));
    }
    const CompanionAddress localServer(u"http://127.0.0.1:"_s + QString::number(localServerPort), {}, secretFile);
    // The click lands 15 to the right of and 5 below the slot's top left corner: a slot at 200,
    // 300 is clicked at 215, 305. The local server performs it, so the server has to be running
    // when the script is.
    const QString clickSlot = u"\t\tset {slotX, slotY} to position of outputSlot\n\t\t"_s +
                              clickAtStatement(localServer, u"(slotX + 15) as integer"_s, u"(slotY + 5) as integer"_s) +
                              u"\t\tdelay 0.05\n"_s;
    // When the strip area has seven elements or fewer, the local server is first asked for a new
    // audio track. If the slot's menu isn't there after the click, some keys are sent and the
    // click is repeated, indented one tab deeper; if that fails too, the script returns with
    // nothing logged. Buses are logged before "@@OUTS@@" and outputs after it, the order
    // logicIOEntries relies on. From item 34 of the bus menu on, the titles in the submenus are
    // logged as well; a shorter menu skips that loop.
    return u"-- kavrin:getIOLogic\n"
           u"tell application \"Logic Pro\" to activate\n"
           u"tell application \"System Events\"\n"
           u"\ttell process \"Logic Pro\"\n"
           u"\t\tset mainWindow to first window whose name contains \"- Tracks\"\n"
           u"\t\tset inspectorList to list 1 of (first group of mainWindow whose description is \"Inspector\")\n"
           u"\t\tset mixerInspector to first UI element of (last group of inspectorList) whose description is \"Mixer\"\n"
           u"\t\tkeystroke \"m\" using {command down, shift down}\n"
           u"\t\tkeystroke \"m\" using {command down, shift down}\n"
           u"\t\tdelay 0.3\n"
           u"\t\tset stripArea to UI element 1 of mixerInspector\n"
           u"\t\tif (count of UI elements of stripArea) is less than or equal to 7 then\n"
           u"\t\t\t"_s + localServerCurlStatement(localServer, u"/createNewAudioTrack"_s) +
           u"\t\tend if\n"
           u"\t\tset outputSlot to first button of stripArea whose help contains \"Output slot\" or description contains \"Stereo Out\" or description contains \"Bus\" or description contains \"Surround\" or description contains \"Output\"\n"_s +
           clickSlot +
           u"\t\tif not (exists UI element 3 of mixerInspector) then\n"
           u"\t\t\tkey code 125\n"
           u"\t\t\tkey code 124\n"
           u"\t\t\tkey code 36\n"
           u"\t\t\tdelay 0.3\n"_s +
           QString(clickSlot).replace(u"\n\t\t"_s, u"\n\t\t\t"_s).prepend(u'\t') +
           u"\t\t\tif not (exists UI element 3 of mixerInspector) then return\n"
           u"\t\tend if\n"
           u"\t\tset outputMenu to UI element 3 of mixerInspector\n"
           u"\t\tset busMenu to menu 1 of (first UI element of outputMenu whose title is \"Bus\")\n"
           u"\t\tlog (title of every menu item of busMenu)\n"
           u"\t\trepeat with itemIndex from 34 to (count of menu items of busMenu)\n"
           u"\t\t\tlog (title of every menu item of menu 1 of menu item itemIndex of busMenu)\n"
           u"\t\tend repeat\n"
           u"\t\tlog \"@@OUTS@@\"\n"
           u"\t\tset outputItems to menu items of menu 1 of (first UI element of outputMenu whose title is \"Output\")\n"
           u"\t\trepeat with outputItem in outputItems\n"
           u"\t\t\tif exists menu 1 of outputItem then\n"
           u"\t\t\t\tlog (title of every menu item of menu 1 of outputItem)\n"
           u"\t\t\telse\n"
           u"\t\t\t\tset itemTitle to title of outputItem\n"
           u"\t\t\t\tif itemTitle is not \"\" then log itemTitle\n"
           u"\t\t\tend if\n"
           u"\t\tend repeat\n"
           u"\t\tkey code 53\n"
           u"\tend tell\n"
           u"end tell\n"_s;
}

// ---- Parsing ---------------------------------------------------------------------------------

QStringList ioSetupPieces(const QString &stdErr) {
    QStringList pieces = answerLines(stdErr);
    // Starts at 1: the first line stays as it is, and the later ones get a leading space so that
    // the space-bounded state words can match at their start. A second line "Active. Out 3-4"
    // becomes " Active. Out 3-4", from which withoutStateWords makes "Out 3-4".
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        pieces[i].prepend(u' ');
    }
    return pieces;
}

QStringList proToolsHardwareNames(const QStringList &pieces) {
    QStringList names;
    for (const QString &piece : pieces) {
        // Inactive outputs count too, since the names serve to recognise hardware in the bus rows
        // and not as routes themselves.
        if (hasState(piece)) {
            names << withoutStateWords(piece);
        }
    }
    return names;
}

std::vector<QStringList> proToolsBusRows(const QStringList &pieces) {
    std::vector<QStringList> rows;
    QStringList current;
    for (const QString &piece : pieces) {
        // A checkbox title starts a new row. "Unchecked." needs its own test, because its
        // "checked." is in lower case and doesn't match "Checked.".
        if (piece.contains(u"Checked."_s) || piece.contains(u" Unchecked. "_s)) {
            if (!current.isEmpty()) {
                rows.push_back(current);
            }
            current = QStringList{piece.trimmed()};
            continue;
        }
        // Empty cells are dropped, so positions in a row count only cells with text. The titles "
        // Checked. ", " Bus 1", "" and " A 1-2" give the row "Checked.", "Bus 1", "A 1-2".
        const QString item = piece.trimmed();
        if (!item.isEmpty()) {
            current << item;
        }
    }
    // No checkbox follows the last row, so it is added here. Text before the first checkbox also
    // ends up as a row of its own.
    if (!current.isEmpty()) {
        rows.push_back(current);
    }
    return rows;
}

std::vector<RouteOutput> proToolsRowOutputs(const std::vector<QStringList> &rows, const QStringList &hardwareNames) {
    std::vector<RouteOutput> outputs;
    for (const QStringList &row : rows) {
        // Cells 1 and 2 are read below without another check. One short row fails the whole read,
        // and no entry is returned for the rows before it.
        if (row.size() < 3) {
            throw Failure(u"A bus row has fewer than three cells: "_s + row.join(u", "_s));
        }
        QString name;
        if (hasState(row[1])) {
            name = withoutStateWords(row[1]);
        }
        // Tested second, so the third cell wins when both hold a state word. With a state word in
        // neither, the name stays empty and the entry is still added.
        if (hasState(row[2])) {
            name = withoutStateWords(row[2]);
        }
        std::optional<QString> hardware;
        for (const QString &item : row) {
            // Needs an exact match with a whole cell; with several matches the last one is kept.
            if (hardwareNames.contains(item)) {
                hardware = item;
            }
        }
        if (hardware) {
            logDebug(name + u' ' + *hardware);
        }
        // A hardware name in the row makes it an output: with "A 1-2" among the hardware names, a
        // row holding the cell "A 1-2" gets "out", and a row without such a cell gets "bus".
        outputs.push_back(RouteOutput{name, hardware ? u"out"_s : u"bus"_s});
    }
    return outputs;
}

std::vector<RouteOutput> proToolsActiveEntries(const QStringList &pieces, const QString &type) {
    std::vector<RouteOutput> entries;
    for (const QString &piece : pieces) {
        // Case-sensitive, so "Inactive." doesn't pass and inactive paths are left out.
        if (piece.contains(u"Active."_s)) {
            entries.push_back(RouteOutput{withoutStateWords(piece), type});
        }
    }
    return entries;
}

std::vector<RouteOutput> proToolsExportEntries(const QString &stdErr) {
    const QStringList lines = answerLines(stdErr);
    const qsizetype marker = lines.indexOf(zeltaMarker);
    // Without the marker all lines count as outputs, and no buses are returned.
    const QStringList outputLines = marker < 0 ? lines : lines.mid(0, marker);
    std::vector<RouteOutput> entries =
        proToolsActiveEntries(ioSetupPieces(outputLines.join(u'\n')), u"out"_s);
    if (marker >= 0) {
        // Each half goes through ioSetupPieces by itself, so the first bus line is again one
        // without an added space. The marker line belongs to neither half.
        const std::vector<RouteOutput> buses =
            proToolsActiveEntries(ioSetupPieces(lines.mid(marker + 1).join(u'\n')), u"bus"_s);
        entries.insert(entries.end(), buses.begin(), buses.end());
    }
    return entries;
}

QStringList barSeparatedPieces(const QString &stdErr) {
    QStringList pieces;
    QStringList current;
    bool any = false;
    for (const QString &line : answerLines(stdErr)) {
        // Only a line that is exactly "|||" ends a title; the lines collected until then are one
        // title, joined again by line breaks.
        if (line == barMarker) {
            pieces << current.join(u'\n');
            current.clear();
            continue;
        }
        current << line;
        any = true;
    }
    // The last title has no bar after it. "A\nB\n|||\nC\n" gives the two pieces "A\nB" and "C". An
    // empty title after a bar is kept as an empty piece, while empty output gives no pieces.
    if (any || !pieces.isEmpty()) {
        pieces << current.join(u'\n');
    }
    return pieces;
}

std::vector<RouteOutput> logicIOEntries(const QString &stdErr) {
    // Titles of the submenus that group the higher buses in blocks of 32. They are logged among
    // the bus names but are not buses.
    static const QStringList rangeLabels{u"33 - 64"_s,   u"65 - 96"_s,   u"97 - 128"_s, u"129 - 160"_s,
                                         u"161 - 192"_s, u"193 - 224"_s, u"225 - 256"_s};
    std::vector<RouteOutput> entries;
    // The script logs buses first, so entries are buses until the "@@OUTS@@" line switches the
    // type.
    QString type = u"bus"_s;
    for (QString line : stdErr.split(u'\n')) {
        // A script that breaks off leaves its error message in the same output. Skipping that line
        // keeps it from being split into names, while the entries logged before it are still used.
        if (line.contains(u"System Events got an error"_s)) {
            continue;
        }
        for (const QString &label : rangeLabels) {
            line.remove(label);
        }
        line.replace(u", ,"_s, u","_s);
        if (line.trimmed() == outsMarker) {
            type = u"out"_s;
            continue;
        }
        // A logged list arrives as one line with commas. "Bus 1, Bus 2, 33 - 64" loses its range
        // label above and gives "Bus 1" and "Bus 2"; the empty piece left at the end is dropped.
        for (const QString &piece : line.split(u',')) {
            const QString name = piece.trimmed();
            if (!name.isEmpty()) {
                entries.push_back(RouteOutput{name, type});
            }
        }
    }
    return entries;
}

// ---- Reads -----------------------------------------------------------------------------------

std::shared_ptr<DawOutputs> DawOutputs::create(DawServices services, std::shared_ptr<ProToolsLanguageCheck> language) {
    // The reads call shared_from_this, which needs an object owned by a shared_ptr, so instances
    // are made here and not on the stack.
    return std::make_shared<DawOutputs>(Made{}, std::move(services), std::move(language));
}

DawOutputs::DawOutputs(Made, DawServices services, std::shared_ptr<ProToolsLanguageCheck> language)
    : services_(std::move(services)), language_(std::move(language)) {}

QCoro::Task<ProcessResult> DawOutputs::runLimited(QString script) {
    AppleScriptRunner runner(services_.processes);
    // The wait is bounded so that a stuck script doesn't hold the reading lock for good. The exit
    // code is left for the caller to judge.
    co_return co_await runner.runScript(script, std::chrono::milliseconds(scriptWaitLimit));
}

QCoro::Task<> DawOutputs::warnIfShown(std::shared_ptr<DawView> context) {
    // The language check needs a view to show its warning in, so without a mounted one, or without
    // a check, the read goes on silently.
    if (context && context->mounted() && language_) {
        co_await language_->warnProToolsEnglishOnce(context);
    }
}

QCoro::Task<> DawOutputs::getOutputs(std::shared_ptr<DawView> context, std::shared_ptr<UtilityStates> utility,
                                     std::shared_ptr<RouteOutputNotifier> routes,
                                     std::shared_ptr<InstrumentNotifier> instruments) {
    // Keeps this object alive over the waits below, even when the caller lets go of it.
    const auto self = shared_from_this();
    // Shown before the lock is taken, so a read that has to wait for another one already tells the
    // user that it is under way.
    const std::optional<DawView::NoticeId> loading =
        context ? std::optional(context->showLoadingNotice(QString::fromUtf8(readingDawSettingsText))) : std::nullopt;
    const auto removeLoading = [&] {
        if (loading) {
            context->removeNotice(*loading);
        }
    };

    // Serves as a flag that outlives the catch block: the error notice goes up only after the lock
    // is released and the loading notice removed.
    std::exception_ptr failure;
    {
        const AsyncMutex::Guard guard = co_await reading_.lock();
        // Looked at once the lock is held, so a read that waited follows the DAW selected by then
        // and not the one at the time of the call.
        if (utility->currentDaw == Daw::protools) {
            try {
                co_await readProToolsOutputs(context, routes, instruments);
            } catch (const CancelledError &) {
                removeLoading();
                throw;
            } catch (const std::exception &error) {
                failure = std::current_exception();
                logDebug(u"Error reading Pro Tools I/O Setup: "_s + errorText(error), LogLevel::error);
            }
        } else {
            try {
                // Logic failures go on to the caller after the loading notice is removed; the
                // notice with a retry is for Pro Tools only.
                co_await readOutputsLogic(routes);
            } catch (...) {
                removeLoading();
                throw;
            }
        }
    }
    removeLoading();
    if (failure && context) {
        // The caller may hold the view only for this read; the notice keeps it for the retry.
        std::weak_ptr<DawOutputs> weak = self;
        context->showErrorNotice(ioSetupTitle, ioSetupLine, [weak, context, utility, routes, instruments] {
            // The notice doesn't keep this object alive; if it is gone by the time of the retry,
            // nothing happens.
            if (const auto outputs = weak.lock()) {
                context->start(outputs->getOutputs(context, utility, routes, instruments));
            }
        });
    }
}

QCoro::Task<> DawOutputs::readProToolsOutputs(std::shared_ptr<DawView> context,
                                              std::shared_ptr<RouteOutputNotifier> routes,
                                              std::shared_ptr<InstrumentNotifier> instruments) {
    co_await warnIfShown(context);
    // Cleared before the scripts run, so a failed read leaves no routes of an earlier session
    // behind.
    routes->routeOutputs.clear();

    const ProcessResult outputs = co_await runLimited(proToolsOutputScript());
    if (outputs.exitCode != 0) {
        throw Failure(u"Failed to get hardware outputs: "_s + outputs.stdErr);
    }
    // Must come before the bus page is parsed, since the hardware names decide which rows are
    // outputs.
    const QStringList hardwareNames = proToolsHardwareNames(ioSetupPieces(outputs.stdErr));

    const ProcessResult buses = co_await runLimited(proToolsBusScript());
    if (buses.exitCode != 0) {
        throw Failure(u"Failed to get bus outputs: "_s + buses.stdErr);
    }
    // The rows are all parsed before the first entry is added, so a malformed row throws while the
    // list is still empty.
    for (const RouteOutput &entry : proToolsRowOutputs(proToolsBusRows(ioSetupPieces(buses.stdErr)), hardwareNames)) {
        routes->addRouteOutput(entry);
    }

    if (!instruments) {
        co_return;
    }
    // Only tracks without a named route get one, the first in the list; a route that was already
    // chosen stays.
    for (const std::shared_ptr<Instrument> &track : instruments->tracks) {
        if (track->outputRoute && !track->outputRoute->name.isEmpty()) {
            continue;
        }
        // Checked inside the loop, so an empty list is a failure only when a track actually needs
        // a route.
        if (routes->routeOutputs.empty()) {
            throw Failure(u"No output or bus to give the tracks without a route"_s);
        }
        track->outputRoute = routes->routeOutputs.front();
    }
}

QCoro::Task<> DawOutputs::readOutputsLogic(std::shared_ptr<RouteOutputNotifier> routes) {
    const LogicScriptRunner logic = services_.logicRunner();
    DawWindowOperations windows(services_.processes);
    // The order matters: the project window has to be in front and its mixer closed before the
    // Inspector is arranged, and getIOLogic relies on that arrangement.
    co_await windows.reopenLogic(logic);
    co_await windows.closeMixerLogic(logic);
    co_await windows.createNewTrackDialog(logic);
    co_await removeObstaclesLogicPro();

    // This script goes through runLimited for its time limit and not through the Logic runner, so
    // the process name is looked up and put into the text here.
    const QString processName = co_await logic.logicProcessName();
    const ProcessResult answer = co_await runLimited(withLogicProcessName(getIOLogic(services_.localServerPort, services_.secretFile), processName));
    for (const RouteOutput &entry : logicIOEntries(answer.stdErr)) {
        routes->addRouteOutput(entry);
    }
    // Comes last because the scripts before it activate Logic Pro.
    co_await LogicDriver::create(services_.logicServices())->focusZelta();
}

QCoro::Task<> DawOutputs::removeObstaclesLogicPro() {
    const LogicScriptRunner logic = services_.logicRunner();
    // Not caught: when the window can't be prepared, the exception ends the read before getIOLogic
    // clicks anything.
    co_await logic.runLogicScript(removeObstaclesLogicProScript());
}

QCoro::Task<> DawOutputs::getOutputsExport(ProviderContainer &ref, std::shared_ptr<DawView> context) {
    const auto self = shared_from_this();
    const auto utility = ref.read(utilityStatesProvider);
    // Export routes of Logic come from getOutputsLogicExport, so for another DAW this returns
    // without touching the list.
    if (utility->currentDaw != Daw::protools) {
        co_return;
    }
    const auto routes = ref.read(routeOutputProvider);
    bool failed = false;
    {
        const AsyncMutex::Guard guard = co_await reading_.lock();
        try {
            co_await readOutputsExport(context, routes);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            // Only noted here; the notice is shown after the block has released the lock.
            failed = true;
            logDebug(u"Error reading Pro Tools I/O Setup Export: "_s + errorText(error), LogLevel::error);
        }
    }
    if (failed && context) {
        std::weak_ptr<DawOutputs> weak = self;
        // The notice holds a plain pointer, so the container has to live at least as long as the
        // notice can be clicked.
        ProviderContainer *providers = &ref;
        context->showErrorNotice(ioSetupExportTitle, ioSetupLine, [weak, context, providers] {
            if (const auto outputs = weak.lock()) {
                context->start(outputs->getOutputsExport(*providers, context));
            }
        });
    }
}

QCoro::Task<> DawOutputs::readOutputsExport(std::shared_ptr<DawView> context,
                                            std::shared_ptr<RouteOutputNotifier> routes) {
    co_await warnIfShown(context);
    // Emptied before the script runs, so after a failure the export list is empty and not out of
    // date.
    routes->setRouteOutputsExport({});
    const ProcessResult answer = co_await runLimited(proToolsExportScript());
    if (answer.exitCode != 0) {
        throw Failure(answer.stdErr.isEmpty() ? u"AppleScript execution failed: "_s + answer.stdErr : answer.stdErr);
    }
    for (const RouteOutput &entry : proToolsExportEntries(answer.stdErr)) {
        routes->addRouteExport(entry);
    }
}

QCoro::Task<> DawOutputs::getOutputsExportSettings(std::shared_ptr<DawView> context,
                                                   std::shared_ptr<UtilityStates> utility,
                                                   std::shared_ptr<RouteOutputNotifier> routes) {
    const auto self = shared_from_this();
    if (utility->currentDaw != Daw::protools) {
        co_return;
    }
    // Failures are not turned into a notice on this path; they reach the caller, and the guard
    // releases the lock on the way out.
    const AsyncMutex::Guard guard = co_await reading_.lock();
    co_await warnIfShown(context);
    routes->routeOutputsExport.clear();

    // The output script goes first: it can open I/O Setup through the menu search and leaves it
    // open for the bus script, which closes it.
    const ProcessResult outputs = co_await runLimited(proToolsExportOutputScript());
    const std::vector<RouteOutput> outs = proToolsActiveEntries(barSeparatedPieces(outputs.stdErr), u"out"_s);
    const ProcessResult buses = co_await runLimited(proToolsExportBusScript());
    const std::vector<RouteOutput> busEntries = proToolsActiveEntries(barSeparatedPieces(buses.stdErr), u"bus"_s);
    logDebug(u"real outs "_s + listText(outs));
    logDebug(u"real outs "_s + listText(busEntries));
    // Outputs are added before buses, the same order as in readOutputsExport.
    for (const RouteOutput &entry : outs) {
        routes->addRouteExport(entry);
    }
    for (const RouteOutput &entry : busEntries) {
        routes->addRouteExport(entry);
    }
    logDebug(u"all outs "_s + listText(routes->routeOutputsExport));
}

QCoro::Task<> DawOutputs::getOutputsLogicExport(std::shared_ptr<RouteOutputNotifier> routes,
                                                std::shared_ptr<ExportDataModel> exportModel) {
    const auto self = shared_from_this();
    const AsyncMutex::Guard guard = co_await reading_.lock();
    routes->setRouteOutputsExport({});
    const auto driver = LogicDriver::create(services_.logicServices());
    // Tracks and sample rate are both read before the model is changed, so a failure in either
    // leaves the model as it was.
    std::vector<TrackModel> tracks = co_await driver->getAllTracks();
    const int sampleRate = co_await driver->getDefaultSampleRate();
    exportModel->sessionTracks = tracks;
    exportModel->notifyListeners();
    exportModel->setSampleRate(sampleRate);

    std::vector<RouteOutput> entries;
    // The driver's text for a track without a readable input or output; such values are not routes
    // and are skipped.
    const QString notFound = u"Not Found"_s;
    for (const TrackModel &track : tracks) {
        if (track.input != notFound) {
            entries.push_back(RouteOutput{track.input, u"bus"_s});
        }
        if (track.output != notFound) {
            entries.push_back(RouteOutput{track.output, u"bus"_s});
        }
    }
    // Character codes, as the DAW's own names compare; no locale.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RouteOutput &a, const RouteOutput &b) { return a.name < b.name; });
    // Sorted by code, "Bus 10" comes before "Bus 2", because "1" is less than "2". Equal names
    // keep their track order, and a name used by several tracks is passed on once for each use.
    for (const RouteOutput &entry : entries) {
        routes->addRouteExport(entry);
    }
    co_await driver->focusZelta();
}

const Provider<DawOutputs> dawOutputsProvider("dawOutputsProvider", [](ProviderContainer &container) {
    // The services are copied out of the container. Callers that read this provider share one
    // object and with it the lock; an instance made separately would not wait for their reads.
    return DawOutputs::create(*container.read(dawServicesProvider), container.read(proToolsLanguageProvider));
});

} // namespace kavrin
