/*
 * Covers the small value types of an export: tracks with their type and colour, the channel format
 * and the location. The tests turn values into JSON and back, and feed the readers missing, odd
 * and wrongly typed values to fix which ones fall back to a default and which ones fail. Unknown
 * track types and bad colours are tolerated, whereas an unknown channel is not. A further test
 * covers the comparison that finds session tracks a print does not have.
 */
#include "models/export/format_model.h"
#include "models/export/location_model.h"
#include "models/export/track_model.h"

#include "../model_test_support.h"

#include <QUuid>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The parent is left empty; tests that need it set it afterwards.
TrackModel track(const QString &id, const QString &name, bool selected = false, bool exportable = true) {
    return TrackModel({.category = u"Drums"_s,
                       .color = 0xFF336699,
                       .id = id,
                       .input = u"In 1"_s,
                       .name = name,
                       .output = u"Out 1-2"_s,
                       .selected = selected,
                       .type = TrackType::audio,
                       .isExportable = exportable});
}

// Codes and types map both ways for these three members. Unlisted numbers, negative ones included,
// become audio and do not fail.
TEST(TrackType, CodesNamesAndLookup) {
    const struct {
        TrackType type;
        int code;
        QString displayName;
        QString text;
    } cases[] = {
        {TrackType::routingFolder, 15, u"Routing Folder"_s, u"TrackType.routingFolder"_s},
        {TrackType::aux, 3, u"Aux"_s, u"TrackType.aux"_s},
        {TrackType::audio, 2, u"Audio"_s, u"TrackType.audio"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(trackTypeCode(c.type), c.code);
        EXPECT_EQ(trackTypeDisplayName(c.type), c.displayName);
        EXPECT_EQ(enumText(c.type), c.text);
        EXPECT_EQ(trackTypeFromInt(c.code), c.type);
    }
    for (const int other : {0, 1, 4, 16, -1}) {
        EXPECT_EQ(trackTypeFromInt(other), TrackType::audio) << other;
    }
}

TEST(TrackModel, WritesKeysInOrderWithHexColourAndNoParent) {
    TrackModel t = track(u"id-1"_s, u"Kick"_s, true);
    t.parent = u"Folder"_s;
    t.type = TrackType::aux;
    const Json j = t.toJson();
    EXPECT_EQ(test::keysOf(j), (std::vector<std::string>{"id", "name", "type", "category", "input", "output",
                                                         "color", "selected", "exportable"}));
    EXPECT_EQ(j["type"], "aux");
    // The colour is written as lower-case hex without a prefix and without leading zeros, so
    // 0x00000012 becomes "12" and not "00000012".
    EXPECT_EQ(j["color"], "ff336699");
    EXPECT_EQ(j["exportable"], true);

    t.color = 0x00000012;
    EXPECT_EQ(t.toJson()["color"], "12");
}

TEST(TrackModel, ReadsDefaultsAndTypeNames) {
    const TrackModel aux = TrackModel::fromJson(test::parse(R"({"name": "Verb", "type": "TT_Aux"})"));
    EXPECT_EQ(aux.name, u"Verb"_s);
    EXPECT_EQ(aux.type, TrackType::aux);
    // A track without an id is given a random UUID, so reading the same map twice yields two
    // different tracks. Code that matches tracks by id needs the id to be stored.
    EXPECT_FALSE(QUuid::fromString(aux.id).isNull()) << aux.id.toStdString();
    EXPECT_EQ(QUuid::fromString(aux.id).version(), QUuid::Random);
    EXPECT_EQ(aux.category, QString());
    EXPECT_EQ(aux.input, QString());
    EXPECT_EQ(aux.output, QString());
    EXPECT_EQ(aux.color, 0xFF000000u);
    EXPECT_FALSE(aux.selected);
    EXPECT_TRUE(aux.isExportable);
    EXPECT_NE(TrackModel::fromJson(Json::object()).id, TrackModel::fromJson(Json::object()).id);

    // Both the plain member name and the form with the TT_ prefix are accepted. The match is case
    // sensitive, so "Aux" is unknown and reads as audio.
    const struct {
        const char *type;
        TrackType expected;
    } types[] = {
        {"routingFolder", TrackType::routingFolder}, {"TT_RoutingFolder", TrackType::routingFolder},
        {"aux", TrackType::aux},                     {"TT_Aux", TrackType::aux},
        {"audio", TrackType::audio},                 {"TT_Audio", TrackType::audio},
        {"Aux", TrackType::audio},                   {"midi", TrackType::audio},
    };
    for (const auto &c : types) {
        Json map = {{"type", c.type}};
        EXPECT_EQ(TrackModel::fromJson(map).type, c.expected) << c.type;
    }
}

// The number 255 is read by its decimal digits as hex and gives 0x255. Text with more than eight
// digits keeps the low 32 bits, so "1ff336699" becomes 0xFF336699. A prefix such as "#" or "0x", a
// fraction, null or empty text gives the default 0xFF000000.
TEST(TrackModel, ReadsColourAsHexTextAndNeverFailsOnBadDigits) {
    const struct {
        Json color;
        quint32 expected;
    } cases[] = {
        {"ff336699", 0xFF336699},
        {"FF336699", 0xFF336699},
        {"#ff336699", 0xFF000000},
        {"0xff", 0xFF000000},
        {"blue", 0xFF000000},
        {"", 0xFF000000},
        {255, 0x255},
        {12.5, 0xFF000000},
        {nullptr, 0xFF000000},
        {"1ff336699", 0xFF336699},
    };
    for (const auto &c : cases) {
        Json map = {{"color", c.color}};
        EXPECT_EQ(TrackModel::fromJson(map).color, c.expected) << c.color.dump();
    }
}

TEST(TrackModel, ExportableMustBeAFlagWhenPresent) {
    EXPECT_TRUE(TrackModel::fromJson(Json::object()).isExportable);
    EXPECT_FALSE(TrackModel::fromJson(test::parse(R"({"exportable": false})")).isExportable);
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({"exportable": null})", "exportable"},
        {R"({"exportable": "true"})", "exportable"},
        {R"({"id": 5})", "id"},
        {R"({"name": ["a"]})", "name"},
        {R"({"type": 15})", "type"},
        {R"({"category": {}})", "category"},
        {R"({"selected": "yes"})", "selected"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { TrackModel::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
}

TEST(TrackModel, RoundTripKeepsEveryWrittenFieldAndDropsParent) {
    // Uses values away from the defaults, a routing folder that is selected and not exportable, so
    // a lost field would show.
    TrackModel folder = track(u"f-1"_s, u"Drums"_s, true, false);
    folder.type = TrackType::routingFolder;
    folder.parent = u"Top"_s;
    const TrackModel back = TrackModel::fromJson(folder.toJson());
    EXPECT_EQ(back.toJson(), folder.toJson());
    EXPECT_EQ(back.type, TrackType::routingFolder);
    EXPECT_EQ(back.parent, QString());

    // copyWith drops the parent just as the JSON route does, so code that needs the parent must
    // set it again on the copy.
    const TrackModel copy = folder.copyWith();
    EXPECT_EQ(copy.toJson(), folder.toJson());
    EXPECT_EQ(copy.parent, QString());
}

// Tracks are matched by id, and the result lists session tracks in session order. For print a, b
// and session a, c, d, b it is c, d. Tracks found only in the print are not reported, and a
// different order alone counts as no difference.
TEST(TrackModel, SessionTracksMissingFromPrintKeepSessionOrder) {
    const auto tracks = [](const QStringList &ids) {
        std::vector<TrackModel> list;
        for (const QString &id : ids) {
            list.push_back(track(id, id.toUpper()));
        }
        return list;
    };
    const struct {
        const char *what;
        QStringList print;
        QStringList session;
        QStringList missing;
    } cases[] = {
        {"parting after the first, in session order", {u"a"_s, u"b"_s}, {u"a"_s, u"c"_s, u"d"_s, u"b"_s}, {u"c"_s, u"d"_s}},
        {"all in step", {u"a"_s, u"b"_s}, {u"a"_s, u"b"_s}, {}},
        {"the print holds more", {u"a"_s, u"b"_s, u"x"_s}, {u"a"_s, u"b"_s}, {}},
        {"the session added at its end", {u"a"_s, u"b"_s}, {u"a"_s, u"b"_s, u"c"_s}, {u"c"_s}},
        {"reordered, nothing missing", {u"b"_s, u"a"_s}, {u"a"_s, u"b"_s}, {}},
        {"an id met again after the tracks part", {u"a"_s, u"b"_s}, {u"a"_s, u"c"_s, u"a"_s}, {u"c"_s}},
        {"an empty print", {}, {u"a"_s, u"b"_s}, {u"a"_s, u"b"_s}},
    };
    for (const auto &c : cases) {
        QStringList missing;
        for (const TrackModel &t : sessionTracksMissingFromPrint(tracks(c.print), tracks(c.session))) {
            missing << t.id;
        }
        // Comparing lists, not sets, makes the order of the result part of the check.
        EXPECT_EQ(missing, c.missing) << c.what;
    }
}

// Unlike the enums of the export model, the channel has no default: missing, null, numeric or
// wrongly capitalised values all fail the read.
TEST(FormatModel, ChannelMustNameAMember) {
    const FormatModel stereo = FormatModel::fromJson(test::parse(R"({"channel": "stereo"})"));
    EXPECT_EQ(stereo.channel, Channel::stereo);
    EXPECT_FALSE(stereo.individualTracks);

    const FormatModel mono{Channel::mono, true};
    EXPECT_EQ(test::keysOf(mono.toJson()), (std::vector<std::string>{"channel", "individualTracks"}));
    EXPECT_EQ(mono.toJson()["channel"], "mono");
    const FormatModel back = FormatModel::fromJson(mono.toJson());
    EXPECT_EQ(back.channel, Channel::mono);
    EXPECT_TRUE(back.individualTracks);

    for (const char *map : {R"({})", R"({"channel": "Stereo"})", R"({"channel": null})", R"({"channel": 1})"}) {
        test::expectReadFails([&] { FormatModel::fromJson(test::parse(map)); }, "channel", map);
    }
    // Flags must be real booleans; 1 does not stand for true.
    test::expectReadFails([] { FormatModel::fromJson(test::parse(R"({"channel": "mono", "individualTracks": 1})")); },
                          "individualTracks", "individualTracks");
}

TEST(LocationModel, DefaultsRoundTripAndWrongTypes) {
    // An empty map means the session folder, with no custom directory.
    const LocationModel empty = LocationModel::fromJson(Json::object());
    EXPECT_TRUE(empty.isSessionFolder);
    EXPECT_EQ(empty.customDirectory, QString());

    const LocationModel custom{false, u"/Users/me/Prints"_s};
    EXPECT_EQ(test::keysOf(custom.toJson()), (std::vector<std::string>{"isSessionFolder", "customDirectory"}));
    const LocationModel back = LocationModel::fromJson(custom.toJson());
    EXPECT_FALSE(back.isSessionFolder);
    EXPECT_EQ(back.customDirectory, custom.customDirectory);

    // A numeric 0 is not taken as false, and the directory below must be text.
    test::expectReadFails([] { LocationModel::fromJson(test::parse(R"({"isSessionFolder": 0})")); },
                          "isSessionFolder", "flag");
    test::expectReadFails([] { LocationModel::fromJson(test::parse(R"({"customDirectory": false})")); },
                          "customDirectory", "text");
}

} // namespace
} // namespace kavrin
