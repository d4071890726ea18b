/*
 * Renames the selected tracks of a given list in place and passes each one through a single write
 * helper, which hands it back to the instrument store. The three renames differ in how they build
 * the new name. Replacing also ends with a duplicate check over the store's names, which adding
 * and numbering leave out.
 */
#include "features/batch/internal/batch_rename_service.h"

namespace kavrin {

void BatchRenameService::writeName(const std::shared_ptr<Instrument> &track, const QString &name) {
    track->name = name;
    track->nameText = name;
    access_.updateInstrument(track);
}

void BatchRenameService::applyReplace(const InstrumentNotifier::Tracks &tracks, const QString &find,
                                      const QString &replace) {
    const QString needle = find.toLower();
    const QString replacement = replace.toLower();
    for (const std::shared_ptr<Instrument> &track : tracks) {
        if (track->isSelected()) {
            // Both sides are lower-cased first, so "Kick In" with find "KICK" and replace "Snare"
            // becomes "snare in".
            writeName(track, track->name.toLower().replace(needle, replacement));
        }
    }
    // As a typed rename does: repeats are numbered, but unclassified tracks keep the names just
    // given instead of falling back to their file names.
    access_.checkDuplicates(true);
}

void BatchRenameService::applyAdd(const InstrumentNotifier::Tracks &tracks, const QString &text, bool after) {
    for (const std::shared_ptr<Instrument> &track : tracks) {
        if (track->isSelected()) {
            writeName(track, after ? track->name + text : text + track->name);
        }
    }
}

bool BatchRenameService::applyFormat(const InstrumentNotifier::Tracks &tracks, const QString &format,
                                     const QString &start) {
    bool isNumber = false;
    const qint64 first = start.toLongLong(&isNumber);
    if (!isNumber) {
        // Text that is empty or too large for a qint64 ends here, before a track is touched.
        return false;
    }
    qint64 number = first;
    for (const std::shared_ptr<Instrument> &track : tracks) {
        if (track->isSelected()) {
            writeName(track, format + QString::number(number));
            // Unselected tracks use up no number: with start "07" the selected ones get 7, 8, 9.
            ++number;
        }
    }
    return true;
}

} // namespace kavrin
