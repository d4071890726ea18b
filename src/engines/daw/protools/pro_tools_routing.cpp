/*
 * Sets the outputs of Pro Tools tracks by working its windows: AppleScript finds menus, windows
 * and button positions, a local server sends clicks and keys, and a PTSL repository selects
 * tracks. setRoute and setNoOutput both start with routingButtonOf, which finds the output button.
 * setRoute then selects the tracks, picks the route through the output search and reads the
 * outputs back. Scripts answer with AppleScript's `log`, read here from stderr, so stderr carries
 * results as well as errors. Input lands in whichever app is in front, so that is checked before
 * each local-server request and inside the scripts that type.
 */
#include "engines/daw/protools/pro_tools_routing.h"

#include "engines/repositories/local_server_paths.h"

#include "base/utils/log.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"
#include "ptsl/ptsl_client.h"

#include <algorithm>
#include <array>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kProToolsProcess = u"Pro Tools"_s;

// min(500 × 2^(n−1), 3000) ms after failed try n.
std::chrono::milliseconds backoff(int attempt) {
    // `attempt` starts at 1; 0 would shift by a negative amount, which C++ leaves undefined. The
    // fourth try is the first to meet the cap: 4000 ms becomes 3000.
    return std::min(std::chrono::milliseconds(500 << (attempt - 1)), std::chrono::milliseconds(3000));
}

QString ms(std::chrono::milliseconds duration) { return QString::number(duration.count()); }

QString positionText(const ButtonPosition &position) {
    return u"[%1, %2]"_s.arg(position.x).arg(position.y);
}

QString listText(const QStringList &names) { return u"["_s + names.join(u", "_s) + u']'; }

// Brings Pro Tools forward and waits, 0.5 s apart, until its menu bar is there.
QString activateAndWaitForMenuBar(int seconds) {
    // Two turns per second, so 15 gives 30 turns. A menu bar that never shows up isn't an error
    // here: the script goes on and fails at the step that needs the menu. Both `tell` blocks stay
    // open for script() to close.
    return u"tell application \"Pro Tools\" to activate\n"
           u"tell application \"System Events\"\n"
           u"\ttell process \"Pro Tools\"\n"
           u"\t\trepeat "_s + QString::number(seconds * 2) + u" times\n"
           u"\t\t\tif exists menu bar 1 then exit repeat\n"
           u"\t\t\tdelay 0.5\n"
           u"\t\tend repeat\n"_s;
}

// The new tabs go in front of those a line already has, so nested blocks keep their shape. Empty
// lines are dropped.
QString indented(const QString &lines, int depth) {
    QString text;
    for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        text += QString(depth, u'\t') + line + u'\n';
    }
    return text;
}

// `opening` leaves the script inside System Events' Pro Tools process.
QString script(const QString &name, const QString &opening, const QString &body) {
    // The two closing lines match the two `tell` blocks that `opening` must leave open; with
    // another number of open blocks the script wouldn't compile.
    return u"-- kavrin: "_s + name + u'\n' + opening + indented(body, 2) + u"\tend tell\nend tell\n"_s;
}

// Doesn't bring Pro Tools forward, so the routing check can read the outputs without changing the
// focus.
QString insideProTools() { return u"tell application \"System Events\"\n\ttell process \"Pro Tools\"\n"_s; }

// Leaves `editWindow` set for the lines that follow, the first match if several Edit windows are
// open. AppleScript's `error` makes the script fail, which the callers see as a non-zero exit
// code.
QString editWindowLines() {
    return u"set editWindows to (every window whose title contains \"Edit: \")\n"
           u"if (count of editWindows) is 0 then error \"No Edit window found\"\n"
           u"set editWindow to item 1 of editWindows\n"_s;
}

// `frontmost` is asked of the enclosing process, so this line belongs inside the Pro Tools `tell`
// block. The mark comes out in stderr, where runUiStep and _performRouteSelection look for it and
// turn it into ProToolsNotInFrontError.
QString notInFrontCheck() {
    return u"if not frontmost then error "_s + appleScriptString(QString::fromLatin1(kNotInFrontMark)) + u'\n';
}

// ASCII digits only; QChar::isDigit would let the digits of other scripts through.
bool isDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Stricter than toInt alone, which also takes "+5" and spaces around a number. "-12" passes, as a
// display left of the main one has negative coordinates. "", "-" and a number beyond int give
// nullopt.
std::optional<int> strictInt(const QString &text) {
    const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
    if (!isDigits(digits)) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The texts of one local-server step.
struct RequestTexts {
    const char *path;
    const char *what;     // "click", "key press", ... as in "HTTP <what> request failed"
    const char *failure;  // "Failed to click with modifiers"
};

constexpr RequestTexts kClick{"/click_with_modifiers", "click", "Failed to click with modifiers"};
constexpr RequestTexts kMultipleKeys{"/multiple_key_press", "multiple key press", "Failed to send multiple key presses"};
constexpr RequestTexts kKey{"/key_press", "key press", "Failed to send key press"};
constexpr RequestTexts kType{"/type_text", "type text", "Failed to type text"};

} // namespace

// It is a Failure, so a handler that must let it through has to name it before the one for
// std::exception. Otherwise a lost focus would be retried like an ordinary error.
ProToolsNotInFrontError::ProToolsNotInFrontError() : Failure(kRoutingStoppedText) {}

// Characters beyond ASCII are dropped without a substitute: "Größe" becomes "Gre". Line breaks are
// ASCII and stay; _setRouting takes them out before typing.
QString _sanitizeString(const QString &text) {
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() <= 0x7F) {
            clean.append(c);
        }
    }
    return clean;
}

// "812, 344" with a trailing line break gives {812, 344}. "812,344" has no comma followed by a
// space, stays one part and gives nullopt.
std::optional<ButtonPosition> parseButtonPosition(const QString &answer) {
    const QStringList parts = answer.trimmed().split(u", "_s);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const std::optional<int> x = strictInt(parts[0]);
    const std::optional<int> y = strictInt(parts[1]);
    if (!x || !y) {
        return std::nullopt;
    }
    return ButtonPosition{*x, *y};
}

// A mark precedes each entry, so the first part is whatever came before the first output and is
// dropped. Two marks followed by "Bus 1" and "Bus 2" give those two names. An answer without a
// mark gives an empty list, while a blank output still counts as an entry.
QStringList parseRoutingOutputs(const QString &answer) {
    QStringList entries = answer.split(u'\x1f');
    entries.removeFirst();
    for (QString &entry : entries) {
        entry = entry.trimmed();
    }
    return entries;
}

// The menu item is a toggle, so its check mark is read first and it is clicked only when checked;
// running the step again leaves the view off. If the item can't be reached directly, the View menu
// is opened before the click.
QString disableIndexViewScript() {
    const QString item = appleScriptMenuItem(u"Track Number"_s, u"View"_s);
    return script(u"disable index view"_s, activateAndWaitForMenuBar(10),
                  u"try\n"
                  u"\tset trackNumberItem to "_s + item + u"\n"
                  u"\tset markChar to value of attribute \"AXMenuItemMarkChar\" of trackNumberItem\n"
                  u"\tif markChar is \"✓\" then\n"
                  u"\t\tclick trackNumberItem\n"
                  u"\t\tlog \"Track Number view disabled successfully\"\n"
                  u"\telse\n"
                  u"\t\tlog \"Track Number view already disabled\"\n"
                  u"\tend if\n"
                  u"on error\n"
                  u"\ttry\n"
                  u"\t\tclick menu bar item \"View\" of menu bar 1\n"
                  u"\t\tdelay 0.3\n"
                  u"\t\tclick "_s + item + u"\n"
                  u"\t\tlog \"Track Number view disabled via fallback method\"\n"
                  u"\ton error\n"
                  u"\t\terror \"Failed to disable track number view\"\n"
                  u"\tend try\n"
                  u"end try\n"_s);
}

// The dialog is recognised by its size, looked for up to 20 times, 0.5 s apart. `contents of`
// stores the window itself rather than a reference to the loop variable. Focus may move during the
// delays, so it is checked again before the old text is selected, before the name is typed and
// before the final key. Errors while selecting the old text are ignored, and the typing still
// follows.
QString scrollToTrackScript(const QString &trackName) {
    const QString item = appleScriptMenuItem(u"Scroll to Track..."_s, u"Track"_s);
    return script(u"scroll to track"_s, activateAndWaitForMenuBar(15),
                  cancelScrollToTrackLines() +
                  u"set trackName to "_s + appleScriptString(trackName) + u"\n"
                  u"try\n"
                  u"\tclick "_s + item + u"\n"
                  u"on error\n"
                  u"\tclick menu bar item \"Track\" of menu bar 1\n"
                  u"\tdelay 0.3\n"
                  u"\tclick "_s + item + u"\n"
                  u"end try\n"
                  u"delay 0.5\n"
                  u"set scrollDialog to missing value\n"
                  u"repeat 20 times\n"
                  u"\trepeat with candidate in (every window)\n"
                  u"\t\tif (size of candidate) is {350, 132} then\n"
                  u"\t\t\tset scrollDialog to contents of candidate\n"
                  u"\t\t\texit repeat\n"
                  u"\t\tend if\n"
                  u"\tend repeat\n"
                  u"\tif scrollDialog is not missing value then exit repeat\n"
                  u"\tdelay 0.5\n"
                  u"end repeat\n"
                  u"if scrollDialog is missing value then error \"Could not find Scroll to Track dialog\"\n"_s +
                  notInFrontCheck() +
                  u"try\n"
                  u"\tclick UI element 2 of scrollDialog\n"
                  u"\tdelay 0.2\n"
                  u"\tkeystroke \"a\" using {command down}\n"
                  u"\tdelay 0.1\n"
                  u"end try\n"_s +
                  notInFrontCheck() +
                  u"keystroke trackName\n"
                  u"delay 0.3\n"_s +
                  notInFrontCheck() +
                  u"key code 36\n"
                  u"log \"Successfully navigated to track: \" & trackName\n"_s);
}

// The exact group names are tried before the search for any name containing the track's, because a
// track "Kick" would also be found inside "Kick 2". Each miss is swallowed by its `try`. The first
// hit logs the position and returns, so stderr holds just the one pair that parseButtonPosition
// expects.
QString routingButtonPositionScript(const QString &trackName) {
    return script(u"routing button position"_s, activateAndWaitForMenuBar(15),
                  editWindowLines() +
                  u"set trackName to "_s + appleScriptString(trackName) + u"\n"
                  u"repeat with groupName in {trackName & \" - Audio Track \", trackName, trackName & \" - Audio Track\", trackName & \" - \"}\n"
                  u"\ttry\n"
                  u"\t\tlog (position of pop up button 2 of group \"Audio IO\" of group (contents of groupName) of editWindow)\n"
                  u"\t\treturn\n"
                  u"\tend try\n"
                  u"end repeat\n"
                  u"repeat with trackGroup in (every group of editWindow whose name contains trackName)\n"
                  u"\ttry\n"
                  u"\t\tlog (position of pop up button 2 of group \"Audio IO\" of trackGroup)\n"
                  u"\t\treturn\n"
                  u"\tend try\n"
                  u"end repeat\n"
                  u"error \"Could not find routing button for track: \" & trackName\n"_s);
}

// The I/O item is a toggle: it is clicked only while unchecked, so a button that was missing for
// another reason never hides the column.
QString ioViewScript() {
    const QString views = appleScriptMenuItem(u"Edit Window Views"_s, u"View"_s);
    const QString io = u"menu item \"I/O\" of menu 1 of "_s + views;
    // Used twice below: first directly, then once more after the View menu has been opened by a
    // click, one level deeper in the script.
    const QString steps = u"click "_s + views + u"\n"
                          u"delay 0.5\n"
                          u"if (value of attribute \"AXMenuItemMarkChar\" of "_s + io + u") is not \"✓\" then click "_s + io + u"\n"
                          u"delay 0.3\n"_s;
    return script(u"io view"_s, activateAndWaitForMenuBar(15),
                  u"try\n"_s + indented(steps, 1) +
                  u"\tlog \"I/O view enabled successfully\"\n"
                  u"on error\n"
                  u"\ttry\n"
                  u"\t\tclick menu bar item \"View\" of menu bar 1\n"_s +
                  indented(steps, 2) +
                  u"\t\tlog \"I/O view enabled via fallback method\"\n"
                  u"\ton error\n"
                  u"\t\terror \"Failed to enable I/O view\"\n"
                  u"\tend try\n"
                  u"end try\n"_s);
}

// `route` must be the very text that was typed, because the search window's title contains it. The
// window is awaited for up to 50 turns of 0.2 s, about 10 s. Adding " (" to the name keeps "Bus 1"
// from matching "Bus 12 (Stereo)". The script sends the click to the local server itself, so it
// brings its own focus check before the click and another before the key.
QString routeSelectionScript(const QString &route, const CompanionAddress &localServer) {
    return script(u"route selection"_s,
                  u"tell application \"Pro Tools\" to activate\n"_s + insideProTools(),
                  u"set routeName to "_s + appleScriptString(route) + u"\n"
                  u"set searchTitle to \"Search Outputs, \" & routeName & \", You are currently on a text field. To enter this field, type.\"\n"
                  u"set searchWindow to missing value\n"
                  u"repeat 50 times\n"
                  u"\tif exists window searchTitle then\n"
                  u"\t\tset searchWindow to window searchTitle\n"
                  u"\t\texit repeat\n"
                  u"\tend if\n"
                  u"\tdelay 0.2\n"
                  u"end repeat\n"
                  u"if searchWindow is missing value then error \"No output search for: \" & routeName\n"
                  u"set routeElement to first UI element of searchWindow whose title contains (routeName & \" (\")\n"
                  u"set {clickX, clickY} to position of routeElement\n"_s +
                  notInFrontCheck() +
                  clickAtStatement(localServer, u"clickX as integer"_s, u"clickY as integer"_s) +
                  notInFrontCheck() +
                  u"key code 36\n"
                  u"log \"Successfully selected route: \" & routeName\n"_s);
}

// Each output behind an entry mark, so that the answer says how many tracks it read.
QString routingCheckScript(const QStringList &trackNames) {
    // One missing track group fails the whole script, so a partial list is never taken for a full
    // answer. Character 31 is the mark at which parseRoutingOutputs splits.
    QStringList names;
    for (const QString &name : trackNames) {
        names << appleScriptString(name);
    }
    return script(u"routing check"_s, insideProTools(),
                  editWindowLines() +
                  u"set outputs to \"\"\n"
                  u"repeat with trackName in {"_s + names.join(u", "_s) + u"}\n"
                  u"\tset outputs to outputs & (character id 31) & (value of pop up button 2 of UI element \"Audio IO\" of group ((contents of trackName) & \" - Audio Track \") of editWindow)\n"
                  u"end repeat\n"
                  u"log outputs\n"_s);
}

QString frontmostAppScript() {
    // Built without script(), since the question goes to System Events as a whole and not to the
    // Pro Tools process.
    return u"-- kavrin: frontmost app\n"
           u"tell application \"System Events\"\n"
           u"\tlog (name of first application process whose frontmost is true)\n"
           u"end tell\n"_s;
}

std::shared_ptr<ProToolsRouting> ProToolsRouting::create(Services services) {
    return std::make_shared<ProToolsRouting>(Made{}, std::move(services));
}

// repository_ is made from client_, so the class has to declare client_ first: members are
// initialised in the order of declaration, whatever the order written here.
ProToolsRouting::ProToolsRouting(Made, Services services)
    : scripts_(services.processes),
      clock_(services.clock),
      localServerAddress_(services.localServer),
      localServer_(std::make_shared<LocalServerRepository>(
          services.localServer, services.clock,
          HttpBounds{std::chrono::milliseconds(connectTimeout), std::chrono::milliseconds(receiveTimeout)})),
      client_(std::make_shared<PtslClient>(services.ptslAddress, services.clock)),
      repository_(PTSLRepository::create(client_)) {}

// setRoute and setNoOutput hold a shared pointer to this object while they wait, so the repository
// isn't closed under a running call.
ProToolsRouting::~ProToolsRouting() { repository_->close(); }

// An empty list, a cancel and a lost focus are thrown; other failures come back as a RouteResult
// with `false` and their text. The caller therefore has to handle both ways.
QCoro::Task<RouteResult> ProToolsRouting::setRoute(QString routeName, QStringList trackNames) {
    const auto self = shared_from_this();
    if (trackNames.isEmpty()) {
        throw Failure(u"trackNames cannot be empty"_s);
    }
    const QString first = trackNames.first();
    // Two forms of the name are needed from here on: the ASCII one is typed into the search, the
    // original is compared with the outputs read back.
    const QString cleanRoute = _sanitizeString(routeName);
    try {
        // One button is enough for the whole list: the later click with modifiers acts on the
        // selection, so the first track stands for the others.
        const std::optional<ButtonPosition> position = co_await routingButtonOf(first);
        if (!position) {
            throw Failure(u"Could not get routing button position"_s);
        }
        logDebug(u"Step 4: Selecting tracks..."_s);
        co_await _selectTracks(trackNames);
        logDebug(u"Step 5: Setting routing to: "_s + cleanRoute);
        co_await _setRouting(*position, cleanRoute, trackNames, routeName);
        co_return RouteResult{true, u"Route set successfully"_s};
    } catch (const CancelledError &) {
        throw;
    } catch (const ProToolsNotInFrontError &) {
        throw;
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        logDebug(u"Error setting route: "_s + text);
        co_return RouteResult{false, u"Failed to set route: "_s + text};
    }
}

// A failure is only logged, a lost focus included, and the output isn't read back, so the caller
// can't tell from the return whether anything changed. A cancel is still thrown.
QCoro::Task<> ProToolsRouting::setNoOutput(QString trackName) {
    const auto self = shared_from_this();
    try {
        const std::optional<ButtonPosition> position = co_await routingButtonOf(trackName);
        if (!position) {
            co_return;
        }
        logDebug(u"Step 4: Clicking routing button at position: "_s + positionText(*position));
        // No modifiers here, unlike in _setRouting, and no selection is made beforehand: this is a
        // plain click on the one track's button.
        co_await _clickWithModifiers(position->x, position->y, {});
        co_await clock_.delay(800ms);
        // The ten presses move the highlight towards the top of the menu before enter takes the
        // entry. The delay before them gives the menu time to open.
        co_await _sendMultipleKeyPresses(u"up"_s, 10);
        co_await clock_.delay(100ms);
        co_await _sendKeyPress(u"enter"_s);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error setting to no output: "_s + errorText(error));
    }
}

// The order matters: the track has to be scrolled to before its button is looked for. Holds no
// shared pointer of its own and relies on the one its callers keep. Throws if the track can't be
// reached; gives nullopt if the button isn't found in either round.
QCoro::Task<std::optional<ButtonPosition>> ProToolsRouting::routingButtonOf(QString trackName) {
    logDebug(u"Step 1: Disabling index view..."_s);
    co_await _disableIndexView();
    logDebug(u"Step 2: Navigating to track: "_s + trackName);
    co_await _goToTrack(trackName);
    logDebug(u"Step 3: Getting routing button position..."_s);
    std::optional<ButtonPosition> position = co_await _getRoutingButtonPosition(trackName);
    if (!position) {
        logDebug(u"Step 3a: Showing I/O view and retrying..."_s);
        // The button is missing while the I/O column is hidden, so the column is shown and the
        // search repeated once, again with a full set of attempts.
        co_await _setIOFromTab();
        position = co_await _getRoutingButtonPosition(trackName);
    }
    co_return position;
}

QCoro::Task<> ProToolsRouting::_disableIndexView() {
    logDebug(u"Disabling index view with fallback mechanisms..."_s);
    co_await runUiStep(UiStep::disableIndexView, {}, disableIndexViewScript());
}

QCoro::Task<> ProToolsRouting::_goToTrack(QString trackName) {
    logDebug(u"Navigating to track: "_s + trackName + u" with fallback mechanisms..."_s);
    co_await runUiStep(UiStep::goToTrack, trackName, scrollToTrackScript(trackName));
}

QCoro::Task<std::optional<ButtonPosition>> ProToolsRouting::_getRoutingButtonPosition(QString trackName) {
    logDebug(u"Getting routing button position for track: "_s + trackName + u" with fallback mechanisms..."_s);
    co_return co_await runUiStep(UiStep::routingButtonPosition, trackName, routingButtonPositionScript(trackName));
}

QCoro::Task<> ProToolsRouting::_setIOFromTab() {
    logDebug(u"Setting I/O view with fallback mechanisms..."_s);
    co_await runUiStep(UiStep::ioView, {}, ioViewScript());
}

// One retry loop for four steps. Only the button step returns a value; for the others nullopt
// means done as well as given up, and the log tells which.
QCoro::Task<std::optional<ButtonPosition>> ProToolsRouting::runUiStep(UiStep step, QString trackName, QString text) {
    for (int attempt = 1; attempt <= uiStepAttempts; ++attempt) {
        try {
            const ProcessResult result = co_await _executeAppleScript(text);
            // Tested before the general failure: with another app in front a retry would only
            // bring Pro Tools forward against the user's wish, so the whole action stops.
            if (result.exitCode != 0 && result.stdErr.contains(QString::fromLatin1(kNotInFrontMark))) {
                throw ProToolsNotInFrontError();
            }
            if (result.exitCode != 0) {
                logDebug(u"Attempt %1 failed: %2"_s.arg(attempt).arg(result.stdErr));
            } else if (step != UiStep::routingButtonPosition) {
                switch (step) {
                case UiStep::disableIndexView:
                    logDebug(u"Index view disabled successfully on attempt %1"_s.arg(attempt));
                    break;
                case UiStep::goToTrack:
                    logDebug(u"Successfully navigated to track \"%1\" on attempt %2"_s.arg(trackName).arg(attempt));
                    break;
                // Only the I/O view step gets here, as the button step was sorted out by the
                // condition above.
                default:
                    logDebug(u"I/O view set successfully on attempt %1"_s.arg(attempt));
                    break;
                }
                co_return std::nullopt;
            } else if (const std::optional<ButtonPosition> position = parseButtonPosition(result.stdErr)) {
                logDebug(u"Found routing button position: %1 on attempt %2"_s.arg(positionText(*position)).arg(attempt));
                co_return position;
            } else {
                // A script that succeeds but prints something else than a position counts as a
                // failed attempt and is retried.
                logDebug(u"Error parsing coordinates on attempt %1: not two integers split at \", \": %2"_s.arg(attempt).arg(
                    result.stdErr.trimmed()));
            }
        } catch (const CancelledError &) {
            throw;
        } catch (const ProToolsNotInFrontError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Attempt %1 error: %2"_s.arg(attempt).arg(errorText(error)));
        }
        // No wait after the last attempt. With the five attempts the texts speak of, the waits are
        // 500, 1000, 2000 and 3000 ms.
        if (attempt < uiStepAttempts) {
            const std::chrono::milliseconds wait = backoff(attempt);
            logDebug(u"Waiting "_s + ms(wait) + u"ms before retry..."_s);
            co_await clock_.delay(wait);
        }
    }
    // What giving up means depends on the step. An unreached track is thrown, because the steps
    // after it need that track; the two view steps only prepare the window, and a missing position
    // is left to the caller.
    switch (step) {
    case UiStep::disableIndexView:
        logDebug(u"Warning: Could not disable index view after 5 attempts"_s);
        break;
    case UiStep::goToTrack:
        throw Failure(u"Failed to navigate to track \"%1\" after 5 attempts"_s.arg(trackName));
    case UiStep::routingButtonPosition:
        logDebug(u"Could not get routing button position after 5 attempts"_s);
        break;
    case UiStep::ioView:
        logDebug(u"Warning: Could not set I/O view after 5 attempts"_s);
        break;
    }
    co_return std::nullopt;
}

// The repository only logs a failed selection, so the selection is read back: a Shift+Option
// click on another selection would route the user's own tracks.
QCoro::Task<> ProToolsRouting::_selectTracks(QStringList trackNames) {
    co_await repository_->selectTracksList(trackNames);
    QStringList selected;
    for (const TrackModel &track : co_await repository_->getSelectedTracks()) {
        selected << track.name;
    }
    // Compared as sorted lists without duplicates, so the order doesn't matter. For Kick and
    // Snare, "Snare, Kick" passes, while "Kick" alone or an extra "Vox" fails.
    QStringList wanted = trackNames;
    wanted.removeDuplicates();
    wanted.sort();
    QStringList got = selected;
    got.removeDuplicates();
    got.sort();
    if (got != wanted) {
        throw Failure(u"Could not select the tracks to route: "_s + listText(trackNames) + u", selected: "_s +
                      listText(selected));
    }
    logDebug(u"Successfully selected tracks using PTSL API: "_s + listText(trackNames));
}

QCoro::Task<> ProToolsRouting::_setRouting(ButtonPosition position, QString cleanRoute, QStringList trackNames,
                                           QString requestedRoute) {
    // The text goes out as keystrokes, where a line break could act as Enter and close the search
    // too early.
    QString typed = cleanRoute;
    typed.remove(u'\n');
    typed.remove(u'\r');
    logDebug(u"Setting routing to: "_s + cleanRoute + u" with fallback mechanisms..."_s);
    for (int attempt = 1; attempt <= routingAttempts; ++attempt) {
        try {
            // The Shift+Option click that applies the choice to the selected tracks; _selectTracks
            // must have succeeded before.
            co_await _clickWithModifiers(position.x, position.y, {u"shift"_s, u"alt"_s});
            co_await clock_.delay(800ms);
            // The up presses give the single down press a known starting point at the top of the
            // menu. The entry below it opens the output search that the text is then typed into.
            co_await _sendMultipleKeyPresses(u"up"_s, 10);
            co_await clock_.delay(100ms);
            co_await _sendKeyPress(u"down"_s);
            co_await clock_.delay(100ms);
            co_await _sendKeyPress(u"enter"_s);
            co_await clock_.delay(800ms);
            co_await _typeText(typed);
            co_await clock_.delay(200ms);
            // Gets `typed`, not `cleanRoute`: the script looks for a window whose title holds
            // exactly what was entered.
            co_await _performRouteSelection(typed);
            co_await clock_.delay(200ms);
            // Only the outputs read back decide. If one differs, the next attempt starts over from
            // the click, not from the failed step.
            if (co_await _checkRoutingSuccess(trackNames, requestedRoute)) {
                logDebug(u"Routing set successfully to \"%1\" on attempt %2"_s.arg(cleanRoute).arg(attempt));
                co_return;
            }
            logDebug(u"Routing verification failed on attempt %1"_s.arg(attempt));
        } catch (const CancelledError &) {
            throw;
        } catch (const ProToolsNotInFrontError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Attempt %1 error: %2"_s.arg(attempt).arg(errorText(error)));
        }
        if (attempt < routingAttempts) {
            logDebug(u"Waiting before retry..."_s);
            co_await clock_.delay(400ms);
        }
    }
    // Reached when the attempts are used up; setRoute turns it into a RouteResult with this text.
    throw Failure(u"Failed to set routing to \"%1\" after 5 attempts"_s.arg(cleanRoute));
}

namespace {

// One local-server step: a status other than 200 and every failure of the request are logged
// and passed on in the step's words; a focus stop and a closed owner pass unchanged.
template <typename Send>
QCoro::Task<> requestStep(const RequestTexts &texts, Send send) {
    // `send` is held in this coroutine's frame, so a lambda passed in stays alive until its
    // request is over. A status other than 200 is thrown inside the `try` on purpose: the handler
    // below then logs it and adds the step's own words, as for a failed connection.
    const QString what = QString::fromLatin1(texts.what);
    try {
        const int status = co_await send();
        if (status != 200) {
            throw Failure(u"HTTP %1 request failed with status: %2"_s.arg(what).arg(status));
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const ProToolsNotInFrontError &) {
        throw;
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        logDebug(u"HTTP %1 request failed: %2"_s.arg(what, text));
        throw Failure(QString::fromLatin1(texts.failure) + u": "_s + text);
    }
}

} // namespace

QCoro::Task<> ProToolsRouting::_clickWithModifiers(int x, int y, QStringList modifiers) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString &modifier : modifiers) {
        list.push_back(modifier.toStdString());
    }
    const nlohmann::json body = {{"x", x}, {"y", y}, {"modifiers", list}};
    // The lambda refers to the local `body`, which stays valid because this coroutine waits for
    // the step to end.
    co_await requestStep(kClick, [&] { return _httpRequestWithRetry(QString::fromLatin1(kClick.path), body); });
}

QCoro::Task<> ProToolsRouting::_sendMultipleKeyPresses(QString key, int count) {
    const nlohmann::json body = {{"key", key.toStdString()}, {"count", count}};
    co_await requestStep(kMultipleKeys,
                         [&] { return _httpRequestWithRetry(QString::fromLatin1(kMultipleKeys.path), body); });
}

QCoro::Task<> ProToolsRouting::_sendKeyPress(QString key) {
    // Keys other than enter go out once under their own name; enter alone has variants to try.
    if (key != u"enter"_s) {
        const nlohmann::json body = {{"key", key.toStdString()}};
        co_await requestStep(kKey, [&] { return _httpRequestWithRetry(QString::fromLatin1(kKey.path), body); });
        co_return;
    }
    // Which of these reaches the menu as Enter differs by keyboard and system.
    co_await requestStep(kKey, [this]() -> QCoro::Task<int> {
        // This lambda is a coroutine and reaches `this` through its own capture, so the lambda
        // object must live until it finishes; requestStep keeps it as its parameter.
        int lastStatus = 0;
        for (const QString &variant : {u"enter"_s, u"return"_s, u"\n"_s, u"\r"_s}) {
            try {
                // Each variant has its own connection retries, so a server that never answers
                // costs the full number of tries four times. The first 200 ends the loop; another
                // status or an error moves on to the next variant.
                lastStatus = co_await _httpRequestWithRetry(QString::fromLatin1(kKey.path),
                                                           nlohmann::json{{"key", variant.toStdString()}});
                if (lastStatus == 200) {
                    logDebug(u"Successfully sent key: "_s + variant);
                    co_return 200;
                }
                logDebug(u"Failed to send %1: HTTP key press request failed with status: %2"_s.arg(variant).arg(lastStatus));
            } catch (const CancelledError &) {
                throw;
            } catch (const ProToolsNotInFrontError &) {
                throw;
            } catch (const std::exception &error) {
                logDebug(u"Failed to send %1: %2"_s.arg(variant, errorText(error)));
            }
        }
        throw Failure(u"All enter key variations failed"_s);
    });
}

QCoro::Task<> ProToolsRouting::_typeText(QString text) {
    logDebug(u"Clearing existing text and typing: "_s + text);
    const nlohmann::json body = {{"text", text.toStdString()}, {"delay", 0.03}, {"exact", true}};
    co_await requestStep(kType, [&] { return _httpRequestWithRetry(QString::fromLatin1(kType.path), body); });
    logDebug(u"Successfully typed text: "_s + text);
}

QCoro::Task<> ProToolsRouting::_performRouteSelection(QString route) {
    logDebug(u"Step 4: Finding and selecting route..."_s);
    // The click inside this script goes straight to the local server and not through
    // _httpRequestWithRetry, so neither its retries nor its focus check apply.
    const ProcessResult result = co_await _executeAppleScript(routeSelectionScript(route, localServerAddress_));
    if (result.exitCode != 0) {
        // A lost focus ends the routing, while the Failure below makes _setRouting try again.
        if (result.stdErr.contains(QString::fromLatin1(kNotInFrontMark))) {
            throw ProToolsNotInFrontError();
        }
        throw Failure(u"Route selection failed: "_s + result.stdErr);
    }
    logDebug(u"Successfully selected route: "_s + route);
}

QCoro::Task<bool> ProToolsRouting::_checkRoutingSuccess(QStringList trackNames, QString requestedRoute) {
    try {
        const ProcessResult result = co_await _executeAppleScript(routingCheckScript(trackNames));
        if (result.exitCode != 0) {
            co_return false;
        }
        const QStringList outputs = parseRoutingOutputs(result.stdErr);
        for (const QString &output : outputs) {
            logDebug(u"Routing output: "_s + output);
        }
        // The count is compared first because all_of is true for an empty list: an answer without
        // outputs would otherwise pass as success. The match is exact, so for "Bus 1" an output
        // "Bus 1 (Stereo)" doesn't count.
        co_return outputs.size() == trackNames.size() &&
            std::all_of(outputs.begin(), outputs.end(), [&](const QString &output) { return output == requestedRoute; });
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // A check that can't be made counts as not routed, which leads _setRouting to another
        // attempt.
        logDebug(u"Error checking routing success: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<ProcessResult> ProToolsRouting::_executeAppleScript(QString text) {
    co_return co_await scripts_.runScript(text, std::chrono::milliseconds(scriptLimit));
}

QCoro::Task<> ProToolsRouting::ensureProToolsInFront() {
    const ProcessResult result = co_await _executeAppleScript(frontmostAppScript());
    // Not knowing is an ordinary Failure, which _httpRequestWithRetry tries again. Knowing that
    // another app is in front is final and stops the action.
    if (result.exitCode != 0) {
        throw Failure(u"Could not tell which app is in front: "_s + result.stdErr.trimmed());
    }
    const QString frontmost = result.stdErr.trimmed();
    if (frontmost != kProToolsProcess) {
        logDebug(u"Pro Tools is not in front (\"%1\" is); nothing was sent"_s.arg(frontmost));
        throw ProToolsNotInFrontError();
    }
}

// Ends by return or throw, never by the loop's condition. Only thrown errors are retried; every
// status, an error status too, is an answer and goes back to the caller.
QCoro::Task<int> ProToolsRouting::_httpRequestWithRetry(QString path, nlohmann::json body) {
    for (int attempt = 1;; ++attempt) {
        std::chrono::milliseconds wait{0};
        try {
            // Repeated for every try, since the user may have switched apps during the wait before
            // it.
            co_await ensureProToolsInFront();
            const HttpResponse response = co_await localServer_->post(path, body);
            co_return response.status;
        } catch (const CancelledError &) {
            throw;
        } catch (const ProToolsNotInFrontError &) {
            throw;
        } catch (const std::exception &error) {
            if (attempt == httpTries) {
                // Rethrows the last error unchanged, so that requestStep can report its text.
                throw;
            }
            wait = backoff(attempt);
            logDebug(u"HTTP request failed (attempt %1), retrying in %2ms: %3"_s.arg(attempt).arg(ms(wait), errorText(error)));
        }
        // The wait stands outside the handler because C++ doesn't allow co_await inside a catch
        // block; `wait` carries the time out of it.
        co_await clock_.delay(wait);
    }
}

} // namespace kavrin
