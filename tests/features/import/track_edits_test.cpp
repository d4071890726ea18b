/*
 * Checks how taps, menu actions and shortcuts change the tracks held in a shared
 * InstrumentNotifier store. Typically a test fills the track list, marks rows as selected, calls
 * the function under test and compares the resulting names, selection and change log. The first
 * fixture works on plain numbered tracks. The second starts from tracks grouped by class and
 * covers edits that append to the store's changes, which handleCmdZ takes back from the newest
 * end. Row numbers refer to the current list, and a category change regroups it, so an index read
 * before a move may mean another track afterwards.
 */
#include "features/import/internal/track_edits.h"

#include "base/async/errors.h"
#include "log_capture.h"
#include "run_task.h"
#include "state/file_notifier.h"

#include <gtest/gtest.h>

#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The name is the text before the first dot, so "Kick.Top.wav" would become "Kick", while oldName
// and the file keep the full name. originalTrackName cuts only the extension, so the two agree
// just for names with a single dot.
std::shared_ptr<Instrument> makeTrack(const QString &oldName, const QString &type = u"drums"_s,
                                      quint32 color = 0xFF112233) {
    const auto track = Instrument::create({.color = color,
                                           .file = ExtendedFile::fromPath(u"/stems/"_s + oldName),
                                           .name = oldName.section(u'.', 0, 0),
                                           .oldName = oldName,
                                           .type = type});
    // nameText is not among the fields passed to create, so it is set here to start out equal to
    // name.
    track->nameText = track->name;
    return track;
}

// "1 3" for rows 1 and 3 selected.
QString selectedRows(const InstrumentNotifier::Tracks &tracks) {
    QStringList rows;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // isSelected() is the row selection. The separate selected field marks the track whose
        // name is being edited and must not be mixed up with it.
        if (tracks[i]->isSelected()) {
            rows << QString::number(i);
        }
    }
    return rows.join(u' ');
}

QStringList namesOf(const InstrumentNotifier::Tracks &tracks) {
    QStringList names;
    for (const auto &track : tracks) {
        names << track->name;
    }
    return names;
}

// The id is the lower-cased name, and one string fills both fields of each instrument type, so a
// test can refer to a type by a single word.
InstrumentClass editedClass(const QString &name, quint32 color, QStringList types) {
    std::vector<InstrumentType> list;
    for (const QString &type : types) {
        list.push_back({type, type});
    }
    return InstrumentClass({.color = color, .id = name.toLower(), .types = list, .name = name});
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty store;
// table-driven tests have to reset it between their own cases.
class TrackEdits : public ::testing::Test {
protected:
    void fill(int count) {
        for (int i = 0; i < count; ++i) {
            store->tracks.push_back(makeTrack(u"T%1.wav"_s.arg(i)));
        }
    }
    // Only adds to the selection and never clears it. The rows must already exist, because the
    // vector index is unchecked.
    void select(std::initializer_list<int> rows) {
        for (int row : rows) {
            store->tracks[std::size_t(row)]->setIsSelected(true);
        }
    }
    // Held by shared pointer because keepOriginalNames, a coroutine, takes the pointer itself; the
    // synchronous edits take a reference.
    std::shared_ptr<InstrumentNotifier> store = std::make_shared<InstrumentNotifier>();
};

// A plain tap clears the other rows and toggles the tapped one against its earlier state, so with
// 2 and 5 selected, tapping 2 leaves nothing. Shift fills the range between the tapped row and the
// lowest selected one without clearing: with 5 and 7 selected, tapping 2 adds 2, 3 and 4 and keeps
// 7.
TEST_F(TrackEdits, RowGestures) {
    const struct {
        const char *name;
        std::initializer_list<int> before;
        int tapped;
        RowTap tap;
        const char *after;
    } cases[] = {
        {"plain tap selects only the tapped row", {1, 4}, 2, RowTap::plain, "2"},
        {"plain tap on the only selected row clears it", {2}, 2, RowTap::plain, ""},
        {"plain tap on a selected row among others keeps only the toggle", {2, 5}, 2, RowTap::plain, ""},
        {"cmd toggles on, others stay", {1}, 3, RowTap::cmd, "1 3"},
        {"cmd toggles off, others stay", {1, 3}, 3, RowTap::cmd, "1"},
        {"long press toggles, others stay", {6}, 0, RowTap::longPress, "0 6"},
        {"shift with nothing selected selects nothing", {}, 4, RowTap::shift, ""},
        {"shift up to the lowest selected row, later selections stay", {5, 7}, 2, RowTap::shift, "2 3 4 5 7"},
        {"shift below the lowest selected row", {1}, 4, RowTap::shift, "1 2 3 4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // fill appends, so without this the low row numbers would still point at the previous
        // case's tracks and their selection.
        store->tracks.clear();
        fill(8);
        select(c.before);
        applyRowTap(store->tracks, c.tapped, c.tap);
        EXPECT_EQ(selectedRows(store->tracks), QString::fromLatin1(c.after));
    }
    // Shift wins when Cmd is held too.
    EXPECT_EQ(rowTapOf(Qt::ShiftModifier | Qt::ControlModifier), RowTap::shift);
    // On macOS Qt reports the Command key as ControlModifier by default, which is why that
    // modifier maps to the cmd tap.
    EXPECT_EQ(rowTapOf(Qt::ControlModifier), RowTap::cmd);
    EXPECT_EQ(rowTapOf(Qt::AltModifier), RowTap::plain);
}

TEST_F(TrackEdits, CmdASelectsEveryTrackUnlessOneIsRenamed) {
    fill(3);
    // One track in name editing is enough to make Cmd-A leave the row selection untouched.
    store->tracks[1]->selected = true;
    handleCmdA(store->tracks);
    EXPECT_EQ(selectedRows(store->tracks), u""_s);
    store->tracks[1]->selected = false;
    handleCmdA(store->tracks);
    EXPECT_EQ(selectedRows(store->tracks), u"0 1 2"_s);
}

// No selection counts like a single track, since the menu then acts on the track it was opened on.
// From two selected rows on, the labels turn plural and batch rename replaces rename.
TEST_F(TrackEdits, MenuLabelsFollowTheSelectionCount) {
    const std::vector<InstrumentClass> classes{editedClass(u"Drums"_s, 1, {}), editedClass(u"Bass"_s, 2, {})};
    const struct {
        std::initializer_list<int> selected;
        const char *keep;
        bool rename;
        const char *remove;
    } cases[] = {
        {{}, "Keep original name", true, "Delete track"},
        {{2}, "Keep original name", true, "Delete track"},
        {{0, 2}, "Keep original names", false, "Delete tracks"},
    };
    for (const auto &c : cases) {
        store->tracks.clear();
        fill(3);
        select(c.selected);
        const auto entries = buildTrackMenuEntries(store->tracks, classes);
        SCOPED_TRACE(c.keep);
        EXPECT_EQ(entries.keepNames, QString::fromLatin1(c.keep));
        EXPECT_EQ(entries.rename, c.rename);
        EXPECT_EQ(entries.batchRename, !c.rename);
        EXPECT_EQ(entries.deleteTracks, QString::fromLatin1(c.remove));
        EXPECT_EQ(entries.categories, (QStringList{u"Drums"_s, u"Bass"_s}));
    }
}

// The menus part only on an upper-case extension: "Bass.WAV" loses it in the row menu and keeps it
// in the card menu. Inner dots survive in both.
TEST_F(TrackEdits, OriginalNamesDifferBetweenTheTwoMenus) {
    const struct {
        const char *file;
        const char *row;
        const char *card;
    } cases[] = {
        {"Kick.Top.wav", "Kick.Top", "Kick.Top"},
        {"Vox.aiff", "Vox", "Vox"},
        {"Pad.aif", "Pad", "Pad"},
        {"Bass.WAV", "Bass", "Bass.WAV"},
        {"Loop.mp3", "Loop", "Loop"},
        {"NoExtension", "NoExtension", "NoExtension"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(originalTrackName(QString::fromLatin1(c.file), TrackMenuKind::row), QString::fromLatin1(c.row));
        EXPECT_EQ(originalTrackName(QString::fromLatin1(c.file), TrackMenuKind::card), QString::fromLatin1(c.card));
    }
}

// The menu's track joins the selection for Keep; a refused insert is logged and the next track
// still gets its name, in list order, and the selection ends either way.
TEST_F(TrackEdits, KeepOriginalNamesRenamesEverySelectedTrackEvenWhenAnInsertFails) {
    fill(4);
    for (const auto &track : store->tracks) {
        track->name = u"Edited"_s;
    }
    select({2});
    QStringList inserted;
    test::LogCapture log;
    test::runTask(keepOriginalNames(store, store->tracks[0], TrackMenuKind::row,
                                    [&](QString oldName, QString newName) -> QCoro::Task<> {
                                        inserted << oldName + u">"_s + newName;
                                        if (inserted.size() == 1) {
                                            // The lambda is a coroutine because of its co_return,
                                            // so this exception is stored in the returned task and
                                            // surfaces when that task is awaited, not at the call.
                                            throw Failure("insert refused");
                                        }
                                        co_return;
                                    }));
    EXPECT_EQ(namesOf(store->tracks), (QStringList{u"T0"_s, u"Edited"_s, u"T2"_s, u"Edited"_s}));
    // The callback receives the full file name as both arguments, although the track itself is
    // given the name without its extension.
    EXPECT_EQ(inserted, (QStringList{u"T0.wav>T0.wav"_s, u"T2.wav>T2.wav"_s}));
    EXPECT_EQ(selectedRows(store->tracks), u""_s);
    EXPECT_TRUE(log.contains(u"insert refused"_s));
    // Restoring original names leaves no undo record, unlike commitField and changeCategory.
    EXPECT_TRUE(store->changes.empty());
}

// An existing selection wins over the menu's track: with row 2 selected and the menu on row 0, T2
// goes and T0 stays. keepOriginalNames and changeCategory instead add the menu's track to the
// selection.
TEST_F(TrackEdits, DeleteAddsTheMenuTrackOnlyWhenNothingIsSelected) {
    FileNotifier files;
    const struct {
        const char *name;
        std::initializer_list<int> selected;
        int menuRow;
        QStringList left;
    } cases[] = {
        {"nothing selected", {}, 1, {u"T0"_s, u"T2"_s}},
        {"another row selected", {2}, 0, {u"T0"_s, u"T1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store->tracks.clear();
        fill(3);
        std::vector<InstrumentFile> dropped;
        for (const auto &track : store->tracks) {
            dropped.push_back(track->file);
        }
        files.files = dropped;
        select(c.selected);
        deleteSelectedTracks(*store, files, store->tracks[std::size_t(c.menuRow)]);
        EXPECT_EQ(namesOf(store->tracks), c.left);
        // The file list has to shrink together with the track list; the assertion also guards the
        // two index reads below.
        ASSERT_EQ(files.files.size(), 2u);
        EXPECT_EQ(fileDisplayName(files.files[0]), c.left[0] + u".wav"_s);
        EXPECT_EQ(fileDisplayName(files.files[1]), c.left[1] + u".wav"_s);
    }
}

// A store in class order (drums, bass, keys), the way classification leaves it.
class TrackUndo : public TrackEdits {
protected:
    // Default member initialisers run before the constructor body, so classes is already filled
    // here although it is declared further down.
    TrackUndo() {
        const struct {
            const char *file;
            const char *type;
            const char *instrumentType;
        } rows[] = {
            {"Kick.wav", "drums", "kick"}, {"Snare.wav", "drums", "snare"}, {"Bass.wav", "bass", "bass_di"},
            {"Keys.wav", "keys", "piano"}, {"Noise.wav", "others", nullptr},
        };
        for (const auto &row : rows) {
            const QString type = QString::fromLatin1(row.type);
            const auto it = std::find_if(classes.begin(), classes.end(),
                                         [&](const auto &c) { return c.getName().toLower() == type; });
            // "others" matches no class, so Noise gets the fallback colour and, through the null
            // entry, no instrument type.
            const auto track = makeTrack(QString::fromLatin1(row.file), type, it == classes.end() ? 0xFF000000 : it->color);
            if (row.instrumentType != nullptr) {
                track->instrumentType = QString::fromLatin1(row.instrumentType);
            }
            store->tracks.push_back(track);
        }
    }

    // Name, colour, type and instrument type of every track, by track (the undo re-sorts).
    std::map<quint64, QString> snapshot() const {
        std::map<quint64, QString> lines;
        for (const auto &track : store->tracks) {
            lines[track->key] = u"%1 %2 %3 %4"_s.arg(track->name, QString::number(track->color, 16), track->type,
                                                    track->instrumentType.value_or(u"-"_s));
        }
        return lines;
    }

    std::vector<InstrumentClass> classes{editedClass(u"Drums"_s, 0xFFAA0000, {u"kick"_s, u"snare"_s}),
                                         editedClass(u"Bass"_s, 0xFF00AA00, {u"bass_di"_s}),
                                         editedClass(u"Keys"_s, 0xFF0000AA, {u"piano"_s})};
};

TEST_F(TrackUndo, ChangeCategoryLogsEachMovedTrackAndRegroupsInClassOrder) {
    select({0, 3});
    // The menu's track (Bass) joins the two selected ones.
    changeCategory(*store, store->tracks[2], classes[1], classes);
    EXPECT_EQ(namesOf(store->tracks), (QStringList{u"Snare"_s, u"Bass"_s, u"Keys"_s, u"Kick"_s, u"Noise"_s}));
    // Row 3 is now Kick, which came from drums. Both type fields take the class name as written,
    // not its lower-case id.
    EXPECT_EQ(store->tracks[3]->type, u"Bass"_s);
    EXPECT_EQ(store->tracks[3]->instrumentType, u"Bass"_s);
    EXPECT_EQ(store->tracks[3]->color, 0xFF00AA00u);
    ASSERT_EQ(store->changes.size(), 3u);
    // One record per moved track, in list order before the move.
    QStringList oldTypes;
    for (const auto &record : store->changes) {
        oldTypes << QString::fromStdString(record.at("old_type").get<std::string>());
    }
    EXPECT_EQ(oldTypes, (QStringList{u"drums"_s, u"bass"_s, u"keys"_s}));
    EXPECT_EQ(selectedRows(store->tracks), u""_s);
}

// Nothing is selected, so each category change moves one track and adds one record. Each snapshot
// is the state that one undo press must bring back.
TEST_F(TrackUndo, FourPressesUndoARenameAndThreeMovesNewestFirst) {
    const auto original = snapshot();
    const QStringList originalOrder = namesOf(store->tracks);
    // A rename of Kick, then three single moves.
    commitField(*store, store->tracks[0], u"kick in"_s);
    const auto renamed = snapshot();
    changeCategory(*store, store->tracks[3], classes[0], classes);
    const auto oneMove = snapshot();
    const auto bass = store->tracks[2];
    changeCategory(*store, bass, classes[2], classes);
    const auto twoMoves = snapshot();
    changeCategory(*store, store->tracks[0], classes[1], classes);
    ASSERT_EQ(store->changes.size(), 4u);

    int press = 0;
    for (const auto &expected : {twoMoves, oneMove, renamed, original}) {
        SCOPED_TRACE(++press);
        ASSERT_TRUE(handleCmdZ(*store, classes));
        EXPECT_EQ(snapshot(), expected);
    }
    // Back in class order, the instrument types ordering each class.
    EXPECT_EQ(namesOf(store->tracks), originalOrder);
    EXPECT_TRUE(store->changes.empty());
    EXPECT_FALSE(handleCmdZ(*store, classes));
}

// One press consumes both records: the newest belongs to the deleted Kick and is discarded, then
// the rename of Snare is reverted.
TEST_F(TrackUndo, ARecordOfADeletedTrackIsDroppedAndTheNextOneUndone) {
    commitField(*store, store->tracks[1], u"snare top"_s);
    changeCategory(*store, store->tracks[0], classes[2], classes);
    // The moved track goes.
    FileNotifier files;
    store->tracks[4]->setIsSelected(false);
    // Looked up by name because the category change has moved Kick away from row 0.
    const auto moved = std::find_if(store->tracks.begin(), store->tracks.end(),
                                    [](const auto &track) { return track->name == u"Kick"; });
    deleteSelectedTracks(*store, files, *moved);
    ASSERT_EQ(store->changes.size(), 2u);

    ASSERT_TRUE(handleCmdZ(*store, classes));
    EXPECT_TRUE(store->changes.empty());
    // QStringList::contains compares whole entries, so a leftover "Snare Top" would not pass.
    EXPECT_TRUE(namesOf(store->tracks).contains(u"Snare"_s));
}

TEST_F(TrackUndo, EnterNumbersTheSelectedTracksAndLogsEachOfThem) {
    store->renamingStyle = u"1"_s;
    select({1, 2, 4});
    store->tracks[3]->selected = true;
    const QString name = commitRenameEnter(*store, store->tracks[3], u"lead synth"_s);
    EXPECT_EQ(name, u"Lead Synth"_s);
    // Numbers count the selected tracks in list order. Keys is edited but not selected, so it gets
    // the bare name and uses up no number.
    EXPECT_EQ(namesOf(store->tracks),
              (QStringList{u"Kick"_s, u"Lead Synth 1"_s, u"Lead Synth 2"_s, u"Lead Synth"_s, u"Lead Synth 3"_s}));
    EXPECT_FALSE(store->tracks[3]->selected);
    EXPECT_EQ(selectedRows(store->tracks), u""_s);
    ASSERT_EQ(store->changes.size(), 4u);
    // Records hold the name without its number, and the edited track's record comes first, ahead
    // of rows higher in the list.
    for (const auto &record : store->changes) {
        EXPECT_EQ(record.at("new_name"), "Lead Synth");
    }
    EXPECT_EQ(store->changes[0].at("old_name"), "Keys");
    // The edited track numbers too when it is itself selected.
    store->changes.clear();
    select({0, 1});
    commitRenameEnter(*store, store->tracks[0], u"hat"_s);
    EXPECT_EQ(namesOf(store->tracks)[0], u"Hat 1"_s);
    EXPECT_EQ(namesOf(store->tracks)[1], u"Hat 2"_s);
    // Two tracks give three records: one for the edited track, then one for each selected track,
    // which includes the edited one again.
    EXPECT_EQ(store->changes.size(), 3u);
}

} // namespace
} // namespace kavrin
