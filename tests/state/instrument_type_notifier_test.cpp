/*
 * Checks a catalogue of instrument types that starts with a built-in list and, a moment later,
 * merges in the custom types kept as JSON text in a preferences store. The merge runs from the
 * event loop, not in the constructor, so most tests build the catalogue, wait for the merge and
 * only then count, change or inspect. Each test reads the stored text straight from the
 * preferences, which shows what a change really wrote. Small preference classes that refuse writes
 * or count reads stand in for a full disk and for a store destroyed too early.
 */
#include "state/instrument_type_notifier.h"

#include "base/async/errors.h"
#include "log_capture.h"
#include "run_task.h"
#include "state_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString kKey = QString::fromLatin1(InstrumentTypeNotifier::storageKey);

// With no text the key stays absent, which the catalogue treats as nothing stored, not as damage.
// The preferences are shared, so a test can still look into them while the catalogue uses them.
std::shared_ptr<MemoryPreferences> storedWith(const std::optional<QString> &text) {
    auto preferences = std::make_shared<MemoryPreferences>();
    if (text) {
        preferences->setValue(kKey, *text);
    }
    return preferences;
}

// Spins the event loop until the merge is marked as done. A failed ASSERT leaves only this helper,
// so the calling test would carry on after the failure is recorded.
void waitForMerge(const InstrumentTypeNotifier &catalogue) {
    ASSERT_TRUE(test::spinUntil([&] { return catalogue.storedTypesMerged(); }));
}

// Returns the first match, which matters for "Clap", listed twice. The pointer leads into the
// catalogue's own list, so use it before the next add, remove or merge.
const InstrumentType *findId(const InstrumentTypeNotifier &catalogue, const QString &id) {
    for (const InstrumentType &type : catalogue.instrumentTypes) {
        if (type.id == id) {
            return &type;
        }
    }
    return nullptr;
}

TEST(InstrumentTypeNotifier, BuiltInCatalogue) {
    const auto types = InstrumentTypeNotifier::builtInTypes();
    // 116 entries but 115 distinct ids, since "Clap" stands at both index 43 and index 115. Later
    // tests count on from 116, so a change to the built-in list moves their figures too.
    ASSERT_EQ(types.size(), 116u);
    EXPECT_EQ(types.front().id, u"Percussion");
    EXPECT_EQ(types[43].id, u"Clap");
    EXPECT_EQ(types[115].id, u"Clap");
    EXPECT_EQ(types[23].id, u"Afoxé");
    std::set<QString> ids;
    for (const InstrumentType &type : types) {
        ids.insert(type.id);
        EXPECT_FALSE(type.isCustom) << type.id.toStdString();
        if (type.id == u"Backing vocal") {
            EXPECT_EQ(type.name, u"Backing Vocal");
        } else {
            EXPECT_EQ(type.name, type.id);
        }
    }
    EXPECT_EQ(ids.size(), 115u);
}

TEST(InstrumentTypeNotifier, StoredCustomTypesArriveAMomentLaterWithOneNotification) {
    // Of the five entries three are new: "Conga drum", "Bells" and "Gong". "Kick" is a built-in id
    // and the second "Conga drum" repeats the first, so both are passed over, and the list grows
    // from 116 to 119.
    InstrumentTypeNotifier catalogue(storedWith(
        uR"([{"id":"Conga drum","name":"Conga Drum","isCustom":true},{"id":"Kick","name":"My kick","isCustom":true},)"
        uR"({"id":"Bells"},{"id":"Gong","name":null,"isCustom":null},{"id":"Conga drum","name":"again","isCustom":true}])"_s));
    EXPECT_EQ(catalogue.instrumentTypes.size(), 116u) << "the built-in list first";
    // Attaching the counter after construction still catches the merge, because the merge has to
    // wait for the event loop.
    test::NotifyCount heard(catalogue);
    waitForMerge(catalogue);
    EXPECT_EQ(heard.count(), 1);
    ASSERT_EQ(catalogue.instrumentTypes.size(), 119u);

    const InstrumentType &conga = catalogue.instrumentTypes[116];
    EXPECT_EQ(conga.id, u"Conga drum");
    EXPECT_EQ(conga.name, u"Conga Drum");
    EXPECT_TRUE(conga.isCustom);
    EXPECT_EQ(findId(catalogue, u"Kick"_s)->name, u"Kick") << "a built-in id is not taken over";
    EXPECT_EQ(catalogue.instrumentTypes[117].name, u"Bells") << "a missing name is the id";
    EXPECT_FALSE(catalogue.instrumentTypes[117].isCustom) << "a missing flag counts as false";
    EXPECT_EQ(catalogue.instrumentTypes[118].name, u"Gong");
    EXPECT_FALSE(catalogue.instrumentTypes[118].isCustom);
}

const QString kBackupKey = QString::fromLatin1(InstrumentTypeNotifier::backupKey);

// Counts captured lines by their level mark, so a test can check how many entries were reported
// without tying itself to the wording.
int errorLines(const test::LogCapture &log) {
    return int(log.lines().filter(u"[ERROR"_s).size());
}

TEST(InstrumentTypeNotifier, AnUnreadableStoredListIsKeptBackedUpAndItsReadableTypesMerged) {
    // Text that is no JSON, or no list, counts as one unreadable whole and sends no notification.
    // A list whose entries are bad still notifies once, as does an absent key. In the last row
    // {"id":5} and "x" are the two unreadable entries, and "Gong" and "Tabla" on either side are
    // still merged.
    const struct {
        std::optional<QString> stored;
        QStringList kept;   // custom ids merged in
        int unreadable;     // entries (or the whole) logged at error level
        int notifications;
        QString savedAfterAdd;
    } cases[] = {
        {std::nullopt, {}, 0, 1, uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {u"not json"_s, {}, 1, 0, uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        // Refused before a tree exists: writing out an entry this deep for the log would crash.
        {u"["_s + QString(130'000, u'[') + QString(130'000, u']') + u"]"_s, {}, 1, 0,
         uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {uR"({"id":"Gong","isCustom":true})"_s, {}, 1, 0, uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {u"[1]"_s, {}, 1, 1, uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {uR"([{"name":"no id"}])"_s, {}, 1, 1, uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {uR"([{"id":"Gong","isCustom":true},{"id":"Bells","name":7}])"_s, {u"Gong"_s}, 1, 1,
         uR"([{"id":"Gong","name":"Gong","isCustom":true},{"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
        {uR"([{"id":5},{"id":"Gong","name":"G","isCustom":true},"x",{"id":"Tabla","isCustom":true}])"_s,
         {u"Gong"_s, u"Tabla"_s}, 2, 1,
         uR"([{"id":"Gong","name":"G","isCustom":true},{"id":"Tabla","name":"Tabla","isCustom":true},)"
         uR"({"id":"Surdo 2","name":"Surdo 2","isCustom":true}])"_s},
    };
    for (const auto &c : cases) {
        // The trace is cut to 60 characters because one of the cases is a text of 260,002
        // brackets.
        SCOPED_TRACE(c.stored.value_or(u"(absent)"_s).left(60).toStdString());
        auto preferences = storedWith(c.stored);
        // The capture has to exist before the catalogue, or errors logged while the stored list is
        // read could be missed.
        test::LogCapture log;
        InstrumentTypeNotifier catalogue(preferences);
        test::NotifyCount heard(catalogue);
        waitForMerge(catalogue);
        EXPECT_EQ(heard.count(), c.notifications);
        EXPECT_EQ(errorLines(log), c.unreadable);
        QStringList custom;
        for (const InstrumentType &type : catalogue.instrumentTypes) {
            if (type.isCustom) {
                custom << type.id;
            }
        }
        EXPECT_EQ(custom, c.kept);
        EXPECT_EQ(catalogue.instrumentTypes.size(), 116u + c.kept.size());
        // Reading leaves the stored text alone; a damaged one is copied first.
        EXPECT_EQ(preferences->getString(kKey), c.stored);
        // The copy is the stored text exactly as it was, including the readable entries. With
        // nothing unreadable, the backup key is not written at all.
        EXPECT_EQ(preferences->getString(kBackupKey), c.unreadable > 0 ? c.stored : std::nullopt);

        // The user's own change saves what could be read, and the copy stays.
        catalogue.addInstrumentType(InstrumentType::custom(u"Surdo 2"_s, u"Surdo 2"_s));
        EXPECT_EQ(preferences->getString(kKey), c.savedAfterAdd);
        EXPECT_EQ(preferences->getString(kBackupKey), c.unreadable > 0 ? c.stored : std::nullopt);
    }
}

TEST(InstrumentTypeNotifier, AChangeBeforeTheMergeIsSavedOnlyAfterTheStoredListIsIn) {
    auto preferences = storedWith(uR"([{"id":"Gong","name":"G","isCustom":true}])"_s);
    InstrumentTypeNotifier catalogue(preferences);
    // At this point the catalogue doesn't know about "Gong" yet. Saving at once would write a list
    // with only "Surdo 2" and lose the stored type, so the save is held back until the merge.
    catalogue.addInstrumentType(InstrumentType::custom(u"Surdo 2"_s, u"Surdo 2"_s));
    EXPECT_EQ(preferences->getString(kKey), uR"([{"id":"Gong","name":"G","isCustom":true}])"_s);
    waitForMerge(catalogue);
    // "Surdo 2" comes first because it was already in memory when the stored types were appended.
    EXPECT_EQ(preferences->getString(kKey),
              uR"([{"id":"Surdo 2","name":"Surdo 2","isCustom":true},{"id":"Gong","name":"G","isCustom":true}])"_s);
}

// Takes every value except the backup copy.
class NoBackupPreferences : public MemoryPreferences {
public:
    // Only the backup key is refused. The test's own setup and any save of the list itself would
    // go through, so an unchanged list shows that the catalogue held back, not that the write
    // failed.
    void setValue(const QString &key, const QVariant &value) override {
        if (key == kBackupKey) {
            throw Failure("the disk is full");
        }
        MemoryPreferences::setValue(key, value);
    }
};

TEST(InstrumentTypeNotifier, AnUnreadableListThatCannotBeCopiedIsNeverOverwritten) {
    // One entry is readable and one is not. Saving the readable part would drop the other for
    // good, and here no copy of it exists.
    const QString damaged = uR"([{"id":"Gong","isCustom":true},{"id":7}])"_s;
    auto preferences = std::make_shared<NoBackupPreferences>();
    preferences->setValue(kKey, damaged);
    test::LogCapture log;
    InstrumentTypeNotifier catalogue(preferences);
    waitForMerge(catalogue);
    EXPECT_NE(findId(catalogue, u"Gong"_s), nullptr);
    catalogue.addInstrumentType(InstrumentType::custom(u"Surdo 2"_s, u"Surdo 2"_s));
    // Adding and removing both lead to a save, so both are tried against the damaged text.
    catalogue.removeInstrumentType(InstrumentType::custom(u"Gong"_s, u"Gong"_s));
    EXPECT_EQ(preferences->getString(kKey), damaged);
    EXPECT_TRUE(log.contains(u"Custom instruments not saved"_s));
    EXPECT_NE(findId(catalogue, u"Surdo 2"_s), nullptr) << "the change still holds for the run";
}

// Counts the reads of the stored list.
class CountingPreferences : public MemoryPreferences {
public:
    // Counts each call, whatever the key. The method is const, so the counter has to be mutable.
    std::optional<QVariant> value(const QString &key) const override {
        ++reads;
        return MemoryPreferences::value(key);
    }
    mutable int reads = 0;
};

TEST(InstrumentTypeNotifier, AStoreGoneBeforeItsMergeRanIsLeftAlone) {
    auto preferences = std::make_shared<CountingPreferences>();
    preferences->setValue(kKey, uR"([{"id":"Gong","isCustom":true}])"_s);
    // The catalogue is destroyed before the event loop gets a turn, while its merge is still
    // pending. Waiting for the second catalogue then runs the loop; a merge of the first would
    // read the list as well and make the count 2.
    std::make_unique<InstrumentTypeNotifier>(preferences).reset();
    InstrumentTypeNotifier later(preferences);
    waitForMerge(later);
    EXPECT_NE(findId(later, u"Gong"_s), nullptr);
    EXPECT_EQ(preferences->reads, 1) << "the merge of the store that is gone never ran";
}

TEST(InstrumentTypeNotifier, SavesOnlyCustomTypesInTheStoredForm) {
    auto preferences = storedWith(std::nullopt);
    InstrumentTypeNotifier catalogue(preferences);
    waitForMerge(catalogue);
    test::LogCapture log;
    test::NotifyCount heard(catalogue);

    // The list in memory changes, so listeners are told, but there is nothing custom to save and
    // the key stays absent.
    catalogue.addInstrumentType({u"Gong"_s, u"Gong"_s, false});
    EXPECT_EQ(heard.take(), 1);
    EXPECT_FALSE(preferences->contains(kKey)) << "a type that is not custom is never stored";

    // Two adds but one notification: "Kick" is already a built-in id, so the second call is
    // ignored. In the stored text the quotes are escaped, while the accented letter is kept as it
    // is.
    catalogue.addInstrumentType(InstrumentType::custom(u"Afoxé 2"_s, u"Afoxé \"big\""_s));
    catalogue.addInstrumentType(InstrumentType::custom(u"Kick"_s, u"Mine"_s));
    EXPECT_EQ(heard.take(), 1) << "an id already there changes nothing";
    EXPECT_EQ(preferences->getString(kKey), uR"([{"id":"Afoxé 2","name":"Afoxé \"big\"","isCustom":true}])"_s);
    EXPECT_TRUE(log.contains(u"Custom instruments saved to storage"_s));

    // The type to rename is found by its id; the name inside the object passed in plays no part.
    catalogue.updateInstrumentTypeName(InstrumentType::custom(u"Afoxé 2"_s, u"ignored"_s), u"Afoxé B"_s);
    EXPECT_EQ(preferences->getString(kKey), uR"([{"id":"Afoxé 2","name":"Afoxé B","isCustom":true}])"_s);

    catalogue.updateInstrumentTypeName({u"Kick"_s, u"Kick"_s, false}, u"Bass drum"_s);
    EXPECT_EQ(findId(catalogue, u"Kick"_s)->name, u"Bass drum");
    EXPECT_EQ(preferences->getString(kKey), uR"([{"id":"Afoxé 2","name":"Afoxé B","isCustom":true}])"_s)
        << "renaming a built-in type lasts only for the run";

    // Removing the last custom type stores an empty list, "[]", and does not delete the key.
    catalogue.removeInstrumentType(InstrumentType::custom(u"Afoxé 2"_s, u"Passed name"_s));
    EXPECT_EQ(preferences->getString(kKey), u"[]"_s);
    EXPECT_TRUE(log.contains(u"Removed instrument Afoxé 2, Passed name"_s)) << "the name passed in, not the stored one";
}

TEST(InstrumentTypeNotifier, RemovingClapTakesTheFirstOfTheTwo) {
    InstrumentTypeNotifier catalogue(storedWith(std::nullopt));
    waitForMerge(catalogue);
    test::NotifyCount heard(catalogue);
    catalogue.removeInstrumentType({u"Clap"_s, u"Clap"_s, false});
    // The entry at index 43 is gone, so "Crash" moves up into its place, while the "Clap" at the
    // end remains. The unknown id removed afterwards sends no notification, which leaves the count
    // at 1.
    ASSERT_EQ(catalogue.instrumentTypes.size(), 115u);
    EXPECT_EQ(catalogue.instrumentTypes[43].id, u"Crash");
    EXPECT_EQ(catalogue.instrumentTypes.back().id, u"Clap");
    catalogue.removeInstrumentType({u"Nothing"_s, u"Nothing"_s, false});
    EXPECT_EQ(heard.count(), 1);
}

// Refuses every write but reads normally, so the merge finds an empty store and only the later
// save fails.
class RefusingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &, const QVariant &) override { throw Failure("the disk is full"); }
};

TEST(InstrumentTypeNotifier, AFailedSaveIsLoggedAndChangesNothingInMemory) {
    InstrumentTypeNotifier catalogue(std::make_shared<RefusingPreferences>());
    waitForMerge(catalogue);
    test::LogCapture log;
    // The failure is caught and logged inside the call. The new type is not rolled back, so it can
    // be used until the program ends.
    catalogue.addInstrumentType(InstrumentType::custom(u"Gong"_s, u"Gong"_s));
    EXPECT_TRUE(log.contains(u"Error saving custom instruments: the disk is full"_s));
    EXPECT_NE(findId(catalogue, u"Gong"_s), nullptr);
}

TEST(InstrumentTypeNotifier, CustomTypesSurviveARestartThroughTheSettingsFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(u"settings.ini"_s);
    {
        InstrumentTypeNotifier first(std::make_shared<SettingsPreferences>(file));
        waitForMerge(first);
        // The comma and the slash are there because a comma separates list items in an INI file;
        // the text must come back in one piece.
        first.addInstrumentType(InstrumentType::custom(u"Gong, large"_s, u"Gong / large"_s));
        first.removeInstrumentType({u"Kick"_s, u"Kick"_s, false});
    }
    InstrumentTypeNotifier second(std::make_shared<SettingsPreferences>(file));
    waitForMerge(second);
    // 116 built-in types plus the one custom type. Removing "Kick" was not stored, since only
    // custom types are, so the new catalogue has it again.
    ASSERT_EQ(second.instrumentTypes.size(), 117u) << "the removed built-in type is back";
    EXPECT_EQ(second.instrumentTypes.back().name, u"Gong / large");
    EXPECT_TRUE(second.instrumentTypes.back().isCustom);
}

TEST(InstrumentTypeNotifier, LoadingReadsTheStoredListDirectly) {
    InstrumentTypeNotifier catalogue(storedWith(uR"([{"id":"Gong","name":"G","isCustom":true}])"_s));
    // The loader returns the stored types without the built-in ones and needs no wait for the
    // merge. Turning its result back into text gives the stored form again.
    const auto loaded = test::runTask(catalogue.loadCustomInstrumentTypes());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, u"G");
    EXPECT_EQ(InstrumentTypeNotifier::storedText(loaded), uR"([{"id":"Gong","name":"G","isCustom":true}])"_s);
}

} // namespace
} // namespace kavrin
