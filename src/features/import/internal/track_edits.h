#pragma once

#include "models/import/instrument_class.h"
#include "state/instrument_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kavrin {

class FileNotifier;

// The edits the import track list makes to its tracks: selection gestures, the track menu's
// entries and the undo of the list's log. Each works on the store and leaves the rebuild to the
// list.

// --- Selection ---------------------------------------------------------------------------------

enum class RowTap { plain, shift, cmd, longPress };
// Shift wins over Cmd; Cmd is Qt::ControlModifier.
RowTap rowTapOf(Qt::KeyboardModifiers modifiers);
void applyRowTap(const InstrumentNotifier::Tracks &tracks, int index, RowTap tap);
// Cmd+A: every track selected, unless one is in rename mode.
void handleCmdA(const InstrumentNotifier::Tracks &tracks);
bool anyInRenameMode(const InstrumentNotifier::Tracks &tracks);

// --- Undo --------------------------------------------------------------------------------------

// Undoes the newest record of the log whose track is still listed (found by its key). Records of
// tracks that have gone are dropped on the way, so they never block the log. False when nothing
// was undone.
bool handleCmdZ(InstrumentNotifier &store, const std::vector<InstrumentClass> &classes);

// --- The track menu ----------------------------------------------------------------------------

// Where the menu was opened: the two entries for the file's name differ on purpose.
enum class TrackMenuKind { row, card };

// What the menu offers, from the selection as it is when the menu is built.
struct TrackMenuEntries {
    QString keepNames;
    bool rename = false;
    bool batchRename = false;
    QStringList categories;
    QString deleteTracks;
};
TrackMenuEntries buildTrackMenuEntries(const InstrumentNotifier::Tracks &tracks,
                                       const std::vector<InstrumentClass> &classes);

// The file's name without its extension as each menu works it out: the row menu cuts at the last
// "."; the card menu removes ".wav", ".mp3", ".aiff" and ".aif" (case as written).
QString originalTrackName(const QString &oldName, TrackMenuKind kind);

// One row of the backend's `naming` table; fails as the backend does.
using NamingInsert = std::function<QCoro::Task<>(QString oldName, QString newName)>;

// "Keep original name(s)": the menu's track joins the selection; every selected track, in list
// order, gets its file's name back and is reported, one insert after the other. A failed insert
// is logged and the next track goes on, so the local edit is never cut short; the selection is
// cleared at the end.
QCoro::Task<> keepOriginalNames(std::shared_ptr<InstrumentNotifier> store, std::shared_ptr<Instrument> menuTrack,
                                TrackMenuKind kind, NamingInsert insert);

// "Change category": the menu's track joins the selection; each selected track, in list order,
// is logged for undo and takes the class's display name as type and instrument type and its
// colour; the list is then grouped in class order and the selection cleared.
void changeCategory(InstrumentNotifier &store, const std::shared_ptr<Instrument> &menuTrack,
                    const InstrumentClass &target, const std::vector<InstrumentClass> &classes);

// "Delete track(s)": the menu's track only when nothing is selected; removes the selected tracks
// and their files.
void deleteSelectedTracks(InstrumentNotifier &store, FileNotifier &files, const std::shared_ptr<Instrument> &menuTrack);

// The class names in class order, as the sorts take them.
QStringList classNames(const std::vector<InstrumentClass> &classes);

} // namespace kavrin

namespace kavrin {

// --- Renaming ----------------------------------------------------------------------------------

// Enter in a track's rename field with the typed text: the name is formatted, logged for undo and
// given; the track leaves rename mode; every selected track then takes the name with a number
// (1, 2, ... in list order), is logged and unselected. Returns the edited track's final name.
QString commitRenameEnter(InstrumentNotifier &store, const std::shared_ptr<Instrument> &track, const QString &typed);

// Tab and Shift+Tab: the field's text formatted, logged and given; numbers nothing. Returns it.
QString commitField(InstrumentNotifier &store, const std::shared_ptr<Instrument> &track, const QString &typed);

} // namespace kavrin
