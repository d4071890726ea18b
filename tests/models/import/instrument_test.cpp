/*
 * Covers an imported track, its file, and the instrument types and classes it can be matched to,
 * mainly by passing each through JSON and back. Readers fill in defaults for absent optional keys
 * but fail on a value of the wrong type, and the tests check that the error names the key. Written
 * keys are compared in order. The instrument tests also cover what JSON does not carry: the
 * identity key and the selection notifier, which belong to one object and are not shared with a
 * copy.
 */
#include "models/import/instrument.h"
#include "models/import/instrument_class.h"
#include "models/import/instrument_type.h"

#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Gives each of the 19 keys that toJson writes a value unlike its default. A field that fromJson
// forgets then shows up as a difference in the round trip, where a default would hide it. A new
// written field needs a value here as well.
std::shared_ptr<Instrument> fullInstrument() {
    auto instrument = Instrument::create({.color = 0xFF00AA00,
                                          .file = ExtendedFile::fromPath(u"/audio/Kick In.wav"_s),
                                          .info = Json{{"sample_rate", 48000}, {"is_silence", "False"}},
                                          .name = u"Kick In"_s,
                                          .oldName = u"Kick In.wav"_s,
                                          .type = u"drums"_s});
    instrument->outputRoute = RouteOutput{u"Active. Bus 1"_s, u"bus"_s};
    instrument->f2m = Json{{"type", "Fake Stereo"}};
    instrument->routeSet = true;
    instrument->selected = true;
    instrument->isopened = true;
    instrument->setIsSelected(true);
    instrument->hasF2m = true;
    instrument->instrumentType = u"kick"_s;
    instrument->isplaying = true;
    instrument->processed = true;
    instrument->samples = {0.0, 0.25, 1.0};
    instrument->sent = true;
    instrument->originalFilePath = u"/audio/stereo/Kick In.wav"_s;
    return instrument;
}

TEST(Instrument, ReadsAMapWithOnlyAName) {
    const auto i = Instrument::fromJson(test::parse(R"({"name": "Snare"})"));
    EXPECT_EQ(i->name, u"Snare"_s);
    // nameText starts out equal to name; it is a separate value that can be edited later.
    EXPECT_EQ(i->nameText, u"Snare"_s);
    EXPECT_EQ(i->oldName, QString());
    EXPECT_EQ(i->type, QString());
    // Without a colour the track is opaque black: the alpha byte is ff, not zero.
    EXPECT_EQ(i->color, 0xFF000000u);
    // Absent maps read as empty objects, not as null.
    EXPECT_EQ(i->info, Json::object());
    EXPECT_EQ(i->f2m, Json::object());
    EXPECT_EQ(i->outputRoute, std::nullopt);
    // One check for all eight flags, so a failure doesn't tell which of them was set.
    EXPECT_FALSE(i->routeSet || i->selected || i->isopened || i->isSelected() || i->hasF2m || i->isplaying ||
                 i->processed || i->sent);
    EXPECT_EQ(i->instrumentType, std::nullopt);
    EXPECT_EQ(i->originalFilePath, std::nullopt);
    EXPECT_TRUE(i->samples.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(i->file));
    EXPECT_EQ(i->getF2m(), u"none"_s);
}

TEST(Instrument, WritesKeysInOrder) {
    const auto instrument = fullInstrument();
    EXPECT_EQ(test::keysOf(instrument->toJson()),
              (std::vector<std::string>{"oldName", "name", "color", "outputRoute", "info", "f2m", "type", "routeSet",
                                        "selected", "isopened", "isSelected", "hasF2m", "instrumentType",
                                        "isplaying", "processed", "samples", "sent", "originalFilePath", "file"}));
    // toSupa writes just six of the keys and in another order: instrumentType comes before color
    // here. The file, the samples, the route and the state flags stay out.
    const Json supa = instrument->toSupa();
    EXPECT_EQ(test::keysOf(supa),
              (std::vector<std::string>{"oldName", "name", "instrumentType", "color", "info", "type"}));
    EXPECT_EQ(supa["color"], 0xFF00AA00u);
    EXPECT_EQ(Instrument::fromJson(instrument->toJson())->samples, (WavePeaks{0.0, 0.25, 1.0}));

    // Audio facts keep the number forms they came with.
    const Json read = test::parse(R"({"info": {"duration": 4000.0, "channels": 2}, "samples": [1, 0.5]})");
    const auto fromText = Instrument::fromJson(read);
    // Compared as text because Json treats 4000 and 4000.0 as equal numbers; only the dump shows
    // that the decimal form was kept.
    EXPECT_EQ(fromText->toJson()["info"].dump(), R"({"duration":4000.0,"channels":2})");
    // Whole numbers are accepted among the samples: 1 reads as 1.0.
    EXPECT_EQ(fromText->samples, (WavePeaks{1.0, 0.5}));
}

TEST(Instrument, CopyThroughJsonHasItsOwnIdentityAndSameValues) {
    const auto source = fullInstrument();
    const auto copy = Instrument::fromJson(source->toJson());
    // Comparing the two JSON objects checks all written fields at once.
    EXPECT_EQ(copy->toJson(), source->toJson());
    // The key is not among the written keys, so a copy gets a fresh one. Even two reads of the
    // same empty object differ in it.
    EXPECT_NE(copy->key, source->key);
    EXPECT_NE(Instrument::fromJson(Json::object())->key, Instrument::fromJson(Json::object())->key);
    EXPECT_EQ(fileDisplayPath(copy->file), u"/audio/Kick In.wav"_s);
    // The display name leaves out the leading "Active. " of the stored route name.
    EXPECT_EQ(copy->outputRoute->getDisplayName(), u"Bus 1"_s);

    int sourceHeard = 0;
    source->isSelectedNotifier().addListener([&] { ++sourceHeard; });
    copy->setIsSelected(false);
    EXPECT_EQ(sourceHeard, 0) << "each instrument has its own selection notifier";
    EXPECT_TRUE(source->isSelected());
    // Editing the copy's text must not reach the source, so the two can't share this value.
    copy->nameText = u"Edited"_s;
    EXPECT_EQ(source->nameText, u"Kick In"_s);
}

// The flag starts as false, so setting false changes nothing and the count stays 0. Of the two
// calls with true, the first flips the flag and the second finds it set, which leaves the count at
// 1.
TEST(Instrument, SelectionNotifiesOnlyOnChange) {
    const auto instrument = Instrument::create({.name = u"A"_s});
    int heard = 0;
    instrument->isSelectedNotifier().addListener([&] { ++heard; });
    instrument->setIsSelected(false);
    EXPECT_EQ(heard, 0);
    instrument->setIsSelected(true);
    instrument->setIsSelected(true);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(instrument->toJson()["isSelected"].get<bool>());
}

// The label comes from the map's type: the two hard panned forms are shortened to L and R, and
// Fake Stereo passes through unchanged. An unknown type such as Mono, or a map without a type,
// gives "none".
TEST(Instrument, StereoToMonoLabel) {
    const struct {
        Json f2m;
        QString expected;
    } cases[] = {
        {Json::object(), u"none"_s},
        {Json{{"type", "Fake Stereo"}}, u"Fake Stereo"_s},
        {Json{{"type", "Hard Panned Left"}}, u"Hard Panned L"_s},
        {Json{{"type", "Hard Panned Right"}}, u"Hard Panned R"_s},
        {Json{{"type", "Mono"}}, u"none"_s},
        {Json{{"ratio", 0.5}}, u"none"_s},
    };
    for (const auto &c : cases) {
        const auto instrument = Instrument::create({});
        // hasF2m is left unset here, so the label depends on the map alone and not on that flag.
        instrument->f2m = c.f2m;
        EXPECT_EQ(instrument->getF2m(), c.expected) << c.f2m.dump();
    }
}

// Nothing is converted to make a value fit: a colour in hex text, 1 for a flag and a text for a
// map all fail. One bad element fails the whole sample list.
TEST(Instrument, WrongTypesFailTheRead) {
    const struct {
        const char *map;
        // The key the error has to name. For a nested value it is the inner one: a bad path inside
        // file is reported as path.
        std::string key;
    } cases[] = {
        {R"({"name": 1})", "name"},
        {R"({"color": "ff000000"})", "color"},
        {R"({"info": []})", "info"},
        {R"({"f2m": "Fake Stereo"})", "f2m"},
        {R"({"outputRoute": "Bus"})", "outputRoute"},
        {R"({"isSelected": 1})", "isSelected"},
        {R"({"sent": "no"})", "sent"},
        {R"({"instrumentType": false})", "instrumentType"},
        {R"({"samples": {}})", "samples"},
        {R"({"samples": [0.5, "loud"]})", "samples"},
        {R"({"file": {"kind": "fileEntry", "path": 3}})", "path"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { Instrument::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
}

// Runs each kind of file through its display texts, then through JSON and back. A file held as
// plain Json shows a text without quotes and a number as its digits, and having no file shows
// "null".
TEST(InstrumentFile, DisplayPathAndNameOfEveryKind) {
    const struct {
        InstrumentFile file;
        QString path;
        QString name;
    } cases[] = {
        {ExtendedFile::fromPath(u"/a/b/c.wav"_s), u"/a/b/c.wav"_s, u"c.wav"_s},
        {PickedFile{u"/x/y.aif"_s, u"y.aif"_s}, u"/x/y.aif"_s, u"y.aif"_s},
        {FileEntry{u"/a/b/c.wav"_s}, u"/a/b/c.wav"_s, u"c.wav"_s},
        {Json("plain text"), u"plain text"_s, u"plain text"_s},
        {Json(42), u"42"_s, u"42"_s},
        {std::monostate{}, u"null"_s, u"null"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fileDisplayPath(c.file), c.path);
        EXPECT_EQ(fileDisplayName(c.file), c.name);
        const Json written = fileToJson(c.file);
        const InstrumentFile back = fileFromJson(&written);
        // The variant index tells the kinds apart. Without this check a FileEntry could come back
        // as an ExtendedFile unnoticed, since both show the same path and name.
        EXPECT_EQ(back.index(), c.file.index()) << written.dump();
        EXPECT_EQ(fileDisplayPath(back), c.path);
        EXPECT_EQ(fileDisplayName(back), c.name);
    }
}

TEST(InstrumentType, ReadsWritesAndComparesById) {
    const InstrumentType guitar = InstrumentType::fromJson(test::parse(R"({"id": "Guitar"})"));
    // The id is the one required key: a missing name takes the id, and a missing isCustom reads as
    // false.
    EXPECT_EQ(guitar.name, u"Guitar"_s);
    EXPECT_FALSE(guitar.isCustom);
    const InstrumentType custom = InstrumentType::custom(u"kick"_s, u"Kick drum"_s);
    EXPECT_TRUE(custom.isCustom);
    EXPECT_EQ(test::keysOf(custom.toJson()), (std::vector<std::string>{"id", "name", "isCustom"}));
    const InstrumentType back = InstrumentType::fromJson(custom.toJson());
    EXPECT_EQ(back.name, custom.name);
    EXPECT_TRUE(back.isCustom);
    EXPECT_EQ(custom.copy().name, custom.name);
    // Equality looks at the id alone, so another name and another custom flag still compare equal.
    // The id itself is case-sensitive: kick and Kick are two types.
    EXPECT_EQ((InstrumentType{u"kick"_s, u"A"_s, false}), (InstrumentType{u"kick"_s, u"B"_s, true}));
    EXPECT_NE((InstrumentType{u"kick"_s, u"A"_s, false}), (InstrumentType{u"Kick"_s, u"A"_s, false}));

    // An absent, a null and a numeric id fail alike, each reported under id.
    for (const char *map : {R"({})", R"({"id": null})", R"({"id": 5})"}) {
        test::expectReadFails([&] { InstrumentType::fromJson(test::parse(map)); }, "id", map);
    }
    test::expectReadFails([] { InstrumentType::fromJson(test::parse(R"({"id": "a", "isCustom": "yes"})")); },
                          "isCustom", "isCustom");
}

// Reading from a non-const map has a side effect: an absent route is added to the caller's map as
// an empty text. Code that compares or saves the map afterwards will see that extra key.
TEST(InstrumentClass, ReadsRouteDefaultIntoTheGivenMap) {
    Json map = test::parse(R"({"id": "drums", "color": 4294901760, "types": [{"id": "kick"}]})");
    const InstrumentClass drums = InstrumentClass::fromJson(map);
    EXPECT_EQ(map["route"], "") << "the reader leaves the route default in the map";
    EXPECT_EQ(drums.route, QString());
    EXPECT_EQ(drums.getName(), u"drums"_s) << "a missing name shows the id";
    // 4294901760 is 0xFFFF0000 in decimal; JSON has no hex numbers.
    EXPECT_EQ(drums.color, 0xFFFF0000u);
    ASSERT_EQ(drums.types.size(), 1u);
    EXPECT_EQ(drums.types[0].name, u"kick"_s);
    EXPECT_FALSE(drums.expanded);

    const Json constMap = test::parse(R"({"id": "bass", "color": 1, "types": [], "name": "Bass", "route": "Bus 2"})");
    // A const map can be read too, and it can't be written to.
    const InstrumentClass bass = InstrumentClass::fromJson(constMap);
    EXPECT_EQ(bass.getName(), u"Bass"_s);
    EXPECT_EQ(bass.route, u"Bus 2"_s);
}

TEST(InstrumentClass, WritesKeysInOrderAndRoundTrips) {
    const InstrumentClass keys({.color = 0xFF123456,
                                .id = u"keys"_s,
                                .types = {InstrumentType{u"piano"_s, u"Piano"_s, false},
                                          InstrumentType::custom(u"rhodes"_s, u"Rhodes"_s)},
                                .name = u"Keys & Synths"_s,
                                .routeOutput = u"Bus 4"_s});
    const Json j = keys.toJson();
    EXPECT_EQ(test::keysOf(j), (std::vector<std::string>{"id", "name", "color", "route", "types"}));
    EXPECT_EQ(j["color"], 0xFF123456u);
    // Starting from JSON that holds all the keys, reading and writing again must give an equal
    // object, including the custom flag of the second type.
    EXPECT_EQ(InstrumentClass::fromJson(j).toJson(), j);
}

// id, color and types must be present, and a null colour fails like an absent one. route and name
// may be left out, but when present they have to be text.
TEST(InstrumentClass, RequiredKeysAndWrongTypesFail) {
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({"color": 1, "types": []})", "id"},
        {R"({"id": "a", "types": []})", "color"},
        {R"({"id": "a", "color": 1})", "types"},
        {R"({"id": "a", "color": null, "types": []})", "color"},
        {R"({"id": "a", "color": "red", "types": []})", "color"},
        {R"({"id": "a", "color": 1, "types": {}})", "types"},
        {R"({"id": "a", "color": 1, "types": [], "route": 2})", "route"},
        {R"({"id": "a", "color": 1, "types": [], "name": []})", "name"},
    };
    for (const auto &c : cases) {
        // A fresh map for each case, non-const because the reader may write the route default into
        // it.
        Json map = test::parse(c.map);
        test::expectReadFails([&] { InstrumentClass::fromJson(map); }, c.key, c.map);
    }
}

TEST(InstrumentClass, MatchesNameOrTypeIdIgnoringCase) {
    const InstrumentClass drums({.color = 1, .id = u"drums"_s, .types = {InstrumentType{u"kick"_s, u"Kick"_s, false}}});
    const InstrumentClass kickClass({.color = 1, .id = u"k"_s, .types = {}, .name = u"Kick"_s});
    EXPECT_TRUE(drums.matchesInstrumentType(u"KICK"_s));
    // This class has no name, so the match comes from its id.
    EXPECT_TRUE(drums.matchesInstrumentType(u"Drums"_s));
    // This class has no types and its id is k, so only its name can match.
    EXPECT_TRUE(kickClass.matchesInstrumentType(u"KICK"_s));
    EXPECT_FALSE(drums.matchesInstrumentType(u"snare"_s));
    EXPECT_FALSE(drums.matchesInstrumentType(u"Kick drum"_s)) << "type names don't count, only ids";
}

} // namespace
} // namespace kavrin
