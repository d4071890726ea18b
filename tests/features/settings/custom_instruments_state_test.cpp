/*
 * Drives the state behind the custom instruments dialog directly, without a window, and checks its
 * lists, numbering, name checks, conflicts, commit and cancel. A state is opened on one class of
 * the shared stores and splits that class's types into a default and a custom selection. Ticks,
 * reorders, names, adds and deletes stay pending in the state until commit() writes them to the
 * catalogue and the edited class, while cancel() puts the opening values back.
 * removeFromOtherClasses() is different: it changes the other classes in the store at once. Tests
 * that need other store contents change the stores first and open the state afterwards.
 */
#include "features/settings/internal/import/custom_instruments_state.h"

#include "custom_instruments_fixture.h"
#include "log_capture.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::builtIn;
using test::idsOf;
using test::namesOf;

struct CustomInstrumentsStateTest : ::testing::Test {
    // The index is a position in the class store: 0 is Drums, 1 Bass and 2 Room. States opened in
    // one test share the same stores, so what one of them writes there is seen by the others,
    // while their pending edits stay apart.
    CustomInstrumentsState open(int classIndex = 0) {
        return CustomInstrumentsState(stores.catalogue, stores.classes, classIndex);
    }
    // Ids for new types in the order a test adds them.
    std::function<QString()> ids(QStringList list) {
        // The list sits behind a shared pointer because std::function may copy the lambda: all
        // copies then take from one list and no id is handed out twice. The list must hold at
        // least as many ids as the test adds, since takeFirst() needs a list that is not empty.
        auto left = std::make_shared<QStringList>(std::move(list));
        return [left] { return left->takeFirst(); };
    }

    // GoogleTest builds a new fixture object for every test, so each one starts from the full
    // catalogue and the three classes whatever an earlier test did.
    test::InstrumentStores stores;
};

TEST_F(CustomInstrumentsStateTest, OpensWithTheClassSplitByKindAndTheTickedTypesHeadingTheirLists) {
    // Bass holds Bass and then Kick, while the catalogue has Kick first. The expected list shows
    // that the ticked block keeps the class's order and only the unticked rest follows the
    // catalogue.
    CustomInstrumentsState state = open(1);
    EXPECT_EQ(idsOf(state._selectedDefaultTypes), (QStringList{u"Bass"_s, u"Kick"_s}));
    EXPECT_TRUE(state._selectedCustomTypes.empty());
    EXPECT_EQ(idsOf(state.defaultList()),
              (QStringList{u"Bass"_s, u"Kick"_s, u"Snare"_s, u"HiHat"_s, u"Backing vocal"_s}));
    // Nothing custom is ticked in this class, so the tab is in plain catalogue order, neither
    // sorted by name nor grouped by case.
    EXPECT_EQ(namesOf(state.customList()), (QStringList{u"Custom 1"_s, u"custom 3"_s, u"Ambi"_s}));

    // A class with no types: every catalogue type unticked, in catalogue order.
    stores.classes->instruments.push_back(test::InstrumentStores::makeClass(u"Empty"_s, {}));
    // Index 3 exists only because of the push_back above.
    CustomInstrumentsState empty = open(3);
    EXPECT_TRUE(empty.selected().empty());
    EXPECT_EQ(idsOf(empty.defaultList()),
              (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s, u"Bass"_s, u"Backing vocal"_s}));
}

TEST_F(CustomInstrumentsStateTest, SearchMatchesNamesAndOnTheDefaultTabIds) {
    CustomInstrumentsState state = open(1);
    // With the pending name "Hats", the query "hih" can match this type only by its id and "hats"
    // only by its new name, so the first two rows test one route each.
    state.acceptName(u"HiHat"_s, u"Hats"_s);
    // The row "k " would find Kick and Backing Vocal if the query were trimmed, so the blank must
    // be part of the search. "c3" is the id of "custom 3" but no part of any custom name, hence
    // the empty result.
    const struct {
        const char *name;
        bool custom;
        QString query;
        QStringList shown;
    } cases[] = {
        {"default, by id", false, u"hih"_s, {u"HiHat"_s}},
        {"default, by pending name", false, u"hats"_s, {u"HiHat"_s}},
        {"default, a blank counts", false, u"k "_s, {}},
        {"custom, by name", true, u"custom"_s, {u"c1"_s, u"c3"_s}},
        {"custom, part of a name", true, u"mbi"_s, {u"amb"_s}},
        {"custom, ids are not searched", true, u"c3"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each tab has its own query. Only the tab under test gets the text, so a list that
        // filtered by the other tab's query would fail its row.
        state._defaultQuery = c.custom ? QString() : c.query;
        state._customQuery = c.custom ? c.query : QString();
        EXPECT_EQ(idsOf(c.custom ? state.customList() : state.defaultList()), c.shown);
    }
}

TEST_F(CustomInstrumentsStateTest, TickingAgainMovesATypeToTheEndOfTheTickedBlockWithItsShownName) {
    CustomInstrumentsState state = open(0);
    state.acceptName(u"Kick"_s, u"Kick In"_s);
    // The type passed in still carries the name "Kick": the id alone decides which entry goes.
    state._toggleInstrumentType(builtIn(u"Kick"_s), false);
    EXPECT_EQ(idsOf(state._selectedDefaultTypes), QStringList{u"Snare"_s});
    state._toggleInstrumentType(builtIn(u"Kick"_s), true);
    // The second tick finds Kick already selected. It must leave one entry at the end, not add
    // another.
    state._toggleInstrumentType(builtIn(u"Kick"_s), true);
    EXPECT_EQ(idsOf(state._selectedDefaultTypes), (QStringList{u"Snare"_s, u"Kick"_s}));
    // The argument said "Kick", but the entry takes the pending name from acceptName().
    EXPECT_EQ(state._selectedDefaultTypes.back().name, u"Kick In"_s);
    // The type's custom flag picks the selection it joins, so the default selection keeps its
    // order.
    state._toggleInstrumentType(InstrumentType::custom(u"amb"_s, u"Ambi"_s), true);
    EXPECT_EQ(idsOf(state._selectedCustomTypes), (QStringList{u"c1"_s, u"amb"_s}));
    EXPECT_EQ(idsOf(state._selectedDefaultTypes), (QStringList{u"Snare"_s, u"Kick"_s}));
}

TEST_F(CustomInstrumentsStateTest, ReorderLandsWhereDroppedAndNeverMovesUntickedRows) {
    // Ticked Kick, Snare, HiHat head the Default list; Bass and Backing vocal follow.
    const struct {
        const char *name;
        int oldIndex;
        // The new index names a gap in the list as it was before the row is taken out, so a move
        // down lands one lower. Moving row 0 to 2 removes Kick, which turns 2 into 1 and gives
        // Snare, Kick, HiHat; moving 1 to 2 turns into 1 and changes nothing. A target beyond the
        // ticked block, such as 5, is cut back to the block's end.
        int newIndex;
        QStringList selection;
    } cases[] = {
        {"third to the top", 2, 0, {u"HiHat"_s, u"Kick"_s, u"Snare"_s}},
        {"first down one", 0, 2, {u"Snare"_s, u"Kick"_s, u"HiHat"_s}},
        {"first below the ticked", 0, 3, {u"Snare"_s, u"HiHat"_s, u"Kick"_s}},
        {"first below the unticked", 0, 5, {u"Snare"_s, u"HiHat"_s, u"Kick"_s}},
        {"dropped where it was", 1, 1, {u"Kick"_s, u"Snare"_s, u"HiHat"_s}},
        {"dropped just below itself", 1, 2, {u"Kick"_s, u"Snare"_s, u"HiHat"_s}},
        {"an unticked row", 3, 0, {u"Kick"_s, u"Snare"_s, u"HiHat"_s}},
        {"old index below the list", -1, 0, {u"Kick"_s, u"Snare"_s, u"HiHat"_s}},
        {"old index past the list", 5, 0, {u"Kick"_s, u"Snare"_s, u"HiHat"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CustomInstrumentsState state = open(0);
        // Drums ticks only Kick and Snare. HiHat makes a third ticked row, so that a row can move
        // past two others.
        state._toggleInstrumentType(builtIn(u"HiHat"_s), true);
        const std::vector<InstrumentType> shown = state.defaultList();
        // The indices in the table mean something only for this exact order, so a different list
        // ends the test here.
        ASSERT_EQ(idsOf(shown), (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s, u"Bass"_s, u"Backing vocal"_s}));
        state._onReorder(c.oldIndex, c.newIndex, false, shown);
        EXPECT_EQ(idsOf(state._selectedDefaultTypes), c.selection);
    }
}

TEST_F(CustomInstrumentsStateTest, NextCustomNumberIsTheLeastFreeOne) {
    const struct {
        const char *name;
        QStringList customNames;
        // A name counts when, trimmed and in any case, it is "Custom", one blank and digits alone.
        // " CUSTOM 1 " and "Custom 02" take 1 and 2, which leaves 3. In the last row 0 lies below
        // the first number and the twenty digits do not fit an int, so only 1 is taken and the
        // answer is 2.
        int next;
    } cases[] = {
        {"none", {}, 1},
        {"a gap", {u"Custom 1"_s, u"custom 3"_s}, 2},
        {"trimmed, any case, leading zeros", {u" CUSTOM 1 "_s, u"Custom 02"_s}, 3},
        {"not numbered", {u"Custom"_s, u"Custom 1a"_s, u"Custom  1"_s, u"My Custom 1"_s}, 1},
        {"zero and too long to parse", {u"Custom 0"_s, u"Custom 99999999999999999999"_s, u"Custom 1"_s}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stores.catalogue->instrumentTypes = {builtIn(u"Kick"_s)};
        for (const QString &name : c.customNames) {
            stores.catalogue->instrumentTypes.push_back(InstrumentType::custom(u"id "_s + name, name));
        }
        // The class Drums still holds c1, named "Custom 1", after the catalogue has lost it. The
        // first row expects 1 all the same, so a type that only the class knows does not reserve
        // its number.
        EXPECT_EQ(open(0)._getNextCustomNumber(), c.next);
    }
}

TEST_F(CustomInstrumentsStateTest, AddNewNumbersAroundStoredDeletedAndNewTypes) {
    // Custom 1 and custom 3 are stored: three adds give 2, 4 and 5.
    CustomInstrumentsState state = open(1);
    for (const QString &id : {u"n1"_s, u"n2"_s, u"n3"_s}) {
        state._addNewCustomInstrument([id] { return id; });
    }
    EXPECT_EQ(namesOf(state._selectedCustomTypes), (QStringList{u"Custom 2"_s, u"Custom 4"_s, u"Custom 5"_s}));
    // Each add moves the editing to the new type, so the last one made is the one being named.
    EXPECT_EQ(state._editingId, u"n3"_s);
    EXPECT_EQ(state._newCustomIds, (QStringList{u"n1"_s, u"n2"_s, u"n3"_s}));

    // A stored type deleted here keeps its number until Save; one made here frees it at once.
    CustomInstrumentsState deleting = open(1);
    deleting._deleteCustomInstrument(InstrumentType::custom(u"c1"_s, u"Custom 1"_s));
    // Number 1 is still held by the stored c1 and 3 by c3, which leaves 2.
    EXPECT_EQ(deleting._getNextCustomNumber(), 2);
    // The five built-in types come first in the catalogue, so cutting it to five removes just the
    // custom ones.
    stores.catalogue->instrumentTypes.resize(5); // no custom types stored
    CustomInstrumentsState fresh = open(1);
    const QString made = fresh._addNewCustomInstrument(ids({u"m1"_s}));
    EXPECT_EQ(fresh._getNextCustomNumber(), 2);
    fresh._deleteCustomInstrument(InstrumentType::custom(made, u"Custom 1"_s));
    EXPECT_EQ(fresh._getNextCustomNumber(), 1);
    // Deleting the type that is being edited also ends the editing; otherwise the id would point
    // at a type that is gone.
    EXPECT_FALSE(fresh._editingId.has_value());

    // A real new id is a UUID v4.
    const QString uuid = fresh._addNewCustomInstrument();
    EXPECT_EQ(QUuid::fromString(uuid).version(), QUuid::Random) << uuid.toStdString();
    // 32 hex digits and four dashes. QUuid also parses the form in braces, which has 38
    // characters, so the size is checked separately.
    EXPECT_EQ(uuid.size(), 36);
}

TEST_F(CustomInstrumentsStateTest, NameDuplicatesIgnoreCaseAndBlanksAndCountEveryKnownType) {
    CustomInstrumentsState state = open(0);
    state._addNewCustomInstrument(ids({u"n1"_s}));               // "Custom 2"
    state.acceptName(u"Snare"_s, u"Snare Top"_s);                  // pending names count, not old names
    state._deleteCustomInstrument(InstrumentType::custom(u"amb"_s, u"Ambi"_s)); // stays until Save
    const struct {
        const char *name;
        QString text;
        // The type that is to get the name. It is left out of the comparison, so a type may keep
        // its own name: "Custom 2" is free for n1 but taken for c1. Blanks are ignored at the ends
        // only, which is why "Cus tom 1" does not clash with "Custom 1".
        QString id;
        bool duplicate;
    } cases[] = {
        {"a default type's name, blanks and case", u" kick "_s, u"c1"_s, true},
        {"its own name", u"Custom 1"_s, u"c1"_s, false},
        {"another custom type in another case", u"CUSTOM 3"_s, u"c1"_s, true},
        {"a new type's pending name", u"custom 2"_s, u"c1"_s, true},
        {"a new type keeping its own", u"Custom 2"_s, u"n1"_s, false},
        {"a renamed type's old name is free", u"snare"_s, u"c1"_s, false},
        {"a renamed type's new name", u"snare top"_s, u"c1"_s, true},
        {"a type deleted in the dialog", u"ambi"_s, u"c1"_s, true},
        {"a fresh name", u"Room mic"_s, u"c1"_s, false},
        {"a name differing only inside", u"Cus tom 1"_s, u"c3"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state._isNameDuplicate(c.text, c.id), c.duplicate);
    }
}

TEST_F(CustomInstrumentsStateTest, ConflictsListEachTypeOnceWithEveryOtherClassHoldingIt) {
    CustomInstrumentsState state = open(0);
    EXPECT_TRUE(open(1).conflicts().size() == 1) << "Bass's Kick is held by Drums and Room";
    // The capture starts after the call for Bass, so the line checked below can only come from the
    // call for Drums.
    test::LogCapture log;
    const std::vector<InstrumentConflict> one = state.conflicts();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].type.id, u"Kick"_s);
    EXPECT_EQ(one[0].classNames, (QStringList{u"Bass"_s, u"Room"_s}));
    EXPECT_EQ(conflictTitle(one), u"Instrument already assigned"_s);
    EXPECT_EQ(conflictMessage(one, u"Drums"_s), u"\u201CKick\u201D in Bass, Room\nMove it to Drums category?"_s);
    EXPECT_TRUE(log.contains(u"Instruments that are already selected in other categories: {Kick: [Bass, Room]}"_s));

    state._toggleInstrumentType(InstrumentType::custom(u"amb"_s, u"Ambi"_s), true);
    state._toggleInstrumentType(builtIn(u"Bass"_s), true);
    // Amb was ticked before Bass, yet the message below lists Bass first: default types come
    // before custom ones, whatever the order of ticking.
    const std::vector<InstrumentConflict> three = state.conflicts();
    EXPECT_EQ(conflictTitle(three), u"Instruments already assigned"_s);
    EXPECT_EQ(conflictMessage(three, u"Drums"_s),
              u"\u201CKick\u201D in Bass, Room\n\u201CBass\u201D in Bass\n\u201CAmbi\u201D in Room\n"
              u"Move them to Drums category?"_s);

    // Bass loses Bass and Kick, and Room loses Kick and amb, so both end up empty without a
    // commit.
    state.removeFromOtherClasses(three);
    EXPECT_EQ(stores.classIds(0), (QStringList{u"Kick"_s, u"Snare"_s, u"c1"_s})) << "the edited class waits for Save";
    EXPECT_TRUE(stores.classIds(1).isEmpty());
    EXPECT_TRUE(stores.classIds(2).isEmpty());

    // Only the edited class is left, so no other class can hold its types.
    stores.classes->instruments.resize(1);
    test::LogCapture none;
    EXPECT_TRUE(open(0).conflicts().empty());
    EXPECT_TRUE(none.contains(u"No instruments are selected in other categories"_s));
}

TEST_F(CustomInstrumentsStateTest, CommitRenamesDeletesAddsAndGivesTheClassCatalogueTypesDefaultsFirst) {
    // The class holds an old name for Kick and a custom type the catalogue lost meanwhile.
    stores.classes->instruments[0].types = {InstrumentType::custom(u"gone"_s, u"Gone"_s), builtIn(u"Kick"_s, u"Old Kick"_s),
                                           InstrumentType::custom(u"c1"_s, u"Custom 1"_s)};
    CustomInstrumentsState state = open(0);
    // c3 is not ticked in this class: a rename reaches the catalogue even for a type the class
    // does not use.
    state.acceptName(u"c3"_s, u"Pads"_s);
    state._deleteCustomInstrument(InstrumentType::custom(u"amb"_s, u"Ambi"_s));
    state._addNewCustomInstrument(ids({u"n1"_s}));
    state.acceptName(u"n1"_s, u"Shaker"_s);
    // The catalogue has no "gone", so this name can only go to the class. The commit must not
    // bring the type back into the catalogue.
    state.acceptName(u"gone"_s, u"Gone Too"_s);
    test::LogCapture log;
    state.commit();

    EXPECT_EQ(namesOf(stores.catalogue->instrumentTypes),
              (QStringList{u"Kick"_s, u"Snare"_s, u"HiHat"_s, u"Bass"_s, u"Backing Vocal"_s, u"Custom 1"_s, u"Pads"_s,
                           u"Shaker"_s}));
    const auto &types = stores.classes->instruments[0].types;
    // The class began with "gone", but default types are written first, so Kick now leads. Within
    // the custom types the old order stays and the new one comes last.
    EXPECT_EQ(idsOf(types), (QStringList{u"Kick"_s, u"gone"_s, u"c1"_s, u"n1"_s}));
    EXPECT_EQ(namesOf(types), (QStringList{u"Kick"_s, u"Gone Too"_s, u"Custom 1"_s, u"Shaker"_s}));
    EXPECT_TRUE(types[1].isCustom);
    EXPECT_EQ(stores.classIds(2), (QStringList{u"Kick"_s, u"amb"_s})) << "another class keeps a deleted type";

    // The preferences are written some time after commit() returns, so the test runs the event
    // loop until the new name shows up there.
    EXPECT_TRUE(test::spinUntil([&] { return stores.storedCustomTypes().contains(u"Shaker"_s); }));
    // Only custom types are stored, and the text is compared exactly, key order included.
    EXPECT_EQ(stores.storedCustomTypes(),
              uR"([{"id":"c1","name":"Custom 1","isCustom":true},{"id":"c3","name":"Pads","isCustom":true},)"
              uR"({"id":"n1","name":"Shaker","isCustom":true}])"_s);

    const QStringList lines = log.messages();
    const auto at = [&](const QString &text) { return lines.indexOf(text); };
    // These lines must appear in this order, though others may stand between them. The local
    // selection is logged with the names the entries still carry, "Gone" and "Custom 2"; the
    // pending names show up only in the later lines.
    const QStringList expected{
        u"Processing newly added custom instrument: n1 with name: Shaker"_s,
        u"Added new custom instrument type: n1 - Shaker"_s,
        u"Global types count after operations: 8"_s,
        u"Custom global types: [c1: Custom 1, c3: Pads, n1: Shaker]"_s,
        u"Local selected custom instruments: [gone: Gone, c1: Custom 1, n1: Custom 2]"_s,
        u"Added local type directly for gone: Gone Too"_s,
        u"Added global equivalent for c1: Custom 1"_s,
        u"Added global equivalent for n1: Shaker"_s,
        u"Final combined instruments: [Kick: Kick (custom: false), gone: Gone Too (custom: true), "
        u"c1: Custom 1 (custom: true), n1: Shaker (custom: true)]"_s,
    };
    int previous = -1;
    for (const QString &line : expected) {
        SCOPED_TRACE(line.toStdString());
        // A missing line has index -1, which is never greater than the previous one, so this one
        // check catches both an absent line and one out of order.
        ASSERT_GT(at(line), previous);
        previous = at(line);
    }
}

TEST_F(CustomInstrumentsStateTest, CommitWithoutChangesKeepsTheOrderAndTakesTheCatalogueNames) {
    // Snare stands before Kick here, the reverse of the catalogue, so a commit that rebuilt the
    // class in catalogue order would fail.
    stores.classes->instruments[0].types = {builtIn(u"Snare"_s, u"Old Snare"_s), builtIn(u"Kick"_s)};
    int catalogueNotified = 0;
    const auto listener = stores.catalogue->addListener([&] { ++catalogueNotified; });
    open(0).commit();
    stores.catalogue->removeListener(listener);
    EXPECT_EQ(namesOf(stores.classes->instruments[0].types), (QStringList{u"Snare"_s, u"Kick"_s}));
    // The class does change, since "Old Snare" becomes "Snare", but the catalogue's listeners must
    // not hear of it.
    EXPECT_EQ(catalogueNotified, 0) << "nothing renamed, added or removed";
}

TEST_F(CustomInstrumentsStateTest, CancelPutsBackTheSelectionsAndNames) {
    CustomInstrumentsState state = open(0);
    state._toggleInstrumentType(builtIn(u"Kick"_s), false);
    state._addNewCustomInstrument(ids({u"n1"_s}));
    state._deleteCustomInstrument(InstrumentType::custom(u"c1"_s, u"Custom 1"_s));
    state.acceptName(u"Snare"_s, u"Snare Top"_s);
    // The four edits above touch the selections, the new and deleted ids and the pending names, so
    // each of these has something to put back.
    state.cancel();
    // Kick is first again. Ticking it anew would have put it after Snare, so cancel restores the
    // order as well.
    EXPECT_EQ(idsOf(state._selectedDefaultTypes), (QStringList{u"Kick"_s, u"Snare"_s}));
    EXPECT_EQ(idsOf(state._selectedCustomTypes), QStringList{u"c1"_s});
    EXPECT_TRUE(state._newCustomIds.isEmpty());
    EXPECT_TRUE(state._deletedCustomIds.isEmpty());
    // With no rename pending, the type's own name is the answer.
    EXPECT_EQ(state.pendingName(u"Snare"_s), u"Snare"_s);
    EXPECT_FALSE(state.hasPendingName(u"n1"_s));
    EXPECT_EQ(stores.classIds(0), (QStringList{u"Kick"_s, u"Snare"_s, u"c1"_s}));
}

} // namespace
} // namespace kavrin
