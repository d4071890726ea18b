/*
 * Applies the user's edits to the imported track list: row selection, undo, renaming, moving to
 * another class and deleting. The functions keep no state of their own; they change the shared
 * track objects in place and then have the store notify its listeners where names or classes
 * changed. Typed renames and class moves push a record onto store.changes before overwriting the
 * old values, and handleCmdZ takes those records off from the end. Row selection, read through
 * isSelected(), is separate from the track's selected flag, which marks an open rename.
 */
#include "features/import/internal/track_edits.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "state/file_notifier.h"

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Finds the listed track a change record refers to. The result is null both for a key that is not
// an integer and for a track that has left the list.
std::shared_ptr<Instrument> trackWithKey(const InstrumentNotifier::Tracks &tracks, const Json &key) {
    if (!key.is_number_unsigned() && !key.is_number_integer()) {
        return nullptr;
    }
    const auto wanted = key.get<quint64>();
    const auto found =
        std::find_if(tracks.begin(), tracks.end(), [&](const auto &track) { return track->key == wanted; });
    return found == tracks.end() ? nullptr : *found;
}

// A missing entry and one that is not a string both give an empty string, so callers need no check
// of their own.
QString textOf(const Json &record, const char *key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

int selectedCount(const InstrumentNotifier::Tracks &tracks) {
    return int(std::count_if(tracks.begin(), tracks.end(), [](const auto &track) { return track->isSelected(); }));
}

void clearSelection(const InstrumentNotifier::Tracks &tracks) {
    for (const auto &track : tracks) {
        track->setIsSelected(false);
    }
}

} // namespace

// Shift wins when both modifiers are held. On macOS Qt reports the Command key as ControlModifier,
// so the same test serves both platforms.
RowTap rowTapOf(Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        return RowTap::shift;
    }
    return modifiers.testFlag(Qt::ControlModifier) ? RowTap::cmd : RowTap::plain;
}

void applyRowTap(const InstrumentNotifier::Tracks &tracks, int index, RowTap tap) {
    if (index < 0 || index >= int(tracks.size())) {
        return;
    }
    const auto &tapped = tracks[std::size_t(index)];
    switch (tap) {
    case RowTap::shift: {
        // The anchor is the first selected row in list order, not the row tapped last. With rows 2
        // and 6 selected, a shift tap on 4 selects 2 to 4 and leaves 6 selected. With nothing
        // selected there is no anchor and the tap does nothing.
        const auto first =
            std::find_if(tracks.begin(), tracks.end(), [](const auto &track) { return track->isSelected(); });
        if (first == tracks.end()) {
            return;
        }
        const int anchor = int(first - tracks.begin());
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) {
            tracks[std::size_t(i)]->setIsSelected(true);
        }
        return;
    }
    // The tapped row is left out of the clearing so that its own state can still be toggled:
    // tapping the only selected row deselects it.
    case RowTap::plain:
        for (const auto &track : tracks) {
            if (track != tapped) {
                track->setIsSelected(false);
            }
        }
        tapped->setIsSelected(!tapped->isSelected());
        return;
    case RowTap::cmd:
    case RowTap::longPress:
        tapped->setIsSelected(!tapped->isSelected());
        return;
    }
}

bool anyInRenameMode(const InstrumentNotifier::Tracks &tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [](const auto &track) { return track->selected; });
}

void handleCmdA(const InstrumentNotifier::Tracks &tracks) {
    // While a name is being edited the shortcut must not change the row selection, because
    // commitRenameEnter renames the selected rows too.
    if (anyInRenameMode(tracks)) {
        return;
    }
    for (const auto &track : tracks) {
        track->setIsSelected(true);
    }
}

QStringList classNames(const std::vector<InstrumentClass> &classes) {
    QStringList names;
    for (const auto &instrumentClass : classes) {
        names << instrumentClass.getName();
    }
    return names;
}

// Undoes one record per call and returns true once something was restored. The loop goes round
// again only to pass over records whose track is gone. A record of any other type stays in place
// and ends the call with false.
bool handleCmdZ(InstrumentNotifier &store, const std::vector<InstrumentClass> &classes) {
    while (store.changes.is_array() && !store.changes.empty()) {
        // A copy, since the entry is erased below while its fields are still needed.
        const Json record = store.changes.back();
        const auto track = trackWithKey(store.tracks, record.value("id", Json()));
        const QString type = textOf(record, "type");
        if (type != u"rename" && type != u"move") {
            return false;
        }
        // Erased before the track is checked, otherwise a record without a track would be read
        // again for ever.
        store.changes.erase(store.changes.end() - 1);
        if (!track) {
            logDebug(u"Undo: the track of a %1 record is no longer listed; record dropped"_s.arg(type));
            continue;
        }
        if (type == u"rename") {
            track->name = textOf(record, "old_name");
            track->nameText = track->name;
        } else {
            if (const auto color = record.find("color"); color != record.end() && color->is_number()) {
                track->color = color->get<quint32>();
            }
            track->type = textOf(record, "old_type");
            // A stored value that is not a string, such as null, clears the instrument type; a
            // record without the entry leaves it as it is.
            if (const auto old = record.find("old_instrument_type"); old != record.end()) {
                track->instrumentType =
                    old->is_string() ? std::optional(QString::fromStdString(old->get<std::string>())) : std::nullopt;
            }
            // The restored class changes where the track belongs, so the list is sorted by class
            // and then by the types, joined in class order.
            QStringList names = classNames(classes);
            store.sortInstrumentsByListOfStrings(names);
            std::vector<InstrumentType> types;
            for (const auto &instrumentClass : classes) {
                types.insert(types.end(), instrumentClass.types.begin(), instrumentClass.types.end());
            }
            store.sortInstrumentByInstrumentTypes(types);
        }
        store.notifyListeners();
        return true;
    }
    return false;
}

TrackMenuEntries buildTrackMenuEntries(const InstrumentNotifier::Tracks &tracks,
                                       const std::vector<InstrumentClass> &classes) {
    // None selected counts like one, giving the singular labels and the single rename; from two on
    // the batch rename replaces it.
    const int selected = selectedCount(tracks);
    return {
        .keepNames = selected < 2 ? u"Keep original name"_s : u"Keep original names"_s,
        .rename = selected <= 1,
        .batchRename = selected > 1,
        .categories = classNames(classes),
        .deleteTracks = selected < 2 ? u"Delete track"_s : u"Delete tracks"_s,
    };
}

QString originalTrackName(const QString &oldName, TrackMenuKind kind) {
    if (kind == TrackMenuKind::row) {
        return stripFileExtension(oldName);
    }
    QString name = oldName;
    // ".aiff" has to come before ".aif": the other way round "kick.aiff" would lose ".aif" and end
    // as "kickf".
    for (const QString &extension : {u".wav"_s, u".mp3"_s, u".aiff"_s, u".aif"_s}) {
        name.remove(extension);
    }
    return name;
}

QCoro::Task<> keepOriginalNames(std::shared_ptr<InstrumentNotifier> store, std::shared_ptr<Instrument> menuTrack,
                                TrackMenuKind kind, NamingInsert insert) {
    // The track whose menu was opened takes part even if its row was not selected.
    menuTrack->setIsSelected(true);
    // The tracks selected now; whatever is selected or added during the inserts is not included.
    std::vector<std::shared_ptr<Instrument>> chosen;
    std::copy_if(store->tracks.begin(), store->tracks.end(), std::back_inserter(chosen),
                 [](const auto &track) { return track->isSelected(); });
    for (const auto &track : chosen) {
        track->name = originalTrackName(track->oldName, kind);
        track->nameText = track->name;
        store->notifyListeners();
        try {
            co_await insert(track->oldName, track->oldName);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Naming row for %1 not saved: %2"_s.arg(track->oldName, errorText(error)), LogLevel::error);
        }
    }
    clearSelection(store->tracks);
    store->notifyListeners();
}

void changeCategory(InstrumentNotifier &store, const std::shared_ptr<Instrument> &menuTrack,
                    const InstrumentClass &target, const std::vector<InstrumentClass> &classes) {
    menuTrack->setIsSelected(true);
    // Iterates over a copy of the list, so the loop does not depend on what updateInstrument does
    // to the store's own one.
    const auto tracks = store.tracks;
    for (const auto &track : tracks) {
        if (!track->isSelected()) {
            continue;
        }
        // Taken before the fields below are overwritten, as it must hold the old class. Each track
        // gets its own record, so moving three tracks takes three undos to reverse.
        store.changes.push_back(InstrumentNotifier::moveChange(*track));
        track->type = target.getName();
        track->instrumentType = target.getName();
        track->color = target.color;
        store.updateInstrument(track);
    }
    QStringList names = classNames(classes);
    store.sortInstrumentsByListOfStrings(names);
    clearSelection(store.tracks);
    store.notifyListeners();
}

void deleteSelectedTracks(InstrumentNotifier &store, FileNotifier &files, const std::shared_ptr<Instrument> &menuTrack) {
    // An existing selection decides alone what is deleted; the menu's track is used only when
    // nothing is selected.
    if (selectedCount(store.tracks) == 0) {
        menuTrack->setIsSelected(true);
    }
    // The paths are gathered first because the selected tracks are gone from the list after the
    // removal.
    QStringList paths;
    for (const auto &track : store.tracks) {
        if (track->isSelected()) {
            paths << fileDisplayPath(track->file);
        }
    }
    store.removeSelectedInstruments();
    files.removeFilesByPath(paths);
}

} // namespace kavrin

namespace kavrin {

// Commits the edited track's name and gives it to the selected rows with a running number: with
// "Kick" typed and two other rows selected, those become "Kick 1" and "Kick 2" in list order. An
// edited track that is itself selected is numbered as well, which is why the result is read back
// from the track.
QString commitRenameEnter(InstrumentNotifier &store, const std::shared_ptr<Instrument> &track, const QString &typed) {
    const QString name = formatTrackName(typed, store.renamingStyle);
    store.checkDuplicates(true);
    store.changes.push_back(InstrumentNotifier::renameChange(*track, track->name, name));
    track->name = name;
    track->nameText = name;
    track->selected = !track->selected;
    int number = 1;
    for (const auto &other : store.tracks) {
        if (!other->isSelected()) {
            continue;
        }
        store.changes.push_back(InstrumentNotifier::renameChange(*other, other->name, name));
        other->name = name + u' ' + QString::number(number++);
        other->nameText = other->name;
        other->setIsSelected(false);
    }
    store.notifyListeners();
    return track->name;
}

// Renames just this track, leaving the selection and the rename flag alone, and returns the
// formatted name, which can differ from the typed text.
QString commitField(InstrumentNotifier &store, const std::shared_ptr<Instrument> &track, const QString &typed) {
    // The typed text is taken before the duplicate check, which puts every editor back to its name.
    store.checkDuplicates(true);
    const QString name = formatTrackName(typed, store.renamingStyle);
    store.changes.push_back(InstrumentNotifier::renameChange(*track, track->name, name));
    track->name = name;
    track->nameText = name;
    store.notifyListeners();
    return name;
}

} // namespace kavrin
