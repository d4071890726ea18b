/*
 * Turns dropped files that have no track yet into named, coloured and ordered tracks.
 * classifyInstrumentsNew() lets one pass run at a time and starts another if files arrived
 * meanwhile. A pass adds pending placeholders, lets several lanes ask the local server about them
 * side by side, then orders the list, runs the stereo-to-mono step and reports the result. The
 * lanes share one Pass object and take their next file from it. Long work yields between slices,
 * and since the stores or a track may go during a wait, the code checks for both before it goes
 * on.
 */
#include "features/import/internal/track_classification.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "base/utils/natural_compare.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/import_groups.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/services/backend_inserts.h"
#include "engines/services/naming_repetition.h"
#include "engines/services/posthog_client.h"
#include "engines/services/system_info.h"
#include "features/import/internal/audio_drop.h"
#include "features/import/internal/stereo_to_mono.h"
#include "models/import/instrument.h"
#include "models/local_server/instrument_answer.h"
#include "state/providers.h"
#include "ui/shell/error_presenter.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <unordered_map>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kPendingColor = 0xFF9E9E9E;
constexpr quint32 kOthersColor = 0xFF102E52;
constexpr quint32 kNoColor = 0xFF000000;

// The first entry of a list in lower case: ["Kick", "Snare"] gives "kick". A missing key, a value
// that is no list, an empty list or a first entry that is no string gives empty text.
QString lowerFirstText(const Json &answer, std::string_view key) {
    const Json *list = json::find(answer, key);
    if (!list || !list->is_array() || list->empty() || !list->front().is_string()) {
        return {};
    }
    return QString::fromStdString(list->front().get<std::string>()).toLower();
}

// A classified file's turn in the one-by-one order: the class and name it was sorted by.
struct Turn {
    // The class before a silent file moved to "others", so it can differ from the track's own
    // type.
    QString type;
    QString name;
    bool silent = false;
};

// The order the list had after one-by-one classification of the pass's placeholders, each turn
// sorting the whole list twice by class, then name (stable; the first sort before the names were
// styled again, the second after), a silent file moving to "others" after its turn. Each stable
// sort keeps the order two tracks had unless their keys differ, so a pair ends as its keys stood at
// the last sort where they differed; that is found per pair without running the sorts.
InstrumentNotifier::Tracks orderOfOneByOne(const InstrumentNotifier &instruments,
                                           const std::vector<std::shared_ptr<Instrument>> &placeholders,
                                           const std::vector<std::optional<Turn>> &turns,
                                           const std::vector<InstrumentClass> &classes) {
    // A class's place in this list is its sort group, and classes without types take no place.
    // With Drums and Bass the groups are Drums 0, Bass 1, Others 2, then 3 for "pending" and 4 for
    // a type found nowhere.
    QStringList classNames;
    for (const InstrumentClass &instrumentClass : classes) {
        if (!instrumentClass.types.empty()) {
            classNames << instrumentClass.getName();
        }
    }
    if (!classNames.contains(u"Others"_s)) {
        classNames << u"Others"_s;
    }
    const auto group = [&classNames](const QString &type) {
        for (qsizetype i = 0; i < classNames.size(); ++i) {
            if (type.compare(classNames[i], Qt::CaseInsensitive) == 0) {
                return int(i);
            }
        }
        return int(classNames.size()) + (type.compare(u"pending"_s, Qt::CaseInsensitive) == 0 ? 0 : 1);
    };
    const auto styled = [&instruments](const QString &text) { return formatTrackName(text, instruments.renamingStyle); };

    struct Key {
        int group;
        QString name;
    };
    struct History {
        int index;         // in the list as the pass left it
        int turn = 0;      // 1-based among the pass's classified files; 0 for the rest
        Key first;         // at the first sort
        Key waiting;       // at later sorts before its turn (all of them for a track of no turn)
        Key turnFirst;     // at the first sort of its turn
        Key turnSecond;    // at the second
        Key after;         // at every sort after its turn
    };
    // Turns are numbered over classified placeholders only, in placeholder order: with the first
    // and third classified and the second corrupted, the numbers are 1 and 2.
    std::unordered_map<const Instrument *, int> turnOf;
    int turnCount = 0;
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        if (turns[i]) {
            turnOf[placeholders[i].get()] = ++turnCount;
        }
    }
    // Two sorts a turn. With no turns this is 0, the comparison below never enters its loop, and
    // the list keeps its order.
    const int sorts = 2 * turnCount;
    std::vector<History> histories;
    histories.reserve(instruments.tracks.size());
    std::unordered_map<const Instrument *, std::size_t> position;
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        position[placeholders[i].get()] = i;
    }
    for (std::size_t i = 0; i < instruments.tracks.size(); ++i) {
        const Instrument &track = *instruments.tracks[i];
        History history{.index = int(i)};
        const auto turn = turnOf.find(&track);
        if (turn == turnOf.end()) {
            // A track of no turn is sorted by its name as it stands once, and by its styled
            // nameText from the second sort on.
            history.first = {group(track.type), track.name};
            history.waiting = {group(track.type), styled(track.nameText)};
        } else {
            const Turn &classified = *turns[position.at(&track)];
            history.turn = turn->second;
            // The track itself already holds its final type and name, so the keys from before its
            // turn are rebuilt from "pending" and oldName, and the later ones from the stored
            // turn.
            history.first = {group(u"pending"_s), track.oldName};
            history.waiting = {group(u"pending"_s), styled(track.oldName)};
            history.turnFirst = {group(classified.type), classified.name};
            history.turnSecond = {group(classified.type), styled(classified.name)};
            history.after = {group(classified.silent ? u"others"_s : classified.type), styled(classified.name)};
        }
        histories.push_back(std::move(history));
    }
    // The key at sort `at` (1-based) and the first sort from which it held.
    const auto keyAt = [](const History &history, int at) -> std::pair<const Key &, int> {
        // A track of turn 2 has turnFirst 3: sort 1 uses first, sort 2 waiting, sort 3 turnFirst,
        // sort 4 turnSecond, and from sort 5 on it is after. For turn 1 the turn's own keys
        // already cover sorts 1 and 2, so first and waiting go unused.
        const int turnFirst = 2 * history.turn - 1;
        if (history.turn > 0 && at > turnFirst + 1) {
            return {history.after, turnFirst + 2};
        }
        if (history.turn > 0 && at == turnFirst + 1) {
            return {history.turnSecond, at};
        }
        if (history.turn > 0 && at == turnFirst) {
            return {history.turnFirst, at};
        }
        return at == 1 ? std::pair<const Key &, int>{history.first, 1} : std::pair<const Key &, int>{history.waiting, 2};
    };
    // The pointers stay valid because histories gets no more entries from here on.
    std::vector<const History *> order;
    for (const History &history : histories) {
        order.push_back(&history);
    }
    // Walks back from the last sort to the first; the latest sort at which the two keys differ
    // decides the pair.
    std::sort(order.begin(), order.end(), [&](const History *a, const History *b) {
        for (int at = sorts; at >= 1;) {
            const auto [keyA, fromA] = keyAt(*a, at);
            const auto [keyB, fromB] = keyAt(*b, at);
            if (keyA.group != keyB.group) {
                return keyA.group < keyB.group;
            }
            if (const int names = compareNatural(keyA.name, keyB.name); names != 0) {
                return names < 0;
            }
            // Skips the sorts at which neither key changed. With 10 sorts, a track of turn 2
            // against one of no turn compares at 10, where the keys have held since 5 and 2, so
            // the next comparison is at 4.
            at = std::max(fromA, fromB) - 1;
        }
        // Keys equal at every sort leave the pair in its starting order. It also makes up for
        // std::sort not being stable, as no two entries share an index.
        return a->index < b->index;
    });
    InstrumentNotifier::Tracks tracks;
    for (const History *history : order) {
        tracks.push_back(instruments.tracks[std::size_t(history->index)]);
    }
    return tracks;
}

} // namespace

// Lower-case words of a name: "Lead__Vox-01" gives lead, vox and 01. Runs of separators count as
// one, and a name made of separators alone gives an empty list.
QStringList nameTokens(const QString &name) {
    static const QRegularExpression separators(u"[_\\-\\s.]+"_s);
    return name.toLower().split(separators, Qt::SkipEmptyParts);
}

// Finds a custom type whose words all occur in the file name, in whatever order: type "Lead Synth"
// matches "synth_02_lead.wav". The first match in class order wins, even if a later type has more
// words in common.
std::optional<CustomTypeMatch> customTypeTokensMatch(const std::vector<InstrumentClass> &classes,
                                                     const QString &fileDisplayName) {
    QString base = fileDisplayName;
    // ".aiff" has to come before ".aif": taking ".aif" out of "pad.aiff" first would leave "padf".
    for (const auto &extension : {u".wav"_s, u".mp3"_s, u".aiff"_s, u".aif"_s}) {
        base.remove(extension, Qt::CaseSensitive);
    }
    const QStringList fileTokenList = nameTokens(base);
    const QSet<QString> fileTokens(fileTokenList.begin(), fileTokenList.end());
    for (const InstrumentClass &instrumentClass : classes) {
        for (const InstrumentType &type : instrumentClass.types) {
            if (!type.isCustom) {
                continue;
            }
            const QStringList typeTokens = nameTokens(type.name);
            const bool all = std::all_of(typeTokens.begin(), typeTokens.end(),
                                         [&](const QString &token) { return fileTokens.contains(token); });
            // all_of() is true for an empty list, so without the first check a type named "-"
            // would match every file.
            if (!typeTokens.isEmpty() && all) {
                return CustomTypeMatch{instrumentClass.getName(), type};
            }
        }
    }
    return std::nullopt;
}

// Maps the server's words to one of the user's classes. The result starts as "others" with the
// answer's name and stays so if no type id matches.
CustomType getCustomType(const std::vector<InstrumentClass> &classes, const Json &answer) {
    const Json *name = json::find(answer, "name");
    CustomType result{name ? json::textForm(name) : QString(), u"others"_s};
    const QString instrument = lowerFirstText(answer, "instrument");
    const QString instrumentType = lowerFirstText(answer, "instrument_type");
    // Looks for a type whose id equals the word. For "kick" and a type with id "kick" in class
    // Drums, the type becomes "drums" and the id in the name is swapped for the type's display
    // name. The first class that has the id wins; with no match the result is left alone.
    const auto updateResponse = [&](const QString &word) {
        for (const InstrumentClass &instrumentClass : classes) {
            const auto type = std::find_if(instrumentClass.types.begin(), instrumentClass.types.end(),
                                           [&](const InstrumentType &candidate) { return candidate.id.toLower() == word; });
            if (type != instrumentClass.types.end()) {
                result.name = swapInstrumentTypeToken(result.name, type->id, type->name);
                result.type = instrumentClass.getName().toLower();
                return;
            }
        }
    };
    updateResponse(instrument);
    // The second word is a fallback: it is tried only when the first left the track in "others",
    // and not when both are the same.
    if (result.type == u"others"_s && instrumentType != instrument) {
        updateResponse(instrumentType);
    }
    return result;
}

// What a track's classification decided, before naming and colour.
struct TrackClassification::Classified {
    QString instrumentType;
    QString className;
    QString nameSource;
    // Used for the log alone; instrumentType is what reaches the track.
    QString word;
    AudioInfo info = {};
};

// One pass's files and what became of each, shared by its lanes.
struct TrackClassification::Pass {
    QString repetition;
    std::vector<std::shared_ptr<Instrument>> placeholders;
    // Index of the first placeholder no lane has taken yet. It is a plain counter without a lock,
    // so the lanes have to run on one thread.
    std::size_t next = 0;
    // This and turns run parallel to placeholders. An entry that is neither corrupted nor has a
    // turn belongs to a track that was removed or whose work failed.
    std::vector<bool> corrupted;
    std::vector<std::optional<Turn>> turns;
    // The first error of any lane; once set, no lane takes another file.
    std::exception_ptr failure;
    std::size_t clientsStarting = 0;
};

// Objects have to be owned by a shared_ptr, because classifyInstrumentsNew() calls
// shared_from_this().
std::shared_ptr<TrackClassification> TrackClassification::create(ImportNeeds needs) {
    return std::shared_ptr<TrackClassification>(new TrackClassification(needs));
}

TrackClassification::TrackClassification(ImportNeeds needs) : needs_(needs), contextAlive_(needs.providers.lifetime()) {}

// Called after a wait and before the stores are read again. It throws CancelledError, which the
// handlers for failed requests pass on instead of treating it as a bad file.
void TrackClassification::throwIfContextGone() const {
    if (contextAlive_.expired()) {
        throw CancelledError("The classification's stores have gone");
    }
}

TrackClassification::~TrackClassification() = default;

QCoro::Task<> TrackClassification::loadAll() {
    if (addHotKeys) {
        // Calls a copy, since the callback may lead to close(), which clears the member while it
        // is still running. redraw() does the same.
        const auto callback = addHotKeys;
        callback();
    }
    co_await classifyInstrumentsNew();
}

void TrackClassification::redraw() const {
    if (rebuild) {
        const auto callback = rebuild;
        callback();
    }
}

// Compares by path. The stereo-to-mono step changes the path in the file list and in the track
// together, so a converted file doesn't come up here as a new one.
std::vector<InstrumentFile> TrackClassification::filesWithoutTrack() const {
    const auto files = needs_.providers.read(fileProvider);
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    QSet<QString> tracked;
    for (const auto &track : instruments->tracks) {
        tracked.insert(fileDisplayPath(track->file));
    }
    std::vector<InstrumentFile> found;
    for (const InstrumentFile &file : files->files) {
        if (!tracked.contains(fileDisplayPath(file))) {
            found.push_back(file);
        }
    }
    return found;
}

// Made at first use and kept for later passes, so the files the user declined stay remembered
// between them.
StereoToMono &TrackClassification::stereoToMono() {
    if (!stereoToMono_) {
        const auto services = needs_.providers.read(dawServicesProvider);
        stereoToMono_ = std::make_unique<StereoToMono>(
            StereoToMono::Stores{needs_.providers.read(instrumentNotifierProvider),
                                 needs_.providers.read(fileProvider),
                                 needs_.providers.read(importStateFlowProvider)},
            services->processes, converterPath(services->executablePath));
    }
    return *stereoToMono_;
}

QCoro::Task<> TrackClassification::classifyInstrumentsNew() {
    // Keeps this object alive through the waits, even if its owner lets go of it during the pass.
    const auto self = shared_from_this();
    // A call during a running pass returns at once; its files are picked up by the check at the
    // end of that pass.
    if (isProcessing_ || closed_) {
        co_return;
    }
    const std::vector<InstrumentFile> newFiles = filesWithoutTrack();
    if (newFiles.empty()) {
        co_return;
    }
    isProcessing_ = true;
    // Both stores are fetched before the pass and held, because the clean-up after it must work
    // even when the provider context has gone by then.
    const auto flow = needs_.providers.read(importStateFlowProvider);
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    std::exception_ptr failure;
    try {
        co_await runPass(newFiles);
    } catch (...) {
        // Kept rather than handled here, so that the flags below are reset on success and failure
        // alike.
        failure = std::current_exception();
    }
    // Has to be cleared before the call at the end, which would otherwise return at its first
    // check.
    isProcessing_ = false;
    flow->setClassifying(false);
    if (failure) {
        // Nothing of the pass may look unfinished: its placeholders become plain tracks and the
        // import is no longer held back by the conversion flag.
        for (const auto &track : instruments->tracks) {
            // Tracks classified before the failure no longer have this type and keep their class,
            // name and colour.
            if (track->type == u"pending"_s) {
                track->type = u"others"_s;
                track->color = kOthersColor;
                track->processed = true;
                track->name = formatTrackName(stripFileExtension(track->oldName), instruments->renamingStyle);
                track->nameText = track->name;
                instruments->updateInstrument(track);
            }
        }
        flow->setConvertingToMono(false);
        redraw();
        std::rethrow_exception(failure);
    }
    // Files dropped while the pass ran have no track yet and get a pass of their own. After a
    // failed pass this isn't reached.
    if (!closed_ && !filesWithoutTrack().empty()) {
        co_await classifyInstrumentsNew();
    }
}

// Doesn't stop a running pass: that one goes on without redrawing, no further pass follows it, and
// later calls return at once.
void TrackClassification::close() {
    closed_ = true;
    rebuild = nullptr;
    addHotKeys = nullptr;
}

QCoro::Task<> TrackClassification::runPass(std::vector<InstrumentFile> newFiles) {
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    const auto classes = needs_.providers.read(instrumentProvider);
    const auto flow = needs_.providers.read(importStateFlowProvider);
    // Files cleared between the pass's slices get no track.
    const auto listedNow = [this] {
        QSet<QString> listed;
        for (const InstrumentFile &file : needs_.providers.read(fileProvider)->files) {
            listed.insert(fileDisplayPath(file));
        }
        return listed;
    };
    QSet<QString> listed = listedNow();

    QStringList names;
    for (const InstrumentFile &file : newFiles) {
        names << fileDisplayName(file);
    }
    // Worked out once over all names of the pass and sent along with each request to classify a
    // file.
    const QString repetition = haveNamingRepetition(names);
    flow->setClassifying(true);

    // The pass goes on in slices of a few milliseconds, so the window keeps its frames.
    std::vector<std::shared_ptr<Instrument>> placeholders;
    for (const InstrumentFile &file : newFiles) {
        if (turnAge() >= kSlice) {
            co_await nextTurn();
            throwIfContextGone();
            listed = listedNow();
        }
        if (!listed.contains(fileDisplayPath(file))) {
            continue;
        }
        const QString name = fileDisplayName(file);
        // name and oldName both start as the file's display name. name is restyled later, while
        // oldName keeps the original text for sorting and for naming by file.
        auto track = Instrument::create(
            {.color = kPendingColor, .file = file, .info = Json::object(), .name = name, .oldName = name,
             .type = u"pending"_s});
        placeholders.push_back(track);
        instruments->addInstrument(track);
    }
    if (placeholders.empty()) {
        // The classifying flag is still set here; classifyInstrumentsNew() clears it after every
        // pass.
        co_return;
    }
    redraw();

    const auto pass = std::make_shared<Pass>();
    pass->repetition = repetition;
    pass->placeholders = placeholders;
    pass->corrupted.assign(placeholders.size(), false);
    pass->turns.resize(placeholders.size());
    std::vector<QCoro::Task<>> lanes;
    // As many lanes as parallelRequests allows, but no more than there are files. A QCoro task
    // starts when it is called, so the lanes already overlap and the loop below only waits for
    // them to end.
    for (std::size_t lane = 0; lane < std::size_t(parallelRequests) && lane < placeholders.size(); ++lane) {
        lanes.push_back(classifyLane(pass));
    }
    for (auto &lane : lanes) {
        co_await std::move(lane);
    }
    // Lanes store their error instead of throwing it, so all of them have ended before the pass
    // fails and none works on behind it.
    if (pass->failure) {
        std::rethrow_exception(pass->failure);
    }
    std::vector<LeftOutFile> corrupted;
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        if (pass->corrupted[i]) {
            corrupted.push_back({fileDisplayName(placeholders[i]->file), u"corrupted"_s});
        }
    }
    // One message names all corrupted files of the pass.
    if (const auto presenter = needs_.errorPresenter; presenter && !corrupted.empty()) {
        presenter->present(leftOutText(corrupted));
    }

    // The settling below is one piece: it starts a turn of its own.
    if (turnAge() > std::chrono::milliseconds(0)) {
        co_await nextTurn();
        throwIfContextGone();
    }
    flow->setClassifying(false);
    // Settled once: every track moves now, straight to its place.
    instruments->tracks = orderOfOneByOne(*instruments, placeholders, pass->turns, classes->instruments);
    instruments->setCasingStyle();
    // All types in one list, class after class, to sort the tracks by type after they were ordered
    // by class and name.
    std::vector<InstrumentType> allTypes;
    for (const InstrumentClass &instrumentClass : classes->instruments) {
        allTypes.insert(allTypes.end(), instrumentClass.types.begin(), instrumentClass.types.end());
    }
    instruments->sortInstrumentByInstrumentTypes(allTypes);
    redraw();

    // Through the list's current callback, not a copy of it: the list may go while kv runs, and
    // it lets go of its callback as it goes.
    co_await stereoToMono().zelta2Mono([this] { redraw(); });
    logDebug(u"*** All instruments have been processed ***"_s);
    co_await reportPass();
    redraw();
}

QCoro::Task<> TrackClassification::classifyLane(std::shared_ptr<Pass> pass) {
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    // One client per lane: a client per request would cost a connection (and a thread) per file.
    std::shared_ptr<LocalServerApi> localServer;
    const auto makeClient = [this](HttpBounds bounds) {
        return needs_.providers.read(dawServicesProvider)->makeLocalServer(bounds);
    };
    // Tracks are held by identity: a corrupted file's removal, or the user's, shifts the rest.
    while (!pass->failure && pass->next < pass->placeholders.size()) {
        // Answers that arrive together take turns, so the window keeps its frames; each lane goes
        // on with one file a turn at least.
        if (turnAge() >= kSlice) {
            co_await nextTurn();
            if (contextAlive_.expired() && !pass->failure) {
                pass->failure = std::make_exception_ptr(CancelledError("The classification's stores have gone"));
            }
            // Checked again because other lanes may have taken the remaining files during the
            // wait, and next would then point past the end.
            if (pass->failure || pass->next >= pass->placeholders.size()) {
                break;
            }
        }
        // Taking the index and moving it on happen without a wait between them, so no two lanes
        // get the same file.
        const std::size_t index = pass->next++;
        const auto track = pass->placeholders[index];
        if (!isListedTrack(*instruments, *track)) {
            // The user removed this track before its turn. Its entry in turns stays empty, so it
            // takes no part in the numbering of turns.
            continue;
        }
        try {
            if (!localServer) {
                if (clients_.idle() > 0) {
                    localServer = clients_.take(makeClient);
                } else {
                    // A new client starts its network thread: the pass's new clients start one a
                    // turn, each lane with its own.
                    for (std::size_t turn = pass->clientsStarting++; turn > 0; --turn) {
                        // The first lane to get here waits no turn, the second one turn, the third
                        // two, which spreads the starts out.
                        co_await nextTurn();
                    }
                    throwIfContextGone();
                    if (pass->failure) {
                        break;
                    }
                    localServer = clients_.makeNew(makeClient);
                }
            }
            const auto classified = co_await classify(track, pass->repetition, localServer);
            if (turnAge() >= kSlice) {
                co_await nextTurn();
                throwIfContextGone();
            }
            if (!classified) {
                pass->corrupted[index] = true;
            } else if (isListedTrack(*instruments, *track)) {
                const QString type = applyClassification(track, *classified);
                pass->turns[index] = Turn{type, track->name, isSilentFile(*track)};
            }
        } catch (...) {
            // The other lanes end after their current file; the pass then fails with this.
            if (!pass->failure) {
                pass->failure = std::current_exception();
            }
        }
    }
    // Reached after failures too, since the loop catches them all. The lane's client goes back for
    // a later lane to take.
    clients_.giveBack(std::move(localServer));
}

QCoro::Task<std::optional<TrackClassification::Classified>> TrackClassification::classify(
    std::shared_ptr<Instrument> track, QString repetition, std::shared_ptr<LocalServerApi> localServer) {
    const auto classes = needs_.providers.read(instrumentProvider);
    std::optional<Classified> classified;
    // A custom type found in the file name comes first: the server is then asked only to refresh
    // the track, not to classify it.
    if (auto match = customTypeTokensMatch(classes->instruments, fileDisplayName(track->file))) {
        classified = co_await classifyCustom(track, std::move(*match), localServer);
    } else {
        classified = co_await classifyWithLocalServer(track, repetition, localServer);
    }
    if (classified) {
        logDebugLines({u"instrument "_s + classified->word, u"group_name "_s + classified->className,
                       u"instrument_name "_s + classified->nameSource, u"instrument_type "_s + classified->instrumentType});
    }
    co_return classified;
}

QCoro::Task<TrackClassification::Classified> TrackClassification::classifyCustom(
    std::shared_ptr<Instrument> track, CustomTypeMatch match, std::shared_ptr<LocalServerApi> localServer) {
    const QString fileName = fileDisplayName(track->file);
    // Class and type are settled by the match; the request below only fills in the name and the
    // audio info.
    Classified classified{match.type.id, match.className, {}, match.type.id};
    try {
        const InstrumentAnswer answer = InstrumentAnswer::fromJson(co_await refreshInstrument(
            QString::fromLatin1(QUrl::toPercentEncoding(fileDisplayPath(track->file))), match.type.name, localServer));
        classified.nameSource = answer.requiredName();
        classified.info = answer.info;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // A failed refresh makes an "others" track, as a failed classification does.
        logDebug(u"Localserver refresh failed for "_s + fileName + u": "_s + errorText(error), LogLevel::error);
        // Replaces the whole result, so the matched custom type is given up as well.
        classified = Classified{u"others"_s, u"others"_s, stripFileExtension(fileName), u"others"_s};
    }
    co_return classified;
}

// Asks the server up to classifyAttempts times. If every attempt fails, the starting values stand
// and the file becomes an "others" track instead of failing the pass. An empty result means the
// file was corrupted and has been removed.
QCoro::Task<std::optional<TrackClassification::Classified>> TrackClassification::classifyWithLocalServer(
    std::shared_ptr<Instrument> track, QString repetition, std::shared_ptr<LocalServerApi> localServer) {
    const auto services = needs_.providers.read(dawServicesProvider);
    const auto classes = needs_.providers.read(instrumentProvider);
    const QString fileName = fileDisplayName(track->file);
    QString word = u"others"_s;
    QString suggestedName = fileName;
    AudioInfo info;

    std::optional<QString> failure;
    for (int attempt = 1; attempt <= classifyAttempts; ++attempt) {
        if (attempt > 1) {
            // Waits only between attempts; the first request goes out at once.
            co_await services->clock.delay(retryWait);
        }
        try {
            const InstrumentAnswer answer = co_await localServer->instrument(fileDisplayPath(track->file), repetition);
            if (answer.corrupted) {
                logDebug(u"Corrupted file removed: "_s + fileName);
                needs_.providers.read(instrumentNotifierProvider)->removeInstrument(fileDisplayPath(track->file));
                // The file has to go along with its track: left in the list, it would count as a
                // file without a track and be classified again by the next pass.
                needs_.providers.read(fileProvider)->removeFile(track->file);
                redraw();
                co_return std::nullopt;
            }
            // Kept even from an answer that fails below.
            info = answer.info;
            // Has to stand before name and instrument are dereferenced below. If it throws, the
            // answer counts as a failed attempt and is asked for again.
            answer.requireClassification();
            suggestedName = *answer.name;
            word = answer.instrument->toLower();
            // Drops the error of an earlier attempt, so a file that succeeds on its second try
            // isn't logged as failed.
            failure.reset();
            break;
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    if (failure) {
        logDebug(u"Localserver classify failed for "_s + fileName + u" after "_s + QString::number(classifyAttempts) +
                     u" attempts: "_s + *failure,
                 LogLevel::error);
    }

    // Puts the answer in the shape getCustomType() reads. Word "kick" becomes ["kick"] under both
    // keys, so its fallback to the second word is never needed here.
    Json answer = Json::object();
    answer["instrument_type"] = Json::array({word});
    answer["instrument"] = Json::array({word});
    answer["name"] = suggestedName;
    answer["is_multi"] = false;
    const CustomType custom = getCustomType(classes->instruments, answer);
    // An "others" track is named after its file, without the extension, as every other track is.
    const QString nameSource = custom.type == u"others"_s ? stripFileExtension(fileName) : custom.name.trimmed();
    // The server's word is kept as the instrument type even when no class knows it and the track
    // goes to "others".
    co_return Classified{word, custom.type, nameSource, word, info};
}

// Writes the result into the track and returns the class it was given before the check for
// silence, which the pass needs to work out the final order.
QString TrackClassification::applyClassification(const std::shared_ptr<Instrument> &track,
                                                 const Classified &classified) {
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    const auto classes = needs_.providers.read(instrumentProvider);
    const auto utility = needs_.providers.read(utilityStatesProvider);
    track->info = classified.info;
    track->instrumentType = classified.instrumentType;

    QString nameSource = classified.nameSource;
    // Under this setting the name comes from the file, whatever the server or the custom type
    // suggested.
    if (instruments->trackRenameSettings == u"2"_s) {
        nameSource = stripFileExtension(track->oldName);
    }
    const QString className = classified.className.toLower();
    quint32 color = kOthersColor;
    if (className != u"others"_s) {
        for (const InstrumentClass &instrumentClass : classes->instruments) {
            if (instrumentClass.getName().compare(className, Qt::CaseInsensitive) == 0) {
                // A class that isn't found leaves the colour of "others"; if two classes share a
                // name, the later one's colour stands.
                color = instrumentClass.color;
            }
        }
    }
    // The colour setting counts only outside Logic: "Default" gives every track the colour of
    // "others", "None" gives black, and other values keep the class colour.
    if (utility->daw != RunningDaw::logic) {
        if (instruments->colorCodeSettings == u"Default"_s) {
            color = kOthersColor;
        } else if (instruments->colorCodeSettings == u"None"_s) {
            color = kNoColor;
        }
    }

    track->name = formatTrackName(nameSource, instruments->renamingStyle);
    track->type = className;
    track->color = color;
    track->processed = true;
    track->nameText = track->name;
    // A silent file keeps the name it was just given; only its class and colour change.
    if (isSilentFile(*track)) {
        track->type = u"others"_s;
        track->color = kOthersColor;
    }
    instruments->updateInstrument(track);
    redraw();
    return className;
}

// Sends the pass's tracks to analytics and to the backend. A failed serial lookup or event is
// logged and doesn't fail the pass; cancellation and a gone context do end it.
QCoro::Task<> TrackClassification::reportPass() {
    const auto instruments = needs_.providers.read(instrumentNotifierProvider);
    const auto routes = needs_.providers.read(routeOutputProvider);
    const auto utility = needs_.providers.read(utilityStatesProvider);

    QString serial;
    try {
        serial = co_await needs_.systemInfo.getMacSerial();
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // The event goes out all the same, with an empty serial.
        logDebug(u"Serial number unreadable: "_s + errorText(error), LogLevel::error);
    }
    // The serial's process may end after the list and its services have gone.
    throwIfContextGone();

    // The pass's last answer and the list's settling have had their turn; the rows are made a
    // slice at a time, from a copy of the list, which may change meanwhile.
    const std::vector<std::shared_ptr<Instrument>> reported = instruments->tracks;
    std::vector<nlohmann::ordered_json> rows;
    nlohmann::ordered_json tracks = nlohmann::ordered_json::array();
    for (const auto &track : reported) {
        if (turnAge() >= kSlice) {
            co_await nextTurn();
            throwIfContextGone();
        }
        // Each row is needed twice: in the event's array, and in the vector that is later moved to
        // the backend.
        rows.push_back(track->toSupa());
        tracks.push_back(rows.back());
    }
    nlohmann::ordered_json properties = nlohmann::ordered_json::object();
    properties["serial"] = serial.toStdString();
    properties["tracks"] = std::move(tracks);
    properties["stereo2mono"] = instruments->isStereoMonoActive;
    properties["strip_silence"] = instruments->isStripSilenceActive;
    properties["routing"] = routes->isRoutingActive;
    properties["move_tracks"] = routes->moveTracksToFolder;
    properties["daw"] = runningDawCode(utility->daw).toStdString();
    try {
        co_await needs_.analytics.capture(u"import_drag"_s, std::move(properties));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Posthog event failed: "_s + errorText(error), LogLevel::error);
    }
    logDebug(u"Posthog event sent------"_s);

    if (needs_.backend) {
        // Not awaited, so the pass ends without waiting for the backend to answer. The rows are
        // moved because this is their last use.
        startDetached(sendInstrumentsToSupa(*needs_.backend, std::move(rows)));
    } else {
        logDebug(u"No backend: the classified tracks were not recorded"_s, LogLevel::error);
    }
}

} // namespace kavrin
