/*
 * Builds the AppleScript that switches one kind of button on the Mixer's strips, and reads back
 * what the script logged. The variable part is a short head of assignments; the fixed pass after
 * it uses those variables and logs one marked line per strip it handles. The parser keeps the
 * failures and the Mixer's position, which the driver needs to enlarge the pane and try again.
 * Markers and field order are shared by script and parser, so they have to change together.
 */
#include "engines/daw/logic/logic_strip_buttons_scripts.h"

#include "engines/daw/logic/logic_runner.h"
#include "state/preferences.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// `action` is set into the middle of a sentence, so it must read well before "these tracks", as
// "un-mute" or "clear solo on" do.
QString exceptionText(const QString &action, const QStringList &failedNames) {
    return u"Logic export stopped: Zelta could not "_s + action + u" these tracks in the Mixer: "_s +
           failedNames.join(u", "_s) +
           u". Their Solo/Mute buttons are not reachable in the current Logic layout \u2014 make the Logic "
           u"window taller or drag the divider above the Mixer up, then retry the export."_s;
}

// The name in front of the last `fields` "|"-separated fields; names may hold "|" themselves.
QString nameBeforeFields(const QString &rest, int fields) {
    // Cuts from the right: "Bass|DI|412|873" with two fields ends first at the bar before 873,
    // then at the one before 412, leaving "Bass|DI".
    qsizetype end = rest.size();
    for (int i = 0; i < fields; ++i) {
        // The check for `end > 0` matters because lastIndexOf takes a negative start as counted
        // from the end of the text, and would search the part already cut off.
        const qsizetype bar = end > 0 ? rest.lastIndexOf(u'|', end - 1) : -1;
        if (bar < 0) {
            // With fewer bars than fields the cuts made so far stand; a text without a bar is
            // returned whole.
            break;
        }
        end = bar;
    }
    return rest.left(end);
}

// The script's tail: the pass itself. Kept apart from the target list so no name ever lands in
// code.
const auto kStripPass = uR"(
-- An error text may hold "|" or line breaks; neither may split a result line.
on flatText(t)
	set saved to AppleScript's text item delimiters
	repeat with breaker in {"|", return, linefeed}
		set AppleScript's text item delimiters to (contents of breaker)
		set parts to text items of t
		set AppleScript's text item delimiters to " "
		set t to parts as text
	end repeat
	set AppleScript's text item delimiters to saved
	return t
end flatText

tell application "Logic Pro"
	reopen
	activate
end tell
delay 0.1
tell application "System Events"
	tell process "Logic Pro"
		set mixerPane to last UI element of (first window whose name contains "- Tracks")
		set {gx, gy} to position of mixerPane
		set {gw, gh} to size of mixerPane
		log "@@MIXGEO@@" & gx & "|" & gy & "|" & gw & "|" & gh
		-- Logic describes, and lets one click, only the strips it has drawn once.
		try
			with timeout of 6 seconds
				tell first group of UI element 1 of mixerPane
					set viewMenu to first menu button whose accessibility description is "View"
					click viewMenu
					delay 0.15
					click menu item "Scroll To" of menu 1 of viewMenu
					delay 0.15
					tell menu 1 of menu item "Scroll To" of menu 1 of viewMenu
						click (first menu item whose name contains "Master")
					end tell
				end tell
			end timeout
			delay 0.4
		on error
			-- A stuck menu would block every later System Events call.
			key code 53
			delay 0.2
		end try
		repeat with s in (UI elements of UI element 2 of mixerPane)
			set d to ""
			try
				set d to description of s
				if d is missing value then set d to ""
				set d to d as text
			end try
			if allStrips or targets contains d then
				try
					tell s to set b to (first button whose description is buttonName)
					set v to (value of b) as text
					if v is targetValue then
						log "@@ALREADY@@" & d
					else if v is not "on" and v is not "off" then
						log "@@SKIP@@" & d
					else
						try
							set focused of b to true
						end try
						click b
						set reached to false
						repeat 8 times
							delay 0.25
							if ((value of b) as text) is targetValue then
								set reached to true
								exit repeat
							end if
						end repeat
						if reached then
							log "@@OK@@" & d
						else
							set {bx, by} to position of b
							set {bw, bh} to size of b
							log "@@FAIL@@" & d & "|" & (bx + bw div 2) & "|" & (by + bh div 2)
						end if
					end if
				on error errorText
					log "@@MISSING@@" & d & "|" & my flatText(errorText)
				end try
			end if
		end repeat
	end tell
end tell
)"_s;

} // namespace

// The base class is initialised first, so the message is built from both arguments before they are
// moved into the members.
LogicStripActionException::LogicStripActionException(QString action, QStringList failedNames)
    : Failure(exceptionText(action, failedNames)), action_(std::move(action)), failedNames_(std::move(failedNames)) {}

StripTargets stripTargets(const std::optional<std::vector<TrackModel>> &tracks) {
    // No list means every strip and must stay distinct from an empty list, which means none.
    if (!tracks) {
        return std::nullopt;
    }
    QStringList names;
    for (const TrackModel &track : *tracks) {
        names << track.name;
    }
    return names;
}

// For "solo", engaged, with Kick and Snare, the head sets targets to {"Kick", "Snare"}, allStrips
// to false, buttonName to "solo" and targetValue to "on". The head must come first, as the pass
// reads these variables. The pass clicks only a button showing the opposite value, because a click
// toggles it, then checks up to 8 times, 0.25 seconds apart, so a strip that doesn't react costs
// at least 2 seconds before it is logged as failed.
QString buildStripButtonPassScript(const QString &button, bool engaged, const StripTargets &targets) {
    QStringList quoted;
    for (const QString &name : targets.value_or(QStringList())) {
        quoted << quotedAppleScript(name);
    }
    // "Every strip" is a flag of its own: an empty target list must touch no strip at all.
    return u"-- kavrin:stripButtonPass\n"_s + u"set targets to {"_s + quoted.join(u", "_s) + u"}\n"_s +
           u"set allStrips to "_s + (targets ? u"false"_s : u"true"_s) + u"\n"_s + u"set buttonName to "_s +
           quotedAppleScript(button) + u"\n"_s + u"set targetValue to "_s +
           (engaged ? u"\"on\""_s : u"\"off\""_s) + u"\n"_s + kStripPass;
}

StripPassResult parseStripPass(const QString &stdErr, bool targeted) {
    // "\r\n" stands first so that the pair counts as one break rather than two.
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    const QString failMarker = u"@@FAIL@@"_s;
    const QString missingMarker = u"@@MISSING@@"_s;
    const QString geometryMarker = u"@@MIXGEO@@"_s;

    StripPassResult result;
    for (const QString &raw : stdErr.split(lineBreak)) {
        const QString line = raw.trimmed();
        // A line is read by the marker it opens with, so a name holding a marker stays a name.
        if (line.startsWith(failMarker)) {
            // The two fields dropped are the button's centre: "@@FAIL@@Kick|412|873" adds "Kick".
            result.failed << nameBeforeFields(line.mid(failMarker.size()), 2);
        } else if (line.startsWith(missingMarker)) {
            // When every strip was asked for, one without a reachable button is no failure; it
            // counts only when the caller named the tracks.
            if (targeted) {
                // One field is enough, since the script's flatText has replaced the bars in the
                // error text with spaces; the last bar is the one after the name.
                result.failed << nameBeforeFields(line.mid(missingMarker.size()), 1);
            }
        } else if (line.startsWith(geometryMarker)) {
            const QStringList parts = line.mid(geometryMarker.size()).split(u'|');
            // Without exactly four fields the geometry stays unset, and the driver then skips
            // enlarging the Mixer.
            if (parts.size() == 4) {
                MixerGeometry geometry{};
                for (int i = 0; i < 4; ++i) {
                    // The order is left, top, width, height, as enlargeMixerPane unpacks it.
                    // "0|600|1440|300" makes it drag at x 720 from y 598 up to 458.
                    geometry[static_cast<size_t>(i)] = parts[i].trimmed().toInt(); // 0 when not a whole number
                }
                result.mixerGeometry = geometry;
            }
        }
    }
    return result;
}

std::optional<QString> cliclickPathSetting(const Preferences &preferences) {
    const auto path = preferences.getString(QString::fromLatin1(kCliclickPathKey));
    // A path of nothing but spaces counts as not set; any other is returned as stored, untrimmed.
    if (!path || path->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace kavrin
