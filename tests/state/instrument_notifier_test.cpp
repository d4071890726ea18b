/*
 * Drives a track store directly and checks what can be observed from outside: default values,
 * exact JSON text, the order and names of the tracks, and the number of notifications a call
 * sends. A typical test fills the store first and attaches the NotifyCount afterwards, so that the
 * filling is not counted, then makes the call and compares whole lists. The store shares its track
 * objects with the test, so a change made through a pointer the test still holds is seen by the
 * store. Expected values are written out in full, so a shift in order, spelling or numbering fails
 * a test.
 */
#include "state/instrument_notifier.h"

#include "log_capture.h"
#include "state_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::makeTrack;
using test::makeTracks;
using test::namesOf;

// Types come back in track order, with repeats and letter case kept, so one comparison shows where
// each track landed and whether any was lost or doubled.
QStringList typesOf(const InstrumentNotifier::Tracks &tracks) {
    QStringList types;
    for (const auto &track : tracks) {
        types << track->type;
    }
    return types;
}

// A key respelled in the code would still compile, but values saved under the old text would no
// longer be found. EXPECT_STREQ compares the characters, not the addresses.
TEST(InstrumentNotifier, PreferenceKeysKeepTheirStoredSpellings) {
    // Stored settings and preset files already hold these names.
    EXPECT_STREQ(importSettingKey::stripTreshold, "stripTreshold");
    EXPECT_STREQ(importSettingKey::stripTresholdLogic, "stripTresholdLogic");
    EXPECT_STREQ(importSettingKey::minimunTime, "minimunTime");
    EXPECT_STREQ(importSettingKey::colorCodeSettings, "colorCodeSettings");
    EXPECT_STREQ(importSettingKey::isStereoMonoActive, "isStereoMonoActive");
}

// The store is const and no setter has run, so these are the values in force before anything is
// loaded or chosen. Styles and logic settings are text ("3", "1"), while heights and times are
// numbers.
TEST(InstrumentNotifier, DefaultsOfTheImportSettings) {
    const InstrumentNotifier store;
    EXPECT_TRUE(store.tracks.empty());
    EXPECT_FALSE(store.presetName);
    EXPECT_EQ(store.renamingStyle, u"3");
    EXPECT_EQ(store.importSettings, u"1");
    EXPECT_EQ(store.clipRenameSettingsLogic, u"1");
    EXPECT_EQ(store.trackHeight, 2);
    EXPECT_EQ(store.colorCodeSettingsLogic, u"Color palette");
    EXPECT_TRUE(store.isStripSilenceActive);
    EXPECT_TRUE(store.isStereoMonoActive);
    EXPECT_EQ(store.stripTreshold, -90.0);
    EXPECT_EQ(store.stripDuration, 4000.0);
    EXPECT_EQ(store.clipStart, 336.0);
    EXPECT_EQ(store.clipEnd, 336.0);
    EXPECT_EQ(store.stripTresholdLogic, -80.0);
    EXPECT_EQ(store.minimunTime, 1.5);
    EXPECT_EQ(store.preAttack, 0.25);
    EXPECT_EQ(store.postRelease, 0.5);
    EXPECT_EQ(store.changes, Json::array());
    // Comparing the dumped text pins the key order (title, value, options) as well as the
    // contents. The values are strings, so a number 2 in place of "2" would fail here.
    EXPECT_EQ(store.stereoMono.dump(),
              R"([{"title":"Stereo file, mono content","value":"2","options":[{"value":"1","label":"No Conversion"},)"
              R"({"value":"2","label":"Convert to Mono"}]},)"
              R"({"title":"Stereo file, hard-panned L","value":"2","options":[{"value":"1","label":"No Conversion"},)"
              R"({"value":"2","label":"Convert to Mono, Left Channel"}]},)"
              R"({"title":"Stereo file, hard-panned R","value":"2","options":[{"value":"1","label":"No Conversion"},)"
              R"({"value":"2","label":"Convert to Mono, Right Channel"}]}])");
}

TEST(InstrumentNotifier, SettersAlwaysNotifyAndLeaveTheTracksAlone) {
    // Each entry pairs a label for the failure message with a call that hands the store a value
    // equal to the one it already holds. A setter that returned early on an unchanged value would
    // count 0 instead of 1.
    const std::vector<std::pair<const char *, std::function<void(InstrumentNotifier &)>>> setters = {
        {"renamingStyle", [](auto &s) { s.setRenamingStyle(s.renamingStyle); }},
        {"trackHeight", [](auto &s) { s.setTrackHeight(s.trackHeight); }},
        {"stripTreshold", [](auto &s) { s.setStripTreshold(s.stripTreshold); }},
        {"minimunTime", [](auto &s) { s.setMinimunTime(s.minimunTime); }},
        {"isStereoMonoActive", [](auto &s) { s.setStereoMonoActive(s.isStereoMonoActive); }},
        {"colorCodeSettings", [](auto &s) { s.setColorCodeSetting(s.colorCodeSettings); }},
        {"presetName", [](auto &s) { s.setPresetName(std::nullopt); }},
        {"stereoMono", [](auto &s) { s.setStereoMono(s.stereoMono); }},
        {"changes", [](auto &s) { s.setChanges(Json::array()); }},
    };
    for (const auto &[what, set] : setters) {
        // A new store for each setter keeps the counts apart. The lower-case track shows that a
        // setter, even the one for the renaming style, only stores its value: names change when a
        // method that applies the style is called.
        InstrumentNotifier store;
        store.setInstruments(makeTracks({{u"kick l"_s, u"drums"_s}}));
        test::NotifyCount heard(store);
        set(store);
        EXPECT_EQ(heard.count(), 1) << what;
        EXPECT_EQ(namesOf(store.tracks), QStringList{u"kick l"_s}) << what;
    }
}

TEST(InstrumentNotifier, ChangeLogEntriesKeepTheirShapes) {
    const auto track = makeTrack({u"Kick"_s, u"drums"_s});
    track->color = 0xFF112233;
    const Json rename = InstrumentNotifier::renameChange(*track, u"Kick"_s, u"Kick In"_s);
    // The key is given out at run time, so it is spliced into the expected text, without quotes
    // because it is a number. Here "id" comes first, while the move entry starts with "type";
    // comparing text holds both orders in place.
    EXPECT_EQ(rename.dump(),
              R"({"id":)" + std::to_string(track->key) + R"(,"type":"rename","old_name":"Kick","new_name":"Kick In"})");
    const Json move = InstrumentNotifier::moveChange(*track);
    // The colour is written as an unsigned number: 0xFF000000 is 4278190080, and 0x112233 adds
    // 1122867, which gives 4279312947. An instrument type that is not set is written as null, not
    // left out.
    EXPECT_EQ(move.dump(), R"({"type":"move","id":)" + std::to_string(track->key) +
                               R"(,"old_type":"drums","color":4279312947,"old_instrument_type":null})");
    track->instrumentType = u"Kick"_s;
    EXPECT_EQ(InstrumentNotifier::moveChange(*track).at("old_instrument_type"), "Kick");
}

TEST(InstrumentNotifier, StereoToMonoSummary) {
    struct Case {
        const char *mono;
        const char *left;
        const char *right;
        const char *expected;
    };
    // The eight rows are all the combinations of "1" and "2". With the first option at "2" the
    // result is "all" if both panning options are "2" too, otherwise "fake_stereo". With the first
    // at "1" it is "none" if both others are "1", otherwise "panning".
    const Case cases[] = {
        {"1", "1", "1", "none"},        {"2", "1", "1", "fake_stereo"}, {"2", "2", "1", "fake_stereo"},
        {"2", "1", "2", "fake_stereo"}, {"2", "2", "2", "all"},         {"1", "2", "1", "panning"},
        {"1", "1", "2", "panning"},     {"1", "2", "2", "panning"},
    };
    for (const Case &c : cases) {
        InstrumentNotifier store;
        Json options = InstrumentNotifier::defaultStereoMono();
        // The summary goes by position: 0 is mono content, 1 is hard-panned left, 2 is hard-panned
        // right. Reordering the default list would change what these lines set.
        options[0]["value"] = c.mono;
        options[1]["value"] = c.left;
        options[2]["value"] = c.right;
        store.setStereoMono(options);
        EXPECT_EQ(store.getStereoMonoSettings(), QString::fromLatin1(c.expected)) << c.mono << c.left << c.right;
    }
}

TEST(InstrumentNotifier, TrackListOperations) {
    InstrumentNotifier store;
    test::LogCapture log;
    test::NotifyCount heard(store);
    // A row gives name, type, instrument type and file path, in that order. These two tracks
    // differ in name but share a path, which the removal below depends on.
    const auto kick = makeTrack({u"Kick"_s, u"drums"_s, std::nullopt, u"/a/kick.wav"_s});
    const auto kickAgain = makeTrack({u"Kick copy"_s, u"drums"_s, std::nullopt, u"/a/kick.wav"_s});
    const auto bass = makeTrack({u"Bass"_s, u"bass"_s});
    const auto snare = makeTrack({u"Snare"_s, u"drums"_s});
    for (const auto &track : {kick, kickAgain, bass, snare}) {
        store.addInstrument(track);
    }
    // take() returns the count and starts again from zero, so each later figure covers only the
    // calls made since the previous take().
    EXPECT_EQ(heard.take(), 4);
    EXPECT_TRUE(log.contains(u"Added instrument: Bass"_s));

    store.removeInstrument(u"/a/kick.wav"_s);
    EXPECT_EQ(namesOf(store.tracks), (QStringList{u"Bass"_s, u"Snare"_s})) << "every track of that file";

    // The test and the store hold the same object, so marking it here is enough for the store to
    // find it. Selecting adds no notification of the store: the 2 counted below is one for each
    // removal call.
    snare->setIsSelected(true);
    store.removeSelectedInstruments();
    EXPECT_EQ(namesOf(store.tracks), QStringList{u"Bass"_s});
    EXPECT_EQ(heard.take(), 2);

    // The trip through JSON gives a track with the same contents but a new key. Updates match by
    // key, so the renamed copy finds no partner, and neither the list nor the count changes.
    const auto renamedBass = Instrument::fromJson(bass->toJson());
    renamedBass->name = u"Other"_s;
    store.updateInstrument(renamedBass);
    EXPECT_EQ(heard.take(), 0) << "a copy has its own key, so it replaces nothing";
    // This compares pointers, so it holds only if the original object is still in the list, not
    // merely one that looks the same.
    EXPECT_EQ(store.tracks[0], bass);

    store.clearInstruments();
    EXPECT_TRUE(store.tracks.empty());
    EXPECT_EQ(heard.take(), 1);
}

TEST(InstrumentNotifier, UpdateInstrumentReplacesTheTrackWithTheSameKey) {
    InstrumentNotifier store;
    const auto bass = makeTrack({u"Bass"_s, u"bass"_s});
    store.setInstruments({makeTrack({u"Kick"_s, u"drums"_s}), bass});
    test::NotifyCount heard(store);
    // Handing back the very object that is already stored still counts as an update and notifies
    // once. The track keeps its position, index 1.
    store.updateInstrument(bass);
    EXPECT_EQ(heard.count(), 1);
    EXPECT_EQ(store.tracks[1], bass);
}

TEST(InstrumentNotifier, SortByClassGroupsInListOrderThenPendingThenTheRest) {
    InstrumentNotifier store;
    store.setRenamingStyle(u"2"_s);
    store.setInstruments(makeTracks({
        {u"Snare"_s, u"drums"_s},
        {u"Wait"_s, u"Pending"_s},
        {u"Bass"_s, u"bass"_s}, // a class not in the list
        {u"Kick 10"_s, u"DRUMS"_s},
        {u"Noise"_s, u"others"_s},
        {u"Kick 2"_s, u"drums"_s},
        {u"Renamed"_s, u"old class name"_s}, // classified before its class was renamed
    }));
    // "Drums" is listed twice on purpose: a second pass for the same class must not collect its
    // tracks again. "Others" is missing, and the sort appends it to this list, which is passed by
    // reference.
    QStringList classNames{u"Drums"_s, u"Drums"_s};
    test::NotifyCount heard(store);
    store.sortInstrumentsByListOfStrings(classNames);

    EXPECT_EQ(classNames, (QStringList{u"Drums"_s, u"Drums"_s, u"Others"_s})) << "the caller's list gets Others";
    // Classes match whatever the letter case, so "DRUMS" joins the "Drums" group. The seven tracks
    // come out as three drums, one of others, the pending one, and then the two whose class is not
    // in the list.
    EXPECT_EQ(typesOf(store.tracks), (QStringList{u"drums"_s, u"DRUMS"_s, u"drums"_s, u"others"_s, u"Pending"_s,
                                                  u"bass"_s, u"old class name"_s}))
        << "no track lost, none twice";
    // Natural order compares the numbers as numbers, so "Kick 2" precedes "Kick 10", where plain
    // text order would reverse them. Style "2" then puts every name in upper case, the leftover
    // tracks included.
    EXPECT_EQ(namesOf(store.tracks),
              (QStringList{u"KICK 2"_s, u"KICK 10"_s, u"SNARE"_s, u"NOISE"_s, u"WAIT"_s, u"BASS"_s, u"RENAMED"_s}))
        << "natural order within a group, then the renaming style";
    EXPECT_EQ(heard.count(), 2);
}

TEST(InstrumentNotifier, SortByClassWithNothingToSortDoesNothing) {
    InstrumentNotifier store;
    store.setInstruments(makeTracks({{u"b"_s, u"drums"_s}, {u"a"_s, u"drums"_s}}));
    // An empty class list ends the call early: the tracks keep their order b, a, no notification
    // goes out, and "Others" is not appended.
    QStringList none;
    test::NotifyCount heard(store);
    store.sortInstrumentsByListOfStrings(none);
    EXPECT_EQ(namesOf(store.tracks), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_TRUE(none.isEmpty());

    // A store without tracks also returns before the caller's list is touched.
    InstrumentNotifier empty;
    QStringList names{u"Drums"_s};
    empty.sortInstrumentsByListOfStrings(names);
    EXPECT_EQ(names, QStringList{u"Drums"_s});
    EXPECT_EQ(heard.count(), 0);
}

TEST(InstrumentNotifier, SortByTypeGroupsNumbersRepeatsAndKeepsEveryTrack) {
    InstrumentNotifier store;
    store.setInstruments(makeTracks({
        {u"Snare"_s, u"drums"_s, u"Snare"_s},
        {u"Kick"_s, u"drums"_s, u"kick"_s},
        {u"Pad"_s, u"synth"_s, u"Pad"_s}, // a type not in the list
        {u"Kick 2"_s, u"drums"_s, u"KICK"_s},
        {u"Kick"_s, u"drums"_s, u"Kick"_s},
        {u"Loose"_s, u"others"_s}, // no instrument type at all
    }));
    const std::vector<InstrumentType> types{{u"Kick"_s, u"Kick"_s}, {u"Snare"_s, u"Snare"_s}, {u"Kick"_s, u"Kick"_s}};
    test::NotifyCount heard(store);
    store.sortInstrumentByInstrumentTypes(types);

    // The three kick types match in any letter case. Their tracks "Kick", "Kick 2" and "Kick" come
    // out as "Kick", "Kick 2", "Kick 2": the second plain "Kick" gets the 2, without regard to the
    // track already called that. Tracks with no listed type follow at the end, so all six are
    // still there.
    EXPECT_EQ(namesOf(store.tracks),
              (QStringList{u"Kick"_s, u"Kick 2"_s, u"Kick 2"_s, u"Snare"_s, u"Loose"_s, u"Pad"_s}))
        << "an existing 'Kick 2' is counted on its own; a type listed twice adds nothing";
    for (const auto &track : store.tracks) {
        EXPECT_EQ(track->nameText, track->name);
    }
    EXPECT_EQ(heard.count(), 1);

    // An empty type list returns without notifying, so the count stays at 1.
    store.sortInstrumentByInstrumentTypes({});
    EXPECT_EQ(heard.count(), 1);
}

TEST(InstrumentNotifier, CheckDuplicatesNumbersNamesAndRestoresUnclassifiedOnes) {
    struct Case {
        const char *what;
        std::vector<test::TrackRow> tracks;
        bool isRenaming;
        QStringList expected;
    };
    // Repeats are numbered from the top down, so the last track keeps the plain name: three "Kick"
    // become "Kick 3", "Kick 2", "Kick". Without renaming, tracks of type "others" go back to
    // their file name, with every ".wav" taken out: "snare.wav.bottom.wav" gives "snare.bottom".
    // While renaming, "others" keep their numbered name, and only the track with an empty type
    // falls back to its file name, "sn".
    const std::vector<Case> cases = {
        {"three alike",
         {{u"Kick"_s, u"drums"_s}, {u"Kick"_s, u"drums"_s}, {u"Kick"_s, u"drums"_s}},
         false,
         {u"Kick 3"_s, u"Kick 2"_s, u"Kick"_s}},
        {"others get their file names",
         {{u"Snare"_s, u"others"_s, std::nullopt, u"/x/snare top.wav"_s},
          {u"Snare"_s, u"others"_s, std::nullopt, u"/x/snare.wav.bottom.wav"_s}},
         false,
         {u"snare top"_s, u"snare.bottom"_s}},
        {"renaming keeps numbered others, not empty types",
         {{u"Snare"_s, u"others"_s}, {u"Snare"_s, u""_s, std::nullopt, u"/x/sn.wav"_s}},
         true,
         {u"Snare 2"_s, u"sn"_s}},
    };
    for (const Case &c : cases) {
        InstrumentNotifier store;
        store.setInstruments(makeTracks(c.tracks));
        test::NotifyCount heard(store);
        store.checkDuplicates(c.isRenaming);
        EXPECT_EQ(namesOf(store.tracks), c.expected) << c.what;
        for (const auto &track : store.tracks) {
            EXPECT_EQ(track->nameText, track->name) << c.what;
        }
        EXPECT_EQ(heard.count(), 1) << c.what;
    }
}

TEST(InstrumentNotifier, RenamingStyleFromNamesOrFromTheEditors) {
    struct Case {
        const char *style;
        QString name;
        QString expected;
    };
    const Case cases[] = {
        {"2", u"kick l"_s, u"KICK L"_s},
        {"4", u"Kick_R"_s, u"kick_R"_s},
        {"1", u""_s, u""_s},
    };
    for (const Case &c : cases) {
        InstrumentNotifier store;
        store.setRenamingStyle(QString::fromLatin1(c.style));
        store.setInstruments({makeTrack({c.name, u"drums"_s})});
        // The editor text is made to differ from the name, to show that this method reads the name
        // and then overwrites both fields with the styled result.
        store.tracks[0]->nameText = u"edited"_s;
        store.changeRenamingStyleToInstruments();
        EXPECT_EQ(store.tracks[0]->name, c.expected) << c.style;
        EXPECT_EQ(store.tracks[0]->nameText, c.expected) << c.style;
    }

    InstrumentNotifier store;
    store.setRenamingStyle(u"2"_s);
    store.setInstruments({makeTrack({u"kick"_s, u"drums"_s})});
    // setCasingStyle works the other way round: it reads the editor text, writes the styled form
    // to the name, and leaves the editor text alone.
    store.tracks[0]->nameText = u"typed in"_s;
    test::NotifyCount heard(store);
    store.setCasingStyle();
    EXPECT_EQ(store.tracks[0]->name, u"TYPED IN"_s) << "the editor's text is the source";
    EXPECT_EQ(store.tracks[0]->nameText, u"typed in"_s) << "and the editor is left as it is";
    EXPECT_EQ(heard.count(), 1);
}

// Without a name the class is found by its id alone, as "Drums" is in the recolouring test. Giving
// a name makes the displayed name differ from the id.
InstrumentClass classWithTypes(const QString &id, quint32 color, std::vector<InstrumentType> types = {},
                          std::optional<QString> name = std::nullopt) {
    return InstrumentClass({.color = color, .id = id, .types = std::move(types), .name = std::move(name)});
}

TEST(InstrumentNotifier, RecolouringFindsEveryClassByDisplayNameOrId) {
    const std::vector<InstrumentClass> classes = {
        classWithTypes(u"Drums"_s, 0xFF000001),
        classWithTypes(u"Backing Vocal"_s, 0xFF000002),
        classWithTypes(u"Keys"_s, 0xFF000003, {}, u"Synths and keys"_s),
    };
    InstrumentNotifier store;
    store.setInstruments(makeTracks({
        {u"a"_s, u"drums"_s},
        {u"b"_s, u"backing vocal"_s},
        {u"c"_s, u"synths and keys"_s}, // classified after the rename
        {u"d"_s, u"keys"_s},            // classified before it
        {u"e"_s, u"others"_s},
        {u"f"_s, u""_s},
    }));
    test::NotifyCount heard(store);
    store.reColorInstruments(classes);
    std::vector<quint32> colours;
    for (const auto &track : store.tracks) {
        colours.push_back(track->color);
    }
    // "Keys" matches under both its display name and its id, so tracks c and d get the same
    // colour. Tracks whose type fits no class get 0xFF000000, not the colour they had. One
    // notification covers the whole pass.
    EXPECT_EQ(colours, (std::vector<quint32>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000003, 0xFF000000, 0xFF000000}));
    EXPECT_EQ(heard.count(), 1);
}

TEST(InstrumentNotifier, InstrumentClassOfATrack) {
    // The first class has no types, so a lookup must pass over it even when its id fits. The
    // second has a type id, a type name, a class id and a class name that all differ, so each way
    // of matching can be told apart.
    const std::vector<InstrumentClass> classes = {
        classWithTypes(u"Empty"_s, 0, {}, u"Matches nothing"_s),
        classWithTypes(u"Drums"_s, 0, {{u"Kick"_s, u"Bass drum"_s}}, u"Beats"_s),
        classWithTypes(u"Vox"_s, 0, {{u"Vocal"_s, u"Vocal"_s}}),
    };
    struct Case {
        std::optional<QString> instrumentType;
        QString expected;
    };
    const Case cases[] = {
        {u"KICK"_s, u"Beats"_s},      // the type's id, any case
        {u"bass drum"_s, u"Beats"_s}, // the type's name
        {u"drums"_s, u"Beats"_s},     // the class's id
        {u"empty"_s, u"Others"_s},    // a class without types never matches
        {u"Guitar"_s, u"Others"_s},   {std::nullopt, u"Others"_s},
    };
    for (const Case &c : cases) {
        // The track's own type is empty, so only its instrument type can decide the result. What
        // comes back is the display name of the class, "Beats" rather than "Drums".
        const auto track = makeTrack({u"t"_s, u""_s, c.instrumentType});
        EXPECT_EQ(InstrumentNotifier::getInstrumentClass(classes, *track), c.expected)
            << c.instrumentType.value_or(u"(none)"_s).toStdString();
    }
}

} // namespace
} // namespace kavrin
