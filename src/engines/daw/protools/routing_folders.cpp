/*
 * Reads which inputs and outputs Pro Tools tracks and routing folders use, by running AppleScript
 * against the Edit window and parsing what the scripts log. Script builders and parsers share a
 * format: lists are separated by a list marker and every entry stands behind an entry mark, so a
 * change on one side needs the same change on the other. RoutingFolders runs the scripts, with
 * time limits on the bus scrape and the dialog dismissal, and tries the scrape once more after
 * closing a dialog. The remaining functions open or close the folders over PTSL, ask the local
 * server to classify a file again, and send a delayed analytics event.
 */
#include "engines/daw/protools/routing_folders.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/services/posthog_client.h"
#include "platform/desktop_notifications.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

const QString kFolderSuffix = u" - Routing Folder Track "_s;
const QString kAudioSuffix = u" - Audio Track "_s;
const QString kAuxSuffix = u" - Aux Track "_s;
const QString kDismissedMark = u"@@@DISMISS@@@true"_s;
const QString kPresentMark = u"@@@PRESENT@@@true"_s;

// Joins a list into one text with each entry behind the entry mark, so that neither a comma nor
// a line break inside a name can move the entries that follow it.
QString joinEntriesHandler() {
    // The mark goes before each entry, not between entries. That keeps an empty list (no mark)
    // apart from a list holding one empty name (one mark).
    return u"on joinEntries(entries)\n"
           u"\tset joined to \"\"\n"
           u"\trepeat with entry in entries\n"
           u"\t\tset joined to joined & (character id "_s +
           QString::number(int(kEntryMark)) +
           u") & ((contents of entry) as text)\n"
           u"\tend repeat\n"
           u"\treturn joined\n"
           u"end joinEntries\n"_s;
}

// Switches the Edit window's I/O column on, so each track shows its input and output selectors.
QString ioColumnOn() {
    return u"\t\tset ioItem to menu item \"I/O\" of menu 1 of menu item \"Edit Window Views\" of menu \"View\" of menu bar item \"View\" of menu bar 1\n"
           u"\t\tif (value of attribute \"AXMenuItemMarkChar\" of ioItem) is not \"✓\" then click ioItem\n"
           u"\t\tset editWindow to first window whose title contains \"Edit: \"\n"_s;
}

QString endsWith(const QString &suffix) { return u"title ends with "_s + appleScriptString(suffix); }

QString logLists(const QStringList &lists) {
    QString text;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        if (i > 0) {
            // The marker is logged between lists only, so two lists give two parts when the answer
            // is split at it, and three lists give three.
            text += u"log \""_s + QString::fromUtf16(kListMarker) + u"\"\n"_s;
        }
        text += u"log my joinEntries("_s + lists[i] + u")\n"_s;
    }
    return text;
}

// The entries of one logged list; a text without any entry mark holds none.
QStringList entriesOf(const QString &part) {
    // Whatever precedes the first mark is not an entry: at most the line break left after the list
    // marker. split returns at least one part, so removeFirst is valid even for an empty text.
    QStringList entries = part.split(kEntryMark);
    entries.removeFirst();
    if (!entries.isEmpty()) {
        // The line break that ends the log line.
        QString &last = entries.last();
        while (last.endsWith(u'\n')) {
            last.chop(1);
        }
    }
    return entries;
}

QString withoutLineBreaks(QString text) {
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

[[noreturn]] void failFolderRead(const QString &why) {
    throw Failure(u"Could not read the routing folders' inputs: "_s + why);
}

} // namespace

QString folderInputsScript() {
    return u"-- kavrin: folder inputs\n"_s + joinEntriesHandler() +
           u"tell application \"System Events\"\n"
           u"\ttell process \"Pro Tools\"\n"_s +
           ioColumnOn() +
           u"\t\tset folderGroups to a reference to (every group of editWindow whose "_s + endsWith(kFolderSuffix) + u")\n"
           u"\t\tset titleList to title of folderGroups\n"
           u"\t\tset inputList to value of pop up button 1 of group \"Audio IO\" of folderGroups\n"
           u"\tend tell\n"
           u"end tell\n"_s +
           logLists({u"titleList"_s, u"inputList"_s});
}

QString busScrapeScript() {
    return u"-- kavrin: bus scrape\n"_s + joinEntriesHandler() +
           u"tell application \"System Events\"\n"
           u"\ttell process \"Pro Tools\"\n"_s +
           ioColumnOn() +
           u"\t\tset trackGroups to a reference to (every group of editWindow whose "_s + endsWith(kFolderSuffix) +
           u" or "_s + endsWith(kAudioSuffix) + u" or "_s + endsWith(kAuxSuffix) + u")\n"
           u"\t\tset titleList to title of trackGroups\n"
           u"\t\tset inputList to title of pop up button 1 of group \"Audio IO\" of trackGroups\n"
           u"\t\tset outputList to value of pop up button 2 of group \"Audio IO\" of trackGroups\n"
           u"\tend tell\n"
           u"end tell\n"_s +
           logLists({u"titleList"_s, u"inputList"_s, u"outputList"_s});
}

// "OK" is clicked only where it is the one button of the sheet or dialog: any other choice is the
// user's to make, and such a dialog only counts as present.
QString dismissDialogsScript() {
    return u"-- kavrin: dismiss dialogs\n"
           u"set anyClicked to false\n"
           u"set anyPresent to false\n"
           u"tell application \"System Events\"\n"
           u"\ttell process \"Pro Tools\"\n"
           u"\t\trepeat 5 times\n"
           u"\t\t\tset clickedThisPass to false\n"
           u"\t\t\trepeat with proToolsWindow in (every window)\n"
           u"\t\t\t\tset dialogElement to missing value\n"
           u"\t\t\t\tif exists sheet 1 of proToolsWindow then\n"
           u"\t\t\t\t\tset dialogElement to sheet 1 of proToolsWindow\n"
           u"\t\t\t\telse if subrole of proToolsWindow is \"AXDialog\" then\n"
           u"\t\t\t\t\tset dialogElement to proToolsWindow\n"
           u"\t\t\t\tend if\n"
           u"\t\t\t\tif dialogElement is not missing value then\n"
           u"\t\t\t\t\tset anyPresent to true\n"
           u"\t\t\t\t\tif (count of buttons of dialogElement) is 1 and (exists button \"OK\" of dialogElement) then\n"
           u"\t\t\t\t\t\tclick button \"OK\" of dialogElement\n"
           u"\t\t\t\t\t\tset clickedThisPass to true\n"
           u"\t\t\t\t\tend if\n"
           u"\t\t\t\tend if\n"
           u"\t\t\tend repeat\n"
           u"\t\t\tif not clickedThisPass then exit repeat\n"
           u"\t\t\tset anyClicked to true\n"
           u"\t\t\tdelay 0.2\n"
           u"\t\tend repeat\n"
           u"\tend tell\n"
           u"end tell\n"
           u"log \"@@@DISMISS@@@\" & anyClicked\n"
           u"log \"@@@PRESENT@@@\" & anyPresent\n"_s;
}

FolderInputs parseFolderInputs(const QString &answer) {
    const QStringList parts = answer.split(QString::fromUtf16(kListMarker));
    if (parts.size() < 2) {
        failFolderRead(u"the answer has no list marker"_s);
    }
    const QStringList titles = entriesOf(parts[0]);
    const QStringList inputs = entriesOf(parts[1]);
    // Entries are paired by position alone, so lists of unequal length could give a folder another
    // folder's input. The read fails instead of guessing.
    if (titles.size() != inputs.size()) {
        failFolderRead(u"%1 folders but %2 inputs"_s.arg(titles.size()).arg(inputs.size()));
    }
    FolderInputs folders;
    QHash<QString, int> feeds;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // Line breaks go first, since one inside the suffix would keep the title from being
        // recognized as a folder.
        const QString title = withoutLineBreaks(titles[i]);
        if (!title.contains(kFolderSuffix)) {
            continue;
        }
        const QString input = withoutLineBreaks(inputs[i]);
        const QString name = QString(title).remove(kFolderSuffix);
        // A repeated folder name keeps its first place in the order and takes the later input.
        const auto same = std::find_if(folders.begin(), folders.end(),
                                       [&](const auto &folder) { return folder.first == name; });
        if (same == folders.end()) {
            folders.append({name, input});
        } else {
            same->second = input;
        }
        ++feeds[input];
    }
    // An input that feeds several folders says nothing about which one a track belongs to.
    folders.removeIf([&](const auto &folder) { return feeds.value(folder.second) > 1; });
    return folders;
}

std::optional<BusScrape> parseBusScrape(const QString &answer) {
    const QStringList parts = answer.split(QString::fromUtf16(kListMarker));
    if (parts.size() < 3) {
        // An incomplete answer is an empty result, not an exception, so the caller can go on to
        // its dialog recovery.
        return std::nullopt;
    }
    BusScrape scrape;
    for (QString name : entriesOf(parts[0])) {
        // Titles end in the kind of track, while the caller looks up plain names: "Kick - Audio
        // Track " becomes "Kick".
        scrape.names.append(name.remove(kFolderSuffix).remove(kAudioSuffix).remove(kAuxSuffix).trimmed());
    }
    for (const QString &input : entriesOf(parts[1])) {
        // Trimming comes first and leaves the inner line break that the selector wording needs to
        // match. A title of that wording followed by "Bus 1" in quotes becomes Bus 1.
        scrape.inputs.append(input.trimmed().remove(u"Audio Input Path selector\n"_s).remove(u'"'));
    }
    for (const QString &output : entriesOf(parts[2])) {
        scrape.outputs.append(output.trimmed());
    }
    return scrape;
}

std::shared_ptr<RoutingFolders> RoutingFolders::create(ProcessRunner &processes, DesktopNotifications &notifications) {
    return std::make_shared<RoutingFolders>(Made{}, processes, notifications);
}

RoutingFolders::RoutingFolders(Made, ProcessRunner &processes, DesktopNotifications &notifications)
    : scripts_(processes), notifications_(notifications) {}

QCoro::Task<FolderInputs> RoutingFolders::getProtoolsFolderInputs() {
    const auto self = shared_from_this();
    const ProcessResult result = co_await scripts_.runScript(folderInputsScript());
    // AppleScript's log command writes to standard error under osascript, so the answer is read
    // from there. This read has no time limit, unlike runScrape.
    co_return parseFolderInputs(result.stdErr);
}

QCoro::Task<std::optional<BusScrape>> RoutingFolders::runScrape() {
    const auto self = shared_from_this();
    const std::optional<ProcessResult> result = co_await scripts_.runScriptBounded(busScrapeScript(), scrapeLimit);
    if (!result) {
        co_return std::nullopt;
    }
    co_return parseBusScrape(result->stdErr);
}

QCoro::Task<std::vector<TrackModel>> RoutingFolders::getProtoolsFolderInputsAndOutputsList(
    std::vector<TrackModel> tracks, std::shared_ptr<PTSLRepository> repository) {
    const auto self = shared_from_this();
    co_await repository->setOpenStateRoutingFolders(true);

    std::optional<BusScrape> scrape = co_await runScrape();
    if (!scrape) {
        // Reached when the scrape ran out of time or gave too few parts. At worst the three
        // scripts take their full limits, 120 + 15 + 120 seconds, before the tracks are returned.
        const std::optional<ProcessResult> dismissed =
            co_await scripts_.runScriptBounded(dismissDialogsScript(), dismissLimit);
        // A dismissal killed at its limit leaves an empty text. It then holds neither mark, so
        // there is no second scrape and no notice.
        const QString output = dismissed ? dismissed->stdErr : QString();
        if (output.contains(kDismissedMark)) {
            logDebug(u"Closed a Pro Tools dialog blocking the bus read — retrying"_s);
            scrape = co_await runScrape();
        }
        if (!scrape) {
            // The present mark is also set for a dialog that was clicked away, so the user is
            // notified too when the scrape fails again after a successful click.
            if (output.contains(kPresentMark)) {
                logDebug(u"A Pro Tools dialog blocked the bus read — notifying the user"_s);
                _notifyBusReadBlocked();
            } else {
                logDebug(u"Could not read Pro Tools bus routing — returning tracks without I/O enrichment"_s);
            }
            co_return tracks;
        }
    }

    for (TrackModel &track : tracks) {
        // The names must match exactly, and the first match wins, so tracks sharing a name all get
        // the same entry. A track that isn't found keeps the input and output it came with.
        const qsizetype at = scrape->names.indexOf(track.name);
        if (at < 0) {
            continue;
        }
        // parseBusScrape doesn't compare the lengths of its lists, so each index is checked before
        // use; a missing value leaves that field as it was.
        if (at < scrape->outputs.size()) {
            track.output = scrape->outputs[at];
        }
        if (at < scrape->inputs.size()) {
            track.input = scrape->inputs[at];
        }
    }
    co_return tracks;
}

void RoutingFolders::_notifyBusReadBlocked() {
    try {
        // Assigning the new notice destroys the one held before. An error while creating or
        // showing it is only logged, so the caller still returns its tracks.
        blockedNotice_ = notifications_.create(QString::fromUtf8(kBusReadBlockedTitle));
        blockedNotice_->show(QString::fromUtf8(kBusReadBlockedBody));
    } catch (const std::exception &error) {
        logDebug(u"Could not show bus-read notification: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> openAllProtoolsRoutingFolders(std::shared_ptr<PTSLRepository> repository) {
    co_await repository->setOpenStateRoutingFolders(true);
}

QCoro::Task<> closeAllProtoolsRoutingFolders(std::shared_ptr<PTSLRepository> repository) {
    co_await repository->setOpenStateRoutingFolders(false);
}

QCoro::Task<nlohmann::json> refreshInstrument(QString fileName, QString instrumentName,
                                              std::shared_ptr<LocalServerApi> localServer) {
    // Encoding keeps characters in the name from breaking the query: "Kick & Snare" becomes
    // "Kick%20%26%20Snare". The file name goes in unchanged, so encoding it here again would turn
    // its "%" into "%25".
    const QString path = u"/instrument_refresh?filename="_s + fileName + u"&instrument_name="_s +
                         QString::fromLatin1(QUrl::toPercentEncoding(instrumentName));
    logDebug(path);
    const HttpResponse response = co_await localServer->get(path);
    co_return response.data;
}

QCoro::Task<> sendScreenToPostHog(QString screenName, ProviderContainer &providers, PostHogClient &analytics,
                                  Clock &clock) {
    co_await clock.delay(std::chrono::seconds(5));
    // Read after the wait, so the event carries the DAW that is current then, not at the time of
    // the call. `providers`, `analytics` and `clock` are references and must outlive the 5 s; only
    // the screen name is held by value.
    const QString daw = dawDisplayName(providers.read(utilityStatesProvider)->currentDaw);
    startDetached(analytics.screen(screenName, {{"daw", daw.toStdString()}}));
}

} // namespace kavrin
