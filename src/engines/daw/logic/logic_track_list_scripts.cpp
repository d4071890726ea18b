/*
 * Builds the AppleScript texts that drive Logic's Tracks area, Mixer and project settings, and
 * parses what those scripts log. Scripts are put together from shared fragments that pass
 * AppleScript variables such as tracksWindow, trackHeaders and disclosure to one another, so the
 * order of the fragments matters. Reports travel as marked lines on standard error, which the
 * parsers turn into strip records or track headers and then into track models. The functions hold
 * no state between calls; the wording of a log line and the parser that reads it have to change
 * together.
 */
#include "engines/daw/logic/logic_track_list_scripts.h"

#include "engines/daw/logic/logic_runner.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// These keys repeat the labels that the scrape script logs and the strip pattern expects; the
// driver also looks up "Solo" by its literal text. Renaming one means changing all of these
// places.
const QString trackNameKey = u"Track Name"_s;
const QString soloKey = u"Solo"_s;
const QString inputKey = u"Input"_s;
const QString outputKey = u"Output"_s;

// The text after `marker` on each line that holds it, line ends dropped.
QStringList markedLines(const QString &text, QLatin1StringView marker) {
    QStringList found;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const qsizetype at = line.indexOf(marker);
        if (at >= 0) {
            // Whatever stands before the marker is dropped, so a prefix on the line does no harm.
            // Only the first marker on a line counts; a second one stays in the text.
            found.append(line.mid(at + marker.size()));
        }
    }
    return found;
}

// Turns one logged strip into a record. "Track Name: A, Solo: B, Solo: on, Input: In 1, Output:
// Out 1" gives the name "A, Solo: B", solo "on", input "In 1" and output "Out 1", because the name
// takes as much as the rest of the pattern allows.
StripRecord parseStripLine(const QString &line) {
    // Greedy groups: a name holding ", Solo: " still ends at the last key that fits the shape.
    static const QRegularExpression shape(
        uR"(^Track Name: (.*), Solo: ([^,]*), Input: (.*), Output: (.*)$)"_s);
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch()) {
        // Still counts for the positions; a record without a readable solo is left out.
        QString name = line;
        name.remove(QRegularExpression(u"^Track Name: "_s));
        return {{trackNameKey, name}, {soloKey, QString::fromLatin1(stripNotFound)}};
    }
    // The name alone is left untrimmed: it is later compared whole with the Tracks area's names,
    // which aren't trimmed either, so a name ending in a space still matches.
    return {{trackNameKey, match.captured(1)},
            {soloKey, match.captured(2).trimmed()},
            {inputKey, match.captured(3).trimmed()},
            {outputKey, match.captured(4).trimmed()}};
}

// Sets `trackHeaders` to the headers of the Tracks area of `tracksWindow`, empty when the layout
// isn't the known one.
const QString findTrackHeaders =
    u"\t\tset trackHeaders to {}\n"
    "\t\trepeat with candidate in groups of tracksWindow\n"
    "\t\t\ttry\n"
    "\t\t\t\tif description of last group of candidate is \"Tracks\" then\n"
    "\t\t\t\t\tset headerArea to group 1 of scroll area 1 of splitter group 2 of splitter group 1 of last group of candidate\n"
    "\t\t\t\t\tif description of headerArea is \"Tracks header\" then set trackHeaders to groups of headerArea\n"
    "\t\t\t\t\texit repeat\n"
    "\t\t\t\tend if\n"
    "\t\t\tend try\n"
    "\t\tend repeat\n"_s;

// Option-clicks the first stack disclosure: once to open every stack when it is closed, twice when
// it is open (the first click closes them all). `pause` goes between headers while looking.
QString openTrackStacks(const QString &pause) {
    // Needs trackHeaders and headerArea from findTrackHeaders. With an unknown layout trackHeaders
    // is empty, disclosure stays missing value and headerArea is never read. After the clicks the
    // headers are fetched again, since opening stacks changes which headers exist. The variable
    // disclosure stays set for closeTrackStacks.
    return u"\t\tset disclosure to missing value\n"
           "\t\trepeat with header in trackHeaders\n"
           "\t\t\ttry\n"
           "\t\t\t\tset disclosure to first UI element of header whose help contains \"Show or hide subtracks\"\n"
           "\t\t\t\texit repeat\n"
           "\t\t\tend try\n"_s +
           pause +
           u"\t\tend repeat\n"
           "\t\tif disclosure is not missing value then\n"
           "\t\t\tset clicks to 0\n"
           "\t\t\tif value of disclosure is 0 then set clicks to 1\n"
           "\t\t\tif value of disclosure is 1 then set clicks to 2\n"
           "\t\t\trepeat clicks times\n"
           "\t\t\t\tkey down option\n"
           "\t\t\t\tclick disclosure\n"
           "\t\t\t\tkey up option\n"
           "\t\t\tend repeat\n"
           "\t\t\tset trackHeaders to groups of headerArea\n"
           "\t\tend if\n"_s;
}

// Goes after openTrackStacks, which sets disclosure and leaves the stacks open, so a single
// option-click closes them. The try block keeps a failed click from turning a report that is
// already logged into a script error.
const QString closeTrackStacks =
    u"\t\ttry\n"
    "\t\t\tif disclosure is not missing value then\n"
    "\t\t\t\tkey down option\n"
    "\t\t\t\tclick disclosure\n"
    "\t\t\t\tkey up option\n"
    "\t\t\tend if\n"
    "\t\tend try\n"_s;

// One marked line per header, after the header line.
const QString logTrackHeaders =
    u"\t\tlog \"@@TRACKS@@\"\n"
    "\t\trepeat with header in trackHeaders\n"
    "\t\t\tset flag to \"missing value\"\n"
    "\t\t\ttry\n"
    "\t\t\t\tset flag to (selected of header) as text\n"
    "\t\t\tend try\n"
    "\t\t\ttry\n"
    "\t\t\t\tlog \"@@TRACK@@\" & flag & \"|\" & (description of text field 1 of header)\n"
    "\t\t\ton error\n"
    "\t\t\t\tlog \"@@NONAME@@\"\n"
    "\t\t\tend try\n"
    "\t\tend repeat\n"_s;

// Brings Logic to the front before any keystroke is sent, because System Events delivers
// keystrokes to the frontmost application.
const QString reopenAndActivate =
    u"tell application \"Logic Pro\"\n"
    "\treopen\n"
    "\tactivate\n"
    "end tell\n"
    "delay 0.1\n"_s;

// `prelude` runs before System Events is asked.
QString inLogic(const QString &step, const QString &body, const QString &prelude = {}) {
    // The body lands inside two nested tell blocks, so its lines refer to elements of the Logic
    // process. The prelude stays outside them, which lets it address the application itself or set
    // variables that the body reads.
    return u"-- kavrin:"_s + step + u"\n"_s + prelude +
           u"tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"_s +
           body +
           u"\tend tell\n"
           "end tell\n"_s;
}

// This lookup stands outside any try block: without a matching window the script stops here with a
// System Events error, which systemEventsRefused recognises in the output.
const QString tracksWindow = u"\t\tset tracksWindow to first window whose name contains \"- Tracks\"\n"_s;

// Shown when the Mixer's "All" button can't be found or clicked. The text goes through
// quotedAppleScript before it enters the script.
const QString mixerViewDialog =
    u"Kavrin is unable to open the Mixer view automatically, which may lead to errors. Please assign the "
    "‘Show/Hide Mixer’ shortcut to ‘X’ or make the Mixer view toggle to the Logic toolbar visible, so that "
    "Zelta! can perform its automations correctly. Otherwise, you will need to open the Mixer view "
    "manually, and expected behavior cannot be guaranteed."_s;

} // namespace

// Lines without the strip marker, such as the "@@MIXER@@" header, are passed over. Every marked
// line gives exactly one record, even when it can't be taken apart, because tracksFromStripRecords
// numbers the tracks by their place in this list.
std::vector<StripRecord> parseTrackInfo(const QString &text) {
    std::vector<StripRecord> records;
    for (const QString &line : markedLines(text, QLatin1StringView(stripMarker))) {
        records.push_back(parseStripLine(line));
    }
    return records;
}

// Keeps two cases apart: nothing when the script never reached its report, and an empty list when
// it reported but found no headers.
std::optional<std::vector<TrackHeader>> parseTrackHeaders(const QString &stdErr) {
    if (!stdErr.contains(QLatin1StringView(trackHeadersMarker))) {
        return std::nullopt;
    }
    std::vector<TrackHeader> headers;
    const QLatin1StringView named(trackHeaderMarker);
    const QLatin1StringView nameless(namelessHeaderMarker);
    for (QString line : stdErr.split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.contains(nameless)) {
            headers.push_back({});
            continue;
        }
        // The header line itself is skipped here: "@@TRACKS@@" doesn't contain "@@TRACK@@", since
        // an S follows the K.
        const qsizetype at = line.indexOf(named);
        if (at < 0) {
            continue;
        }
        const QString rest = line.mid(at + named.size());
        const qsizetype bar = rest.indexOf(u'|');
        if (bar < 0) {
            // A track line without a bar can't be split, yet it still takes a place in the list so
            // that later headers keep their positions.
            headers.push_back({});
            continue;
        }
        // For "@@TRACK@@true|Vox|Dbl" the rest is "true|Vox|Dbl" and the first bar is at 4, which
        // gives the name "Vox|Dbl" and selected as true. Any flag other than "true", including
        // "missing value", counts as not selected.
        headers.push_back({rest.mid(bar + 1), rest.left(bar).trimmed() == u"true"});
    }
    return headers;
}

// Looks for the literal English error text, so it finds only errors that ended the script; those
// caught by a try block inside it don't show up here.
bool systemEventsRefused(const QString &stdErr) {
    return stdErr.contains(u"execution error: System Events got an error:"_s);
}

QStringList trackNamesFromTrackView(const QString &stdErr) {
    QStringList names;
    // Checked before parsing: a script that logged some headers and then failed gives no names at
    // all rather than a partial list.
    if (systemEventsRefused(stdErr)) {
        return names;
    }
    for (const TrackHeader &header : parseTrackHeaders(stdErr).value_or(std::vector<TrackHeader>{})) {
        if (header.name) {
            names.append(*header.name);
        }
    }
    return names;
}

// With the headers Kick (not selected), one without a name, and Vox (selected), the result is a
// single track Vox with id "3". The ids count headers of the Tracks area, while
// tracksFromStripRecords counts Mixer strips, so the same track can carry different ids in the two
// lists.
std::vector<TrackModel> selectedTracksFromHeaders(const QString &stdErr) {
    std::vector<TrackModel> tracks;
    const auto headers = parseTrackHeaders(stdErr);
    if (!headers) {
        return tracks;
    }
    for (std::size_t i = 0; i < headers->size(); ++i) {
        const TrackHeader &header = (*headers)[i];
        if (!header.name || !header.selected) {
            continue;
        }
        TrackModel::Args args;
        args.id = QString::number(i + 1);
        args.name = *header.name;
        args.color = logicTrackColor;
        args.selected = true;
        args.isExportable = true;
        tracks.emplace_back(args);
    }
    return tracks;
}

// With the records Kick (solo "off"), Master (solo "missing value") and Bass (solo "on"), the
// result is Kick with id "1" and Bass with id "3". The left-out strip still uses up number 2.
std::vector<TrackModel> tracksFromStripRecords(const std::vector<StripRecord> &records,
                                               const QStringList &trackViewNames) {
    const QSet<QString> inTrackView(trackViewNames.begin(), trackViewNames.end());
    std::vector<TrackModel> tracks;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const StripRecord &record = records[i];
        // The default covers a record without the key, which is then skipped just like a strip
        // whose line couldn't be read.
        const QString solo = record.value(soloKey, QString::fromLatin1(stripNotFound));
        if (solo == QLatin1StringView(stripNotFound) || solo == u"missing value") {
            continue;
        }
        TrackModel::Args args;
        args.id = QString::number(i + 1);
        args.name = record.value(trackNameKey);
        args.input = record.value(inputKey);
        args.output = record.value(outputKey);
        args.color = logicTrackColor;
        args.selected = false;
        // A whole-name, case-sensitive lookup: a strip that has no header of the same name, such
        // as a bus, is listed but not exportable. Strips sharing a name all get the same answer.
        args.isExportable = inTrackView.contains(args.name);
        tracks.emplace_back(args);
    }
    return tracks;
}

// For A, B, B, A, B the result is B, A: a name enters the list at its second appearance and later
// ones add nothing. The comparison minds case, so "Kick" and "kick" are different names.
QStringList duplicateTrackNames(const std::vector<TrackModel> &tracks) {
    QSet<QString> seen;
    QStringList repeated;
    for (const TrackModel &track : tracks) {
        if (seen.contains(track.name)) {
            if (!repeated.contains(track.name)) {
                repeated.append(track.name);
            }
        } else {
            seen.insert(track.name);
        }
    }
    return repeated;
}

// "44,1 kHz" loses its unit, becomes "44.1" after the comma is replaced, and ends as 44100. The
// text has to hold one number and nothing else; two logged values or an error message don't
// convert and give the fallback.
int sampleRateFromText(const QString &stdErr) {
    QString text = stdErr;
    text.remove(u"kHz"_s);
    text.replace(u',', u'.');
    bool ok = false;
    const double kilohertz = text.trimmed().toDouble(&ok);
    // Writing the test as a negated comparison also rejects NaN, which a plain "less than or equal
    // to zero" would let through. The upper limit rules out infinity and keeps the product at
    // 10,000,000 or less, well within an int.
    if (!ok || !(kilohertz > 0) || kilohertz > 10000) {
        return fallbackSampleRate;
    }
    // A hair above the whole number, so 44.1 × 1000 can't come out as 44099.999….
    const int rate = static_cast<int>(std::floor(kilohertz * 1000 + 1e-6));
    // A tiny positive value still passes the check above: 0.0005 kHz gives 0.5, which is floored
    // to 0, so the fallback is needed here too.
    return rate > 0 ? rate : fallbackSampleRate;
}

// The fragments depend on one another: the window, then its headers, then the opened stacks so
// that subtracks are listed as well, then the report, and the closing last. Stacks that were open
// before the script end up closed.
QString tracksAreaScript() {
    return inLogic(u"tracksArea"_s,
                   tracksWindow + findTrackHeaders + openTrackStacks({}) + logTrackHeaders + closeTrackStacks,
                   u"tell application \"Logic Pro\" to reopen\n"_s);
}

// Opens no stacks, so reading the selection leaves the layout as it is and covers just the headers
// currently present.
QString selectedTracksScript() {
    return inLogic(u"selectedTracks"_s, tracksWindow + findTrackHeaders + logTrackHeaders);
}

// First clears the Mixer's selection and scrolls to the Master strip; that part sits in a try
// block, so the scrape goes on if a menu is missing. Each property of a strip is then read in its
// own try block, so one missing slot doesn't cost the whole strip. A failed solo read becomes
// "missing value", which later keeps the strip out of the track list.
QString mixerScrapeScript() {
    return inLogic(u"mixerScrape"_s,
                   u"\t\tset mixer to last UI element of (first window whose name contains \"- Tracks\")\n"
                   "\t\ttry\n"
                   "\t\t\ttell group 1 of UI element 1 of mixer\n"
                   "\t\t\t\tset editButton to first menu button whose accessibility description contains \"Edit\"\n"
                   "\t\t\t\tclick editButton\n"
                   "\t\t\t\tdelay 0.1\n"
                   "\t\t\t\tclick (first menu item of menu 1 of editButton whose name contains \"Deselect All\")\n"
                   "\t\t\t\tdelay 0.5\n"
                   "\t\t\t\tset viewButton to first menu button whose accessibility description is \"View\"\n"
                   "\t\t\t\tclick viewButton\n"
                   "\t\t\t\tdelay 0.1\n"
                   "\t\t\t\tclick menu item \"Scroll To\" of menu 1 of viewButton\n"
                   "\t\t\t\tdelay 0.1\n"
                   "\t\t\t\tclick (first menu item of menu 1 of menu item \"Scroll To\" of menu 1 of viewButton whose name contains \"Master\")\n"
                   "\t\t\t\tdelay 0.5\n"
                   "\t\t\tend tell\n"
                   "\t\tend try\n"
                   "\t\tset strips to UI elements of UI element 2 of mixer\n"
                   "\t\tlog \"@@MIXER@@\"\n"
                   "\t\trepeat with strip in strips\n"
                   "\t\t\tset stripName to \"Not Found\"\n"
                   "\t\t\tset soloValue to \"Not Found\"\n"
                   "\t\t\tset inputName to \"Not Found\"\n"
                   "\t\t\tset outputName to \"Not Found\"\n"
                   "\t\t\ttry\n"
                   "\t\t\t\tset stripName to (description of strip) as text\n"
                   "\t\t\tend try\n"
                   "\t\t\ttry\n"
                   "\t\t\t\tset soloValue to (value of (first button of strip whose description is \"solo\")) as text\n"
                   "\t\t\ton error\n"
                   "\t\t\t\tset soloValue to \"missing value\"\n"
                   "\t\t\tend try\n"
                   "\t\t\ttry\n"
                   "\t\t\t\tset inputName to (description of (first button of strip whose help contains \"Input slot\")) as text\n"
                   "\t\t\tend try\n"
                   "\t\t\ttry\n"
                   "\t\t\t\tset outputName to (description of (first button of strip whose help contains \"Output slot\")) as text\n"
                   "\t\t\tend try\n"
                   "\t\t\tlog \"@@STRIP@@Track Name: \" & stripName & \", Solo: \" & soloValue & \", Input: \" & inputName & \", Output: \" & outputName\n"
                   "\t\tend repeat\n"_s);
}

// Widens a narrow window, closes the side panels that are open, shows the Mixer and clicks its
// "All" button. A panel is clicked only when its checkbox reads 1 and the Mixer only when its
// checkbox reads 0, because each click toggles. The "x" key is preferred when the checkbox's help
// text shows that shortcut is assigned.
QString showMixerAndAllTracksScript() {
    const QString body =
        tracksWindow +
        u"\t\tset {windowWidth, windowHeight} to size of tracksWindow\n"
        "\t\tlog (windowWidth as text) & \", \" & (windowHeight as text)\n"
        "\t\tif windowWidth < 1200 then\n"
        // A narrow window hides the Mixer's buttons.
        "\t\t\tset size of tracksWindow to {1200, windowHeight}\n"
        "\t\t\tdelay 0.2\n"
        "\t\tend if\n"
        "\t\tset controlBar to first group of tracksWindow whose description is \"Control Bar\"\n"
        "\t\trepeat with panelName in {\"Library\", \"Inspector\", \"Toolbar\", \"List Editors\", \"Note Pads\", \"Loop Browser\", \"Browsers\"}\n"
        "\t\t\ttry\n"
        "\t\t\t\tset panel to checkbox (contents of panelName) of controlBar\n"
        "\t\t\t\tif value of panel is 1 then\n"
        "\t\t\t\t\tset focused of panel to true\n"
        "\t\t\t\t\tclick panel\n"
        "\t\t\t\tend if\n"
        "\t\t\tend try\n"
        "\t\tend repeat\n"
        "\t\tif exists checkbox \"Mixer\" of controlBar then\n"
        "\t\t\tset mixerBox to checkbox \"Mixer\" of controlBar\n"
        "\t\t\tif value of mixerBox is 0 then\n"
        "\t\t\t\tif (help of mixerBox as text) contains \"Mixer   X\" then\n"
        "\t\t\t\t\tkeystroke \"x\"\n"
        "\t\t\t\telse\n"
        "\t\t\t\t\tset focused of mixerBox to true\n"
        "\t\t\t\t\tclick mixerBox\n"
        "\t\t\t\tend if\n"
        "\t\t\tend if\n"
        "\t\telse\n"
        "\t\t\tkeystroke \"x\"\n"
        "\t\tend if\n"
        "\t\ttry\n"
        "\t\t\tset allButton to last UI element of radio group 1 of UI element 1 of (last UI element of tracksWindow) whose description is \"All\"\n"
        "\t\t\tset focused of allButton to true\n"
        "\t\t\tclick allButton\n"
        "\t\ton error\n"
        "\t\t\tdisplay dialog "_s +
        quotedAppleScript(mixerViewDialog) +
        u" buttons {\"OK\"} default button \"OK\"\n"
        "\t\tend try\n"_s;
    return inLogic(u"showMixerAndAllTracks"_s, body, reopenAndActivate);
}

// The whole body, window lookup included, is inside a try block: it merely restores the view after
// a listing, so a failure passes without a dialog or an error.
QString showMixerTracksOnlyScript() {
    return inLogic(u"showMixerTracksOnly"_s,
                   u"\t\ttry\n"
                   "\t\t\tset mixer to last UI element of (first window whose name contains \"- Tracks\")\n"
                   "\t\t\tset tracksButton to first UI element of radio group 1 of UI element 1 of mixer whose description is \"Tracks\"\n"
                   "\t\t\tset focused of tracksButton to true\n"
                   "\t\t\tclick tracksButton\n"
                   "\t\tend try\n"_s);
}

// Logs the value of each pop-up that mentions "kHz", which sampleRateFromText then reads from
// standard error, and closes the settings window with its first button. The menu and window titles
// are matched in English.
QString sampleRateScript() {
    return inLogic(u"sampleRate"_s,
                   u"\t\tclick menu item \"Audio…\" of menu 1 of menu item \"Project Settings\" of menu 1 of menu bar item \"File\" of menu bar 1\n"
                   "\t\tset settingsWindow to first window whose role description is \"dialog\" and title contains \"Project Settings\"\n"
                   "\t\trepeat with popUp in pop up buttons of tab group 1 of settingsWindow\n"
                   "\t\t\tif (value of popUp as text) contains \"kHz\" then log (value of popUp as text)\n"
                   "\t\tend repeat\n"
                   "\t\tclick button 1 of settingsWindow\n"_s);
}

// The dialog holds the script until it is dismissed, so the listing that awaits this script waits
// for the user too.
QString duplicateNamesScript() {
    return inLogic(u"duplicateNames"_s, u"\t\tdisplay dialog "_s +
                                            quotedAppleScript(QString::fromLatin1(duplicateNamesWarning)) +
                                            u" buttons {\"OK\"} default button \"OK\"\n"_s);
}

// Finds the target headers by name and clicks their first radio button: a plain click on the first
// match replaces the selection, and clicks with the command key held add the others. The stacks
// are opened beforehand so that subtracks can be reached, and they stay open afterwards.
QString buildSelectTracksScript(const QStringList &targets) {
    QStringList quoted;
    for (const QString &name : targets) {
        quoted.append(quotedAppleScript(name));
    }
    // Goes into the loop that looks for a disclosure, after each header that has none; the loop is
    // left before the pause once one is found.
    const QString pause = u"\t\t\tdelay 0.1\n"_s;
    // headerNames runs parallel to trackHeaders: a header whose name can't be read adds an empty
    // string, so item i of one list still belongs to item i of the other.
    const QString body =
        tracksWindow + findTrackHeaders + u"\t\tdelay 0.3\n"_s + openTrackStacks(pause) +
        u"\t\tset headerNames to {}\n"
        "\t\trepeat with header in trackHeaders\n"
        "\t\t\tset headerName to \"\"\n"
        "\t\t\ttry\n"
        "\t\t\t\tset headerName to (description of (first UI element of header whose help contains \"Name field.\")) as text\n"
        "\t\t\tend try\n"
        "\t\t\tset end of headerNames to headerName\n"
        "\t\tend repeat\n"
        "\t\tlog headerNames\n"
        "\t\tset allSelected to true\n"
        "\t\trepeat with header in trackHeaders\n"
        "\t\t\tif selected of header is not true then\n"
        // Clicking an unselected header selects that track alone.
        "\t\t\t\tset allSelected to false\n"
        "\t\t\t\tset focused of radio button 1 of header to true\n"
        "\t\t\t\tclick radio button 1 of header\n"
        "\t\t\t\texit repeat\n"
        "\t\t\tend if\n"
        "\t\t\tdelay 0.1\n"
        "\t\tend repeat\n"
        "\t\tdelay 0.3\n"
        "\t\tif allSelected then\n"
        "\t\t\tlog \"ALL SELECTED\"\n"
        "\t\t\tkeystroke \"a\" using command down\n"
        "\t\telse\n"
        "\t\t\tset firstClick to true\n"
        "\t\t\trepeat with i from 1 to count of trackHeaders\n"
        // Whole names, case included: "Kick" must not pick "Kick 2" or "kick".
        "\t\t\t\tconsidering case\n"
        "\t\t\t\t\tset isTarget to targets contains {item i of headerNames}\n"
        "\t\t\t\tend considering\n"
        "\t\t\t\tif isTarget then\n"
        "\t\t\t\t\tif firstClick then\n"
        "\t\t\t\t\t\tclick radio button 1 of item i of trackHeaders\n"
        "\t\t\t\t\t\tset firstClick to false\n"
        "\t\t\t\t\telse\n"
        "\t\t\t\t\t\tkey down command\n"
        "\t\t\t\t\t\tclick radio button 1 of item i of trackHeaders\n"
        "\t\t\t\t\t\tkey up command\n"
        "\t\t\t\t\tend if\n"
        "\t\t\t\tend if\n"
        "\t\t\t\tdelay 0.1\n"
        "\t\t\tend repeat\n"
        "\t\tend if\n"_s;
    // The targets are set in the prelude, ahead of the System Events block, and the body reads
    // them from there. Each name was quoted on its own, so a comma inside a name doesn't split it
    // into two list items.
    return inLogic(u"selectTracks"_s, body,
                   u"set targets to {"_s + quoted.join(u", "_s) + u"}\n"_s + reopenAndActivate);
}

} // namespace kavrin
