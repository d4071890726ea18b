/*
 * Checks what happens when import settings are confirmed: they are saved to preferences, the
 * tracks are recoloured and sorted by their instrument type, listeners are told once, and the
 * class list goes to the backend if there is one. The tests share a rig whose notifiers come from
 * one provider container, so a call that gets only the container changes the same objects the test
 * inspects. Saving comes first, and a write that throws stops everything after it.
 */
#include "engines/daw/protools_data_ops/import_settings_ops.h"

#include "base/async/errors.h"
#include "engines/services/supabase_client.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <gtest/gtest.h>

#include <QMetaType>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The colours a style can give to all tracks: the default one for "Default", black for "None".
constexpr quint32 kDefault = 0xFF102E52;
constexpr quint32 kBlack = 0xFF000000;
// The colour each rig track starts with. No class uses it, so finding it later means the track was
// not recoloured.
constexpr quint32 kUntouched = 0xFF333333;
constexpr quint32 kDrums = 0xFFAA0000;
constexpr quint32 kPerc = 0xFF00AA00;

// Keeps every write in order and refuses the one key it is told to.
class RecordingPreferences : public MemoryPreferences {
public:
    QString refuse;
    // Accepted writes only, in call order. The values stay QVariants so that a test can check
    // their type too.
    std::vector<std::pair<QString, QVariant>> writes;

    void setValue(const QString &key, const QVariant &value) override {
        if (key == refuse) {
            // Thrown before the write is recorded or stored, so a refused key shows up in neither
            // place.
            throw Failure(u"The store is read-only"_s);
        }
        writes.emplace_back(key, value);
        MemoryPreferences::setValue(key, value);
    }
};

InstrumentClass makeClass(const QString &id, quint32 color, const QStringList &typeIds) {
    std::vector<InstrumentType> types;
    for (const QString &typeId : typeIds) {
        types.push_back({typeId, typeId, false});
    }
    return InstrumentClass(InstrumentClass::Args{.color = color, .id = id, .types = std::move(types)});
}

// Without a type the track can't belong to any class.
std::shared_ptr<Instrument> makeTrack(const QString &name, std::optional<QString> instrumentType) {
    auto track = Instrument::create({.color = kUntouched, .name = name});
    track->nameText = name;
    track->instrumentType = std::move(instrumentType);
    return track;
}

struct Rig {
    std::shared_ptr<RecordingPreferences> preferences = std::make_shared<RecordingPreferences>();
    // Takes the preferences, so it has to be declared after them and before the notifiers that are
    // read from it.
    ProviderContainer providers{preferences};
    std::shared_ptr<InstrumentNotifier> settings = providers.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = providers.read(instrumentProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);

    // Drums holds "kick" and "shaker", Perc holds "Shaker" too: the later class wins it.
    Rig() {
        classes->setInstrumentClasses({makeClass(u"Drums"_s, kDrums, {u"kick"_s, u"shaker"_s}),
                                       makeClass(u"Perc"_s, kPerc, {u"Shaker"_s})});
        // The types differ in case from the class lists to show that matching ignores it: "KICK"
        // finds "kick", and "shaker" finds the entries of both classes. Fx has a type that no
        // class holds, and Loop has none.
        settings->setInstruments({makeTrack(u"Kick"_s, u"KICK"_s), makeTrack(u"Shaker"_s, u"shaker"_s),
                                  makeTrack(u"Fx"_s, u"fx"_s), makeTrack(u"Loop"_s, std::nullopt)});
    }
    std::vector<quint32> colours() const {
        std::vector<quint32> out;
        for (const auto &track : settings->tracks) {
            out.push_back(track->color);
        }
        return out;
    }
    QStringList names() const {
        QStringList out;
        for (const auto &track : settings->tracks) {
            out << track->name;
        }
        return out;
    }
};

TEST(SaveSettings, WritesEveryKeyInOrderWithItsType) {
    Rig rig;
    // These three differ from their defaults, so the test sees current values being saved and not
    // fixed ones.
    rig.settings->setTrackHeight(7);
    rig.settings->setColorCodeSettingLogic(u"Auto (24)"_s);
    rig.settings->setStereoMonoActive(false);
    saveSettings(*rig.preferences, rig.classes->instruments, *rig.settings);

    struct Expected {
        const char *key;
        QMetaType::Type type;
        QVariant value;
    };
    const std::vector<Expected> expected = {
        {"classesConfigTest1", QMetaType::QString, encodeInstrumentClasses(rig.classes->instruments)},
        {"isStripSilenceActive", QMetaType::Bool, true},
        {"isPreferencesSetTest", QMetaType::Bool, true},
        {"isStereoMonoActive", QMetaType::Bool, false},
        {"renamingStyle", QMetaType::QString, u"3"_s},
        {"importSettings", QMetaType::QString, u"1"_s},
        {"importSettingsLogic", QMetaType::QString, u"1"_s},
        {"clipRenameSettings", QMetaType::QString, u"1"_s},
        {"clipRenameSettingsLogic", QMetaType::QString, u"1"_s},
        {"trackRenameSettings", QMetaType::QString, u"1"_s},
        {"colorCodeSettings", QMetaType::QString, u"Color palette"_s},
        {"colorCodeSettingsLogic", QMetaType::QString, u"Auto (24)"_s},
        {"trackHeight", QMetaType::Int, 7},
        {"presetName", QMetaType::QString, QString()},
    };
    // Must stop the test on a mismatch, since the loop below indexes the writes by the expected
    // count.
    ASSERT_EQ(rig.preferences->writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(rig.preferences->writes[i].first, QString::fromLatin1(expected[i].key));
        // The type is checked on its own because QVariant can call two values of different numeric
        // types equal.
        EXPECT_EQ(rig.preferences->writes[i].second.typeId(), int(expected[i].type));
        EXPECT_EQ(rig.preferences->writes[i].second, expected[i].value);
    }
}

TEST(SaveSettings, ClassListIsIndentedJsonThatReadsBackAndEmptyIsBrackets) {
    EXPECT_EQ(encodeInstrumentClasses({}), u"[]"_s);
    Rig rig;
    const QString text = encodeInstrumentClasses(rig.classes->instruments);
    // Colours are stored as plain decimal numbers: 0xFFAA0000 is 4289331200.
    EXPECT_TRUE(text.startsWith(u"[\n  {\n    \"id\": \"Drums\",\n    \"name\": \"Drums\",\n    \"color\": 4289331200,"_s))
        << text.toStdString();
    const Json parsed = Json::parse(text.toStdString());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(InstrumentClass::fromJson(parsed[1]).types.front().id, u"Shaker"_s);
}

TEST(SaveSettings, ARefusedWriteStopsAtThatKey) {
    Rig rig;
    // This is the fifth key written. isStereoMonoActive comes just before it and stays stored, as
    // nothing is rolled back; presetName is the last and is never reached.
    rig.preferences->refuse = u"renamingStyle"_s;
    EXPECT_THROW(saveSettings(*rig.preferences, rig.classes->instruments, *rig.settings), Failure);
    EXPECT_TRUE(rig.preferences->contains(u"isStereoMonoActive"_s));
    EXPECT_FALSE(rig.preferences->contains(u"renamingStyle"_s));
    EXPECT_FALSE(rig.preferences->contains(u"presetName"_s));
}

struct RecolourCase {
    // No value is a case of its own, next to RunningDaw::none.
    std::optional<RunningDaw> daw;
    const char *proToolsStyle;
    const char *logicStyle;
    // Kick, Shaker, Fx (no class), Loop (no type).
    std::vector<quint32> colours;
};

class RecolorTracks : public testing::TestWithParam<RecolourCase> {};

TEST_P(RecolorTracks, FollowsTheStyleOfTheDetectedDaw) {
    const RecolourCase &param = GetParam();
    Rig rig;
    rig.utility->daw = param.daw;
    rig.settings->colorCodeSettings = QString::fromLatin1(param.proToolsStyle);
    rig.settings->colorCodeSettingsLogic = QString::fromLatin1(param.logicStyle);
    recolorTracks(*rig.settings, *rig.classes, *rig.utility);
    EXPECT_EQ(rig.colours(), param.colours);
}

// In rig order: Kick gets the colour of Drums, Shaker that of Perc as the later class, and Fx and
// Loop keep theirs because no class matches.
const std::vector<quint32> palette = {kDrums, kPerc, kUntouched, kUntouched};
const std::vector<quint32> allDefault(4, kDefault);
const std::vector<quint32> allBlack(4, kBlack);
const std::vector<quint32> unchanged(4, kUntouched);

// The Logic style counts only when the DAW is exactly logic; none, both and no value all use the
// Pro Tools style. The same word can act differently: "None" paints black for Pro Tools but
// changes nothing for Logic, and "Auto (24)" gives the default colour for Logic but changes
// nothing for Pro Tools.
INSTANTIATE_TEST_SUITE_P(
    DawAndStyle, RecolorTracks,
    testing::Values(RecolourCase{RunningDaw::proTools, "Color palette", "Auto (24)", palette},
                    RecolourCase{RunningDaw::logic, "None", "Color palette", palette},
                    RecolourCase{RunningDaw::proTools, "Default", "Color palette", allDefault},
                    RecolourCase{RunningDaw::logic, "None", "Default", allDefault},
                    RecolourCase{RunningDaw::logic, "None", "Auto (96)", allDefault},
                    RecolourCase{RunningDaw::logic, "None", "Auto (24)", allDefault},
                    RecolourCase{RunningDaw::proTools, "None", "Color palette", allBlack},
                    RecolourCase{RunningDaw::none, "None", "Color palette", allBlack},
                    RecolourCase{RunningDaw::both, "None", "Default", allBlack},
                    RecolourCase{std::nullopt, "Default", "None", allDefault},
                    RecolourCase{RunningDaw::logic, "Default", "None", unchanged},
                    RecolourCase{RunningDaw::proTools, "Auto (24)", "Default", unchanged},
                    RecolourCase{RunningDaw::proTools, "Something else", "Default", unchanged}));

TEST(ConfirmImportSettings, RecoloursSortsByTypeOrderAndNotifiesTheTracksOnce) {
    Rig rig;
    // A second kick track, and a class list where "shaker" sits in two classes.
    rig.settings->addInstrument(makeTrack(u"Kick"_s, u"kick"_s));
    int notified = 0;
    // Added after the setup, so only notifications from the confirm call are counted.
    rig.settings->addListener([&] { ++notified; });

    // A null backend is allowed: the settings are still saved and the tracks updated, with nothing
    // uploaded.
    confirmImportSettings(rig.providers, nullptr);

    EXPECT_EQ(notified, 1);
    // kick, shaker, Shaker order; no track twice, the unclassified ones kept after.
    EXPECT_EQ(rig.names(), (QStringList{u"Kick"_s, u"Kick 2"_s, u"Shaker"_s, u"Fx"_s, u"Loop"_s}));
    // The second kick was added last and now stands next to the first. Both have the Drums colour,
    // so colours and names moved together.
    EXPECT_EQ(rig.colours(), (std::vector<quint32>{kDrums, kDrums, kPerc, kUntouched, kUntouched}));
    EXPECT_EQ(rig.preferences->getBool(u"isPreferencesSetTest"_s), true);
}

TEST(ConfirmImportSettings, EmptyClassListStoresBracketsAndStillNotifiesOnce) {
    Rig rig;
    rig.classes->resetInstruments();
    int notified = 0;
    rig.settings->addListener([&] { ++notified; });
    confirmImportSettings(rig.providers, nullptr);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rig.preferences->getString(u"classesConfigTest1"_s), u"[]"_s);
    EXPECT_EQ(rig.names(), (QStringList{u"Kick"_s, u"Shaker"_s, u"Fx"_s, u"Loop"_s}));
    // The style is still the palette, but with no classes nothing matches, so each track keeps its
    // colour and its place.
    EXPECT_EQ(rig.colours(), unchanged);
}

TEST(ConfirmImportSettings, ARefusedWriteLeavesTheTracksAlone) {
    Rig rig;
    // With this style the tracks would turn black, so unchanged colours prove that the saving runs
    // before the recolouring.
    rig.settings->colorCodeSettings = u"None"_s;
    // The last key but one: even a failure this late in the save must leave the tracks as they
    // were.
    rig.preferences->refuse = u"trackHeight"_s;
    int notified = 0;
    rig.settings->addListener([&] { ++notified; });
    EXPECT_THROW(confirmImportSettings(rig.providers, nullptr), Failure);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(rig.colours(), unchanged);
    EXPECT_EQ(rig.names(), (QStringList{u"Kick"_s, u"Shaker"_s, u"Fx"_s, u"Loop"_s}));
}

TEST(ConfirmImportSettings, SendsOneClassRowToTheBackend) {
    test::ServicesSim sim;
    MemorySecretStore secrets;
    SupabaseClient backend({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    // The row carries the email of the signed-in user, so this has to finish before the settings
    // are confirmed.
    test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    Rig rig;

    confirmImportSettings(rig.providers, &backend);

    // The confirm call hands back nothing to wait on, so the test spins until the row arrives at
    // the simulated service.
    ASSERT_TRUE(test::spinUntil([&] { return !sim.table(u"instrument_list"_s).empty(); }));
    const auto rows = sim.table(u"instrument_list"_s);
    // Both classes travel in a single row, as an array in class order, not as one row per class.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["email"], "ana@example.com");
    ASSERT_EQ(rows[0]["zelta_classes"].size(), 2u);
    EXPECT_EQ(rows[0]["zelta_classes"][1]["id"], "Perc");
    EXPECT_EQ(rows[0]["zelta_classes"][1]["color"], kPerc);
}

} // namespace
} // namespace kavrin
