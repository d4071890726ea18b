/*
 * Builds the AppleScript texts that operate Logic Pro's bounce and export dialogs through System
 * Events, maps settings to the menu positions and words those scripts look for, and finds a free
 * file name. The builders merely return text; nothing happens in Logic until a runner executes it.
 * The bounce scripts build on each other: one opens the window, another sets the PCM or MP3
 * options, the next enters name and folder and starts, and the last reports whether a bounce
 * window is still there. For names, the folder listing is reduced to bare names, against which
 * uniqueBounceName tests its candidates. Controls are found by English labels, so a change of
 * wording in Logic's windows breaks the match.
 */
#include "engines/daw/logic/logic_bounce_scripts.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/logic/logic_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Inserted into the scripts without quotes, as a number, because setCheckbox compares it with the
// numeric value of a check box.
QString flag(bool value) { return value ? u"1"_s : u"0"_s; }

// Reopens Logic and brings it to the front, so keystrokes reach its windows.
const QString activateLogic = uR"(tell application "Logic Pro"
    reopen
    activate
end tell
)"_s;

// Pop-up and check-box steps shared by the scripts. A handler's `area` is a System Events element.
const QString controlHandlers = uR"(on popupWhoseValueContains(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            set current to (value of candidate) as text
            repeat with piece in wanted
                if current contains (piece as text) then return contents of candidate
            end repeat
        end repeat
    end tell
    return missing value
end popupWhoseValueContains

on popupWhoseValueIs(area, wanted)
    tell application "System Events"
        repeat with candidate in (pop up buttons of area)
            if wanted contains ((value of candidate) as text) then return contents of candidate
        end repeat
    end tell
    return missing value
end popupWhoseValueIs

on chooseItemContaining(popup, itemText)
    tell application "System Events"
        click popup
        click (first menu item of menu 1 of popup whose name contains itemText)
    end tell
end chooseItemContaining

on chooseItemNumber(popup, itemNumber)
    tell application "System Events"
        click popup
        click menu item itemNumber of menu 1 of popup
    end tell
end chooseItemNumber

on setCheckbox(box, wanted)
    tell application "System Events"
        if (value of box) is not wanted then
            click box
            return true
        end if
    end tell
    return false
end setCheckbox

)"_s;

// Starts a script with an AppleScript comment that names its step, for example "--
// kavrin:startBounce". It has no effect on what the script does.
QString header(const char *step) { return u"-- kavrin:"_s + QLatin1String(step) + u"\n"_s; }

} // namespace

// Positions count from 1, as AppleScript does, and have to follow the order of Logic's mode menu,
// since chooseItemNumber clicks by position and not by label. Automatic shares the final return.
int logicBounceModeItem(Method method) {
    switch (method) {
    case Method::offline:
        return 2;
    case Method::online:
        return 3;
    case Method::auto_:
        break;
    }
    return 1;
}

// Also a position counted from 1. The bounce and the export script both use it, so it has to fit
// the Normalize menus of both dialogs.
int logicNormalizeItem(Normalize normalize) {
    switch (normalize) {
    case Normalize::overload:
        return 2;
    case Normalize::on:
        return 3;
    case Normalize::off:
        break;
    }
    return 1;
}

// Anything but AIFF becomes WAVE, MP3 included. In a bounce MP3 doesn't get this far, because
// setPcmParams branches off first; an export with MP3 settings does ask for WAVE.
QString logicPcmFileType(AudioFormat format) {
    return format == AudioFormat::aiff ? u"AIFF"_s : u"WAVE"_s;
}

// bounceWithFormat builds the path it looks for with this, so it has to equal what Logic writes:
// ".aif" with one f.
QString logicBounceExtension(AudioFormat format) {
    switch (format) {
    case AudioFormat::aiff:
        return u".aif"_s;
    case AudioFormat::mp3:
        return u".mp3"_s;
    case AudioFormat::wav:
        break;
    }
    return u".wav"_s;
}

// Two digits are enough to find a menu item by its text: 24 stays "24", and 44100 becomes "44",
// which is contained in "44100" as well as in "44.1 kHz".
QString logicMenuDigits(int number) { return QString::number(number).left(2); }

// "Split" makes Logic write a .L/.R pair instead of one file, which is why bounceWithFormat looks
// for both forms.
QString logicPcmFormat(Channel channel) {
    return channel == Channel::mono ? u"Split"_s : u"Interleaved"_s;
}

// The stereo rate is twice the mono rate in each case. They are strings because the MP3 script
// compares them with the start of a menu item's name.
LogicMp3Rates logicMp3Rates(MP3Quality quality) {
    switch (quality) {
    case MP3Quality::medium:
        return {u"96"_s, u"192"_s};
    case MP3Quality::low:
        return {u"64"_s, u"128"_s};
    case MP3Quality::high:
        break;
    }
    return {u"160"_s, u"320"_s};
}

// Brings the Tracks window to the front so that Command-B reaches it, then works on the window
// that opens. The first three destinations are cleared, each in its own `try` so that a missing
// row is skipped, and row 1 is clicked on again; that leaves it as the one ticked among them. The
// "Bounce 2nd" box is set only when the window has it.
QString buildOpenBouncePcmScript(int modeItem, bool bounceSecondCyclePass, bool includeAudioTail,
                                 int normalizeItem) {
    // The handlers are called with `my` because a plain call inside a `tell` block would go to
    // System Events. Each arg() call fills the lowest placeholders still open, so the chain has to
    // keep the order %1 to %4: mode 2, flags true and false and normalize 1 give 2, 1, 0 and 1.
    return header("openBouncePcm") + controlHandlers + activateLogic + uR"(tell application "System Events"
    tell process "Logic Pro"
        set frontmost to true
        perform action "AXRaise" of (first window whose name contains "- Tracks")
        keystroke "b" using command down
        delay 0.1
        set bounceWindow to first window whose name contains "Bounce"
        set destinations to table 1 of scroll area 1 of bounceWindow
        repeat with rowNumber from 1 to 3
            try
                set box to checkbox 1 of UI element 1 of row rowNumber of destinations
                if value of box is 1 then click box
            end try
        end repeat
        click checkbox 1 of UI element 1 of row 1 of destinations
        my chooseItemNumber(my popupWhoseValueIs(bounceWindow, {"Offline", "Realtime", "Automatic"}), %1)
        if exists (first checkbox of bounceWindow whose title contains "Bounce 2nd") then
            my setCheckbox(first checkbox of bounceWindow whose title contains "Bounce 2nd", %2)
        end if
        my setCheckbox(checkbox "Include Audio Tail" of bounceWindow, %3)
        my setCheckbox(first checkbox of bounceWindow whose title contains "Tempo Information", 1)
        delay 0.4
        my chooseItemNumber(first pop up button of bounceWindow whose name contains "Normalize", %4)
        delay 0.4
    end tell
end tell
)"_s.arg(modeItem)
               .arg(flag(bounceSecondCyclePass), flag(includeAudioTail))
               .arg(normalizeItem);
}

// Needs the bounce window to be open already. The pop-ups are recognised by the value they show at
// the moment: one of the file types, a text with "bit", a text with "kHz" or "00", and Split or
// Interleaved. The new item is then chosen by a part of its name, so the arguments may be
// fragments such as "24" or "44".
QString buildSetPcmParamsScript(const QString &fileType, const QString &bitDigits,
                                const QString &rateDigits, const QString &pcmFormat, bool addToProject) {
    return header("setPcmParams") + controlHandlers + uR"(tell application "System Events"
    tell process "Logic Pro"
        set settingsGroup to group 1 of (first window whose name contains "Bounce")
        my chooseItemContaining(my popupWhoseValueIs(settingsGroup, {"AIFF", "WAVE", "CAF"}), %1)
        delay 0.4
        my chooseItemContaining(my popupWhoseValueContains(settingsGroup, {"bit"}), %2)
        delay 0.4
        my chooseItemContaining(my popupWhoseValueContains(settingsGroup, {"kHz", "00"}), %3)
        delay 0.4
        my chooseItemContaining(my popupWhoseValueIs(settingsGroup, {"Split", "Interleaved"}), %4)
        delay 0.4
        if my setCheckbox(checkbox "Add to Project" of settingsGroup, %5) then delay 0.4
    end tell
end tell
)"_s.arg(quotedAppleScript(fileType), quotedAppleScript(bitDigits), quotedAppleScript(rateDigits),
         quotedAppleScript(pcmFormat), flag(addToProject));
}

// Ticks the destination in row 2 first and then clears row 1, which the opening script had left
// on. The three options for variable bit rate, encoding and filter are each tried on their own, so
// one that can't be found doesn't stop the rest.
QString buildSetMp3ParametersScript(const QString &monoBitRate, const QString &stereoBitRate) {
    // Among the pop-ups that show "kbit/s" the last is taken as mono and the first as stereo, so
    // the two arguments must not be swapped. The blank added to each rate makes the whole number
    // match: "64 " finds "64 kbit/s" but no longer number that begins with 64.
    return header("setMp3Parameters") + controlHandlers + uR"(tell application "System Events"
    tell process "Logic Pro"
        set bounceWindow to first window whose name contains "Bounce"
        set destinations to table 1 of scroll area 1 of bounceWindow
        my setCheckbox(checkbox 1 of UI element 1 of row 2 of destinations, 1)
        try
            my setCheckbox(checkbox 1 of UI element 1 of row 1 of destinations, 0)
        end try
        delay 0.4
        set settingsGroup to group 1 of bounceWindow
        repeat with wanted in {"Use Variable Bit", "Use best encoding", "Filter frequencies below 10 Hz"}
            try
                my setCheckbox(first checkbox of settingsGroup whose title contains (wanted as text), 1)
            end try
            delay 0.4
        end repeat
        set ratePopups to every pop up button of settingsGroup whose value contains "kbit/s"
        set monoPopup to last item of ratePopups
        click monoPopup
        click (first menu item of menu 1 of monoPopup whose name begins with %1)
        delay 0.4
        set stereoPopup to first item of ratePopups
        click stereoPopup
        click (first menu item of menu 1 of stereoPopup whose name begins with %2)
        delay 0.4
        set qualityPopup to last pop up button of settingsGroup whose (value contains "high" or value contains "medium" or value contains "low")
        my chooseItemContaining(qualityPopup, "Highest")
        delay 0.4
        set stereoModePopup to last pop up button of settingsGroup whose (value is "Joint Stereo" or value is "Normal")
        my chooseItemContaining(stereoModePopup, "Joint Stereo")
        delay 0.4
    end tell
end tell
)"_s.arg(quotedAppleScript(monoBitRate + u" "_s), quotedAppleScript(stereoBitRate + u" "_s));
}

// Goes through the Edit menu of the mixer, so the mixer has to be showing; bounceWithFormat sees
// to that beforehand. The `try` around it all means that a missing button or menu item leaves the
// selection as it was and doesn't fail the script.
QString buildDeselectAllScript() {
    return header("deselectAll") + uR"(tell application "System Events"
    tell process "Logic Pro"
        try
            set mixerArea to last UI element of (first window whose name contains "- Tracks")
            set editButton to first menu button of group 1 of UI element 1 of mixerArea whose accessibility description contains "Edit"
            click editButton
            delay 0.1
            click (first menu item of menu 1 of editButton whose name contains "Deselect All")
        end try
    end tell
end tell
)"_s;
}

// Clicks only when the button's value differs from the wanted one, since a click toggles it:
// asking for "on" twice mutes once. Each strip described as "Click" is handled in its own `try`,
// and a session without one is left alone without an error.
QString buildSetClickStripMutedScript(bool muted) {
    return header("clickStripMute") + uR"(tell application "System Events"
    tell process "Logic Pro"
        try
            set mixerArea to last UI element of (first window whose name contains "- Tracks")
            repeat with strip in (every UI element of UI element 2 of mixerArea whose description is "Click")
                try
                    set muteButton to first button of strip whose description is "mute"
                    if ((value of muteButton) as text) is not %1 then
                        set focused of muteButton to true
                        click muteButton
                    end if
                end try
            end repeat
        end try
    end tell
end tell
)"_s.arg(muted ? u"\"on\""_s : u"\"off\""_s);
}

// Confirms the options, then fills in the save dialog. The go-to sheet is awaited for up to 25
// rounds of 0.2 s, about 5 s, and its absence raises an error, so the bounce isn't started in
// whatever folder the dialog shows. The folder is written up to five times until it reads back the
// same. The name is checked again after the sheet has closed and restored if it changed. All
// values go in through one arg() call, so a "%2" inside a file name isn't taken for a placeholder.
QString buildStartBounceScript(const QString &fileName, const QString &folder) {
    // The OK loop is bounded: a button that stays would otherwise hold osascript, which has no limit.
    return header("startBounce") + activateLogic + uR"(tell application "System Events"
    tell process "Logic Pro"
        set bounceWindow to first window whose name contains "Bounce"
        repeat 20 times
            if not (exists button "OK" of bounceWindow) then exit repeat
            click button "OK" of bounceWindow
        end repeat
        delay 0.4
        set nameArea to bounceWindow
        if not (exists (first text field of nameArea whose description is "text field")) then set nameArea to UI element 1 of bounceWindow
        set nameField to first text field of nameArea whose description is "text field"
        set value of nameField to %1
        delay 0.3
        keystroke "g" using {command down, shift down}
        set folderField to missing value
        repeat 25 times
            try
                set folderField to first UI element of sheet 1 of bounceWindow whose description is "text field"
                exit repeat
            end try
            delay 0.2
        end repeat
        if folderField is missing value then error "Bounce: go-to sheet not found"
        repeat 5 times
            set value of folderField to %2
            delay 0.2
            if ((value of folderField) as text) is %2 then exit repeat
        end repeat
        keystroke return
        repeat 25 times
            if not (exists sheet 1 of bounceWindow) then exit repeat
            delay 0.2
        end repeat
        if ((value of nameField) as text) is not %1 then
            set value of nameField to %1
            delay 0.3
        end if
        keystroke return
        delay 0.4
        if exists button "Bounce" of bounceWindow then
            click button "Bounce" of bounceWindow
        else
            click button "Bounce" of UI element 1 of bounceWindow
        end if
    end tell
end tell
)"_s.arg(quotedAppleScript(fileName), quotedAppleScript(folder));
}

// Reports through `log`, which osascript sends to the error stream; checkIfBounceIsDone compares
// that text with "true". Anything else, a script error included, counts there as no window.
QString buildBounceWindowCheckScript() {
    return header("bounceWindow") + uR"(tell application "System Events"
    tell process "Logic Pro"
        if exists (first window whose name contains "Logic Pro") then
            log "true"
        else
            log "false"
        end if
    end tell
end tell
)"_s;
}

// Only opens the dialog; the export script then expects it as the window "Open". The menu item is
// matched by its full name, so the single ellipsis character at its end has to stay and can't
// become three dots.
QString buildOpenExportMultiScript() {
    return header("openExportMulti") + activateLogic + uR"(tell application "System Events"
    tell process "Logic Pro"
        click menu item "Selection as Audio File…" of menu 1 of menu item "Export" of menu 1 of menu bar item "File" of menu bar 1
    end tell
end tell
)"_s;
}

// Opens the export dialog by Command-E instead of the menu. The Tracks window is raised first
// because the keystroke goes to whichever window is in front.
QString buildOpenExportSingleScript() {
    return header("openExportSingle") + activateLogic + uR"(tell application "System Events"
    tell process "Logic Pro"
        set frontmost to true
        perform action "AXRaise" of (first window whose name contains "- Tracks")
        keystroke "e" using command down
    end tell
end tell
)"_s;
}

// Expects the export dialog to be open. Its controls may lie directly in the window or one level
// down in its first element: the search for the range pop-up settles which, and `dialogArea` then
// stands for that place in the later steps. Controls that may be absent, such as the "One File
// per" pop-up, are tested for or wrapped in `try`. In the naming group the first text field is
// emptied and the last receives `customText`.
QString buildExportWithoutMasterScript(const LogicExportSettings &settings, const QString &customText,
                                       const QString &folder) {
    // The nine values go in by position, so the argument list has to follow %1 to %9. The loops
    // that open the go-to sheet, confirm it and press Export run at most five times each, so a
    // window that doesn't react can't hold the script forever. The Export loop ends early once the
    // button is gone.
    return header("exportWithoutMaster") + controlHandlers + activateLogic + uR"(tell application "System Events"
    tell process "Logic Pro"
        set exportWindow to window "Open"
        try
            if exists button "Show Options" of exportWindow then
                click button "Show Options" of exportWindow
            else
                click button "Show Options" of UI element 1 of exportWindow
            end if
            delay 0.2
        end try
        set rangeValues to {"Trim Silence at File End", "Export Cycle Range Only", "Extend File Length to Project End"}
        set dialogArea to exportWindow
        set rangePopup to my popupWhoseValueContains(exportWindow, rangeValues)
        if rangePopup is missing value then
            set dialogArea to UI element 1 of exportWindow
            set rangePopup to my popupWhoseValueContains(dialogArea, rangeValues)
        end if
        my chooseItemContaining(rangePopup, "Extend")
        delay 0.4
        my chooseItemContaining(my popupWhoseValueIs(dialogArea, {"AIFF", "WAVE", "CAF"}), %1)
        delay 0.4
        my chooseItemContaining(my popupWhoseValueContains(dialogArea, {"bit"}), %2)
        delay 0.4
        set perTrackPopup to my popupWhoseValueContains(dialogArea, {"One File per"})
        if perTrackPopup is not missing value then
            my chooseItemContaining(perTrackPopup, "Track")
            delay 0.4
        end if
        repeat with wanted in {{"Bypass Effect", %3}, {"Audio Tail", %4}, {"Automation", %5}, {"Information", 1}}
            try
                if my setCheckbox(first checkbox of dialogArea whose title contains (item 1 of wanted), item 2 of wanted) then delay 0.4
            end try
        end repeat
        my chooseItemNumber(my popupWhoseValueIs(dialogArea, {"Overload Protection Only", "On", "Off"}), %6)
        delay 0.4
        if exists (first checkbox of dialogArea whose title contains "resulting files to Project Browser") then
            my setCheckbox(first checkbox of dialogArea whose title contains "resulting files to Project Browser", %7)
        end if
        set patternGroup to missing value
        repeat with candidate in (groups of dialogArea)
            if exists (first UI element of candidate whose name contains "Drag elements to the field below") then
                set patternGroup to contents of candidate
                exit repeat
            end if
        end repeat
        set firstField to text field 1 of patternGroup
        set focused of firstField to true
        keystroke "a" using command down
        key code 51
        delay 0.4
        set lastField to last text field of patternGroup
        set focused of lastField to true
        set value of lastField to %8
        delay 0.3
        set focused of lastField to false
        delay 0.3
        repeat 5 times
            if exists sheet 1 of exportWindow then
                set value of (first UI element of sheet 1 of exportWindow whose description is "text field") to %9
                exit repeat
            end if
            keystroke "g" using {command down, shift down}
            delay 0.3
        end repeat
        repeat 5 times
            if not (exists sheet 1 of exportWindow) then exit repeat
            keystroke return
        end repeat
        delay 0.4
        repeat 5 times
            if exists button "Export" of exportWindow then
                click button "Export" of exportWindow
            else if exists button "Export" of UI element 1 of exportWindow then
                click button "Export" of UI element 1 of exportWindow
            else
                exit repeat
            end if
        end repeat
    end tell
end tell
)"_s.arg(quotedAppleScript(logicPcmFileType(settings.audioFormat)),
         quotedAppleScript(logicMenuDigits(settings.bitDepth)), flag(settings.bypassEffects),
         flag(settings.includeAudioTail), flag(settings.includeAutomations),
         QString::number(logicNormalizeItem(settings.normalize)), flag(settings.addToProject),
         quotedAppleScript(customText), quotedAppleScript(folder));
}

// A path of nothing but blanks counts as missing. Trimming serves that test alone: the path is
// checked and returned exactly as stored, and so equals the one startBounce enters in Logic's
// dialog.
QString logicOutputFolder(const std::optional<LocationModel> &location, const QString &printName) {
    if (!location || location->customDirectory.trimmed().isEmpty()) {
        throw Failure(u"Print \""_s + printName +
                      u"\" has no output folder: choose where Logic Pro should write its files."_s);
    }
    const QString folder = location->customDirectory;
    if (!QFileInfo(folder).isDir()) {
        throw Failure(u"Logic Pro's output folder "_s + folder + u" does not exist."_s);
    }
    return folder;
}

// Checked beforehand because entryList gives an empty list for an unreadable folder just as for an
// empty one, which would make each name look free. Hidden and system entries and subfolders are
// listed too; the results are names without a path.
QStringList logicFolderEntries(const QString &folder) {
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) {
        throw Failure(u"Logic Pro's output folder "_s + folder + u" can't be read."_s);
    }
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Brings entries to the form in which uniqueBounceName compares: "Mix.wav" and "Mix.L.wav" both
// become "Mix", so a split pair blocks the name just as a single file does.
QStringList takenBounceNames(const QStringList &folderEntries) {
    static const QRegularExpression extension(u"\\.\\w+$"_s);
    static const QRegularExpression channel(u"\\.[A-Z]$"_s);
    QStringList taken;
    for (const QString &entry : folderEntries) {
        QString name = entry.section(u'/', -1);
        // The extension has to go first, as the channel pattern matches only at the end:
        // "Mix.L.wav" becomes "Mix.L", then "Mix".
        name.remove(extension);
        name.remove(channel);
        taken << name;
    }
    return taken;
}

// Tries the plain name, then _1, _2 and so on. With "Mix" and "Mix_1" taken the result is "Mix_2",
// provided clamping leaves these names as they are. The comparison uses the clamped form, since
// that is the name the file will get.
QString uniqueBounceName(const QString &name, const QString &suffix, const QStringList &taken) {
    const QSet<QString> names(taken.begin(), taken.end());
    QString candidate = clampBounceName(name, suffix);
    for (int counter = 1; names.contains(candidate); ++counter) {
        logDebug(u"File already exists"_s);
        const QString tail = u"_"_s + QString::number(counter);
        // The tail is put on the original name, not on the last candidate, so counters don't pile
        // up as "_1_2". It is added to the suffix as well, so that name and suffix still end
        // alike. The loop relies on clampBounceName keeping the counter: were it cut off, the
        // candidate would not change and the search would not end.
        candidate = clampBounceName(name + tail, suffix + tail);
    }
    return candidate;
}

} // namespace kavrin
