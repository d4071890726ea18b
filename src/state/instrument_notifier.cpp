/*
 * Holds the imported tracks and import settings and reports changes to listeners. Tracks are
 * shared pointers, so renaming, numbering and recolouring alter objects that other holders see
 * too, while sorting replaces the list. Each track carries its name twice: setCasingStyle rebuilds
 * name from nameText, so code that assigns a lasting name has to write both, or the next restyling
 * undoes it. Both sorts order by name first and then regroup, with Regrouping keeping that order
 * inside each group.
 */
#include "state/instrument_notifier.h"

#include "base/utils/freed_memory.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "base/utils/natural_compare.h"
#include "models/import/extended_file.h"
#include "state/store_setters.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <unordered_set>

namespace kavrin {

namespace {

// getStereoMonoSettings recognises an option by its exact title, so a list that holds another
// wording of one of these counts as having that option off.
const char *const kMonoContentTitle = "Stereo file, mono content";
const char *const kLeftTitle = "Stereo file, hard-panned L";
const char *const kRightTitle = "Stereo file, hard-panned R";

Json stereoMonoOption(const char *title, const char *conversionLabel) {
    Json noConversion = Json::object();
    noConversion["value"] = "1";
    noConversion["label"] = "No Conversion";
    Json conversion = Json::object();
    conversion["value"] = "2";
    conversion["label"] = conversionLabel;
    Json entry = Json::object();
    entry["title"] = title;
    entry["value"] = "2";
    entry["options"] = Json::array({noConversion, conversion});
    return entry;
}

void sortByName(InstrumentNotifier::Tracks &tracks) {
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const auto &a, const auto &b) { return compareNatural(a->name, b->name) < 0; });
}

bool sameIgnoringCase(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Builds a new order group by group; every track lands in exactly one group, so a name listed
// twice doesn't put a track in twice and a track of no group isn't lost.
class Regrouping {
public:
    // Keeps a reference, so the source list has to outlive this object and stay unchanged until
    // finishWithTheRest has returned.
    explicit Regrouping(const InstrumentNotifier::Tracks &source) : source_(source) {}

    // Tracks are appended in source order, and one that an earlier call placed is skipped before
    // matches is asked. The first matching call therefore decides the group: with groups 'drums',
    // 'bass', 'drums' the third call finds nothing left.
    template <typename Matches>
    void takeWhere(Matches matches) {
        for (const auto &track : source_) {
            if (!placed_.contains(track.get()) && matches(*track)) {
                placed_.insert(track.get());
                result_.push_back(track);
            }
        }
    }
    InstrumentNotifier::Tracks finishWithTheRest() {
        takeWhere([](const Instrument &) { return true; });
        return std::move(result_);
    }

private:
    const InstrumentNotifier::Tracks &source_;
    std::unordered_set<const Instrument *> placed_;
    InstrumentNotifier::Tracks result_;
};

void setName(Instrument &track, const QString &name) {
    track.name = name;
    track.nameText = name;
}

} // namespace

Json InstrumentNotifier::defaultStereoMono() {
    return Json::array({
        stereoMonoOption(kMonoContentTitle, "Convert to Mono"),
        stereoMonoOption(kLeftTitle, "Convert to Mono, Left Channel"),
        stereoMonoOption(kRightTitle, "Convert to Mono, Right Channel"),
    });
}

Json InstrumentNotifier::renameChange(const Instrument &track, const QString &oldName, const QString &newName) {
    Json change = Json::object();
    change["id"] = track.key;
    change["type"] = "rename";
    change["old_name"] = oldName;
    change["new_name"] = newName;
    return change;
}

// Has to run before the track is moved, since the current type, colour and instrument type are
// recorded as the old ones.
Json InstrumentNotifier::moveChange(const Instrument &track) {
    Json change = Json::object();
    change["type"] = "move";
    change["id"] = track.key;
    change["old_type"] = track.type;
    change["color"] = track.color;
    // Not in the original record: without it an undone move keeps the new class's instrument type,
    // and with it the new class's label, route and import group.
    change["old_instrument_type"] = track.instrumentType ? Json(*track.instrumentType) : Json(nullptr);
    return change;
}

void InstrumentNotifier::addInstrument(const std::shared_ptr<Instrument> &track) {
    tracks.push_back(track);
    logDebug(QStringLiteral("Added instrument: ") + track->name, LogLevel::debug);
    notifyListeners();
}

void InstrumentNotifier::removeInstrument(const QString &path) {
    std::erase_if(tracks, [&](const auto &track) { return fileDisplayPath(track->file) == path; });
    notifyListeners();
}

void InstrumentNotifier::removeSelectedInstruments() {
    std::erase_if(tracks, [](const auto &track) { return track->isSelected(); });
    notifyListeners();
}

void InstrumentNotifier::clearInstruments() {
    setInstruments({});
    // What the tracks held leaves its pages free in the heap, which keeps them otherwise.
    giveBackFreedMemoryLater();
}

// Swaps the pointer at the same index, so the order of the list holds, and whoever kept a pointer
// to the replaced object goes on seeing that one.
void InstrumentNotifier::updateInstrument(const std::shared_ptr<Instrument> &track) {
    const auto same =
        std::find_if(tracks.begin(), tracks.end(), [&](const auto &entry) { return entry->key == track->key; });
    if (same == tracks.end()) {
        return;
    }
    *same = track;
    changedTrack_ = track->key;
    // Reset even when a listener throws: a later notification must not look like this one.
    const auto told = qScopeGuard([this] { changedTrack_.reset(); });
    notifyListeners();
}

void InstrumentNotifier::checkDuplicates(bool isRenaming) {
    for (const auto &track : tracks) {
        // Counted now, so earlier tracks already carry their numbers: 'Kick' x3 gives
        // 'Kick 3', 'Kick 2', 'Kick'.
        const auto count =
            std::count_if(tracks.begin(), tracks.end(), [&](const auto &other) { return other->name == track->name; });
        if (count > 1) {
            track->name += u' ' + QString::number(count);
        }
        track->nameText = track->name;
        // Runs after the numbering and overwrites it: an unclassified track gets its file's
        // display name without '.wav', and later tracks are counted against that name. Type
        // 'others' is treated this way only when isRenaming is false, an empty type in both cases.
        if (track->type.isEmpty() || (!isRenaming && track->type == u"others")) {
            setName(*track, fileDisplayName(track->file).remove(QStringLiteral(".wav")));
        }
    }
    notifyListeners();
}

void InstrumentNotifier::sortInstrumentsByListOfStrings(QStringList &classNames) {
    if (classNames.isEmpty() || tracks.empty()) {
        return;
    }
    // This test is case-sensitive while the grouping isn't, so a list holding 'others' gains
    // 'Others' as well; the second pass then finds those tracks already placed.
    if (!classNames.contains(QStringLiteral("Others"))) {
        classNames.append(QStringLiteral("Others"));
    }
    sortByName(tracks);
    Regrouping regrouping(tracks);
    for (const QString &className : std::as_const(classNames)) {
        regrouping.takeWhere([&](const Instrument &track) { return sameIgnoringCase(track.type, className); });
    }
    // Finds nothing when the caller's list named 'pending' itself; those tracks then stay at the
    // place it gave them.
    regrouping.takeWhere(
        [](const Instrument &track) { return sameIgnoringCase(track.type, QStringLiteral("pending")); });
    tracks = regrouping.finishWithTheRest();
    setCasingStyle();
    notifyListeners();
}

void InstrumentNotifier::sortInstrumentByInstrumentTypes(const std::vector<InstrumentType> &types) {
    if (types.empty() || tracks.empty()) {
        return;
    }
    Tracks byName = tracks;
    sortByName(byName);
    Regrouping regrouping(byName);
    for (const InstrumentType &type : types) {
        regrouping.takeWhere([&](const Instrument &track) {
            return track.instrumentType && sameIgnoringCase(*track.instrumentType, type.id);
        });
    }
    tracks = regrouping.finishWithTheRest();

    // Counted per name as it stood before numbering, so an existing 'Kick 2' counts on its own.
    QHash<QString, int> seen;
    // Numbers follow the new order: two tracks named 'Snare' become 'Snare' and 'Snare 2', whereas
    // checkDuplicates puts the number on the earlier one.
    for (const auto &track : tracks) {
        const int count = ++seen[track->name];
        if (count > 1) {
            setName(*track, track->name + u' ' + QString::number(count));
        }
    }
    notifyListeners();
}

void InstrumentNotifier::setCasingStyle() {
    for (const auto &track : tracks) {
        // Starting from nameText keeps a second style from being applied on top of the first one's
        // result.
        track->name = formatTrackName(track->nameText, renamingStyle);
    }
    notifyListeners();
}

void InstrumentNotifier::changeRenamingStyleToInstruments() {
    for (const auto &track : tracks) {
        setName(*track, formatTrackName(track->name, renamingStyle));
    }
    notifyListeners();
}

void InstrumentNotifier::reColorInstruments(const std::vector<InstrumentClass> &classes) {
    const auto classOf = [&](const QString &type) -> const InstrumentClass * {
        // The type is the class's display name in lower case; a track classified before its class
        // was renamed still carries the old name, which the id may match.
        for (const auto byName : {true, false}) {
            for (const InstrumentClass &instrumentClass : classes) {
                if (sameIgnoringCase(type, byName ? instrumentClass.getName() : instrumentClass.id)) {
                    return &instrumentClass;
                }
            }
        }
        return nullptr;
    };
    for (const auto &track : tracks) {
        if (track->type.isEmpty()) {
            continue;
        }
        if (const InstrumentClass *instrumentClass = classOf(track->type)) {
            track->color = instrumentClass->color;
        }
    }
    notifyListeners();
}

QString InstrumentNotifier::getInstrumentClass(const std::vector<InstrumentClass> &classes, const Instrument &track) {
    if (track.instrumentType) {
        const QString &wanted = *track.instrumentType;
        for (const InstrumentClass &instrumentClass : classes) {
            for (const InstrumentType &type : instrumentClass.types) {
                // The wanted value may be a class id, a type name or a type id. The first hit in
                // the given order ends the search, so the earlier class wins when two hold the
                // same type.
                if (sameIgnoringCase(wanted, instrumentClass.id) || sameIgnoringCase(wanted, type.name) ||
                    sameIgnoringCase(wanted, type.id)) {
                    return instrumentClass.getName();
                }
            }
        }
    }
    return QStringLiteral("Others");
}

QString InstrumentNotifier::getStereoMonoSettings() const {
    bool monoContent = false;
    bool left = false;
    bool right = false;
    if (stereoMono.is_array()) {
        for (const Json &entry : stereoMono) {
            const Json *value = entry.is_object() ? json::find(entry, "value") : nullptr;
            const Json *title = entry.is_object() ? json::find(entry, "title") : nullptr;
            // Any value but the string "1" turns the option on; an entry without a value, or
            // without a text title, is passed over instead of failing.
            const bool on = value && *value != Json("1");
            if (!on || !title || !title->is_string()) {
                continue;
            }
            const std::string &text = title->get_ref<const std::string &>();
            monoContent = monoContent || text == kMonoContentTitle;
            left = left || text == kLeftTitle;
            right = right || text == kRightTitle;
        }
    }
    // Mono content with only one panned side gives "fake_stereo", and it takes both sides to give
    // "all". Without mono content a single side is enough for "panning". The default list has
    // "value" "2" in all three entries, hence "all".
    if (monoContent) {
        return left && right ? QStringLiteral("all") : QStringLiteral("fake_stereo");
    }
    return left || right ? QStringLiteral("panning") : QStringLiteral("none");
}

} // namespace kavrin
