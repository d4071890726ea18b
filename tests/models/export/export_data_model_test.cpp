/*
 * Exercises the export model's JSON reading and writing, its setters, and the listener wiring
 * between a model and its prints. Most tests build a model, either bare or through fullModel, send
 * it through toJson and fromJson, and compare the resulting Json values. The notification tests
 * share one pattern: a lambda counts calls in a local integer, so listeners must be added after
 * the setup whose notifications should not count. Prints and audio formats are held by shared
 * pointer, so pointer comparisons tell a shared object from a copied one. The later tests cover
 * AudioFormatList and the toggles of the nested audio format.
 */
#include "models/export/export_data_model.h"

#include "../model_test_support.h"
#include "log_capture.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Builds a stereo print with one track whose id is derived from the name, so "Drums" gets a track
// "Drums-t". It starts unselected, which the removal tests rely on when they select prints by
// hand.
std::shared_ptr<PrintModel> print(const QString &name, bool favorite = false) {
    return PrintModel::create({.format = {Channel::stereo, false},
                               .index = 0,
                               .name = name,
                               .selected = false,
                               .tracks = {TrackModel({.id = name + u"-t"_s, .name = name})},
                               .favorite = favorite,
                               // A print read back always has a timeline selection.
                               .selectionTimeline = Json::object()});
}

// A model with every written field away from its default.
std::shared_ptr<ExportDataModel> fullModel() {
    // The nested format gets values that differ from the outer model's below, for example 16 bit
    // against 32 and 48000 against 96000. A reader or writer that mixed up the two levels would
    // therefore fail the comparisons.
    auto format = MultipleAudioFormatModel::create({.audioFormat = AudioFormat::mp3,
                                                    .includeMp3 = true,
                                                    .normalize = Normalize::overload,
                                                    .fileFormat = FileFormat::mono,
                                                    .mp3Quality = MP3Quality::low,
                                                    .bitDepth = 16,
                                                    .sampleRate = 48000,
                                                    .routeOutput = RouteOutput{u"Out 1-2"_s, u"out"_s}});
    // The toggles flip the defaults, so the audio tail goes from true to false and adding to the
    // project from false to true. Calling one of them twice would put the field back on its
    // default and weaken the round trip.
    format->toggleIncludeTailLogic();
    format->toggleAddToProject();
    format->toggleBypassPlugins();
    format->toggleBounceSecondCycleLogic();
    format->includeAutomations = true;
    auto model = ExportDataModel::create({.audioFormat = AudioFormat::aiff,
                                          .baseFileName = u"Song"_s,
                                          .bitDepth = 32,
                                          .fileFormat = FileFormat::multipleMono,
                                          .fileSuffixes = u"_v2"_s,
                                          .includeMp3 = true,
                                          .method = Method::offline,
                                          .mp3Quality = MP3Quality::medium,
                                          .multipleAudioFormats = {format},
                                          .normalize = Normalize::on,
                                          .routeOutput = RouteOutput{u"Bus 1"_s, u"bus"_s},
                                          .sampleRate = 96000});
    // Plain assignment to these public fields skips the notification that the setters send, which
    // is harmless here because nobody listens yet.
    model->includeMaster = false;
    model->bounceSecondCyclePass = true;
    model->includeAudioTail = false;
    model->addToProject = true;
    model->includeAutomations = true;
    model->bypassEffects = true;
    model->usePrefixSampleRate = true;
    // The count is a stored number, not derived from the prints: it is 4 while the model holds a
    // single print.
    model->completedPrints = 4;
    model->location = LocationModel{false, u"/prints"_s};
    model->sessionTracks = {TrackModel({.color = 0xFF102030, .id = u"s1"_s, .name = u"Kick"_s})};
    model->addPrint(print(u"Drums"_s));
    // Favourites live in a list of their own, so this print does not show up in prints().
    model->addFavoritePrint(print(u"Fav"_s, true));
    return model;
}

// A missing key falls back to its default instead of failing, in contrast to a key with a value of
// the wrong type, which makes the read throw.
TEST(ExportDataModel, ReadsAnEmptyMapAsTheDefaults) {
    const auto m = ExportDataModel::fromJson(Json::object());
    EXPECT_EQ(m->baseFileName, QString());
    EXPECT_EQ(m->fileSuffixes, QString());
    EXPECT_EQ(m->audioFormat, AudioFormat::wav);
    EXPECT_EQ(m->method, Method::auto_);
    EXPECT_FALSE(m->includeMp3);
    EXPECT_TRUE(m->includeMaster);
    EXPECT_FALSE(m->bounceSecondCyclePass);
    EXPECT_TRUE(m->includeAudioTail);
    EXPECT_FALSE(m->addToProject);
    EXPECT_FALSE(m->includeAutomations);
    EXPECT_FALSE(m->bypassEffects);
    EXPECT_EQ(m->normalize, Normalize::off);
    EXPECT_EQ(m->fileFormat, FileFormat::interleaved);
    EXPECT_FALSE(m->usePrefixSampleRate);
    EXPECT_TRUE(m->multipleAudioFormats.empty());
    EXPECT_EQ(m->mp3Quality, MP3Quality::high);
    EXPECT_EQ(m->bitDepth, 24);
    EXPECT_EQ(m->sampleRate, 44100);
    EXPECT_EQ(m->location, std::nullopt);
    EXPECT_EQ(m->samplyProjectID, std::nullopt);
    EXPECT_EQ(m->samplyProjectName, std::nullopt);
    EXPECT_TRUE(m->prints().empty());
    EXPECT_TRUE(m->sessionTracks.empty());
    EXPECT_EQ(m->routeOutput, std::nullopt);
    EXPECT_TRUE(m->favoritePrints().empty());
    // The timeline recall flag has no key in the written JSON, so a model that has just been read
    // starts with true whatever the source held.
    EXPECT_TRUE(m->timelineRecall);
    EXPECT_EQ(m->completedPrints, 0);
    // The constructor's defaults are the same as the reader's.
    EXPECT_EQ(ExportDataModel::create()->toJson(), m->toJson());
}

TEST(ExportDataModel, WritesKeysInOrder) {
    const Json j = fullModel()->toJson();
    // The expected order is not alphabetical, so Json has to keep keys in the order they were
    // inserted. A new written field needs an entry here at its exact place. The timeline recall
    // and the Samply fields are absent because they are not saved.
    EXPECT_EQ(test::keysOf(j),
              (std::vector<std::string>{"baseFileName", "fileSuffixes", "audioFormat", "method", "includeMp3",
                                        "includeMaster", "bounceSecondCyclePass", "includeAudioTail", "addToProject",
                                        "includeAutomations", "bypassEffects", "normalize", "fileFormat",
                                        "mp3Quality", "bitDepth", "sampleRate", "location", "prints",
                                        "sessionTracks", "routeOutput", "favoritePrints", "completedPrints",
                                        "multipleAudioFormats", "usePrefixSampleRate"}));
    EXPECT_EQ(j["method"], "offline");
    EXPECT_EQ(j["fileFormat"], "multipleMono");
    EXPECT_EQ(j["bitDepth"], 32);
    // The nested format has its own order, with bounceSecondCyclePass at the end rather than near
    // the front as in the outer model.
    EXPECT_EQ(test::keysOf(j["multipleAudioFormats"][0]),
              (std::vector<std::string>{"audioFormat", "includeMp3", "includeAudioTail", "addToProject",
                                        "includeAutomations", "bypassEffects", "normalize", "fileFormat",
                                        "mp3Quality", "bitDepth", "sampleRate", "routeOutput",
                                        "bounceSecondCyclePass"}));
    // Unset optionals are written as null and keep their keys, so the set of keys does not depend
    // on what was filled in.
    const Json empty = ExportDataModel::create()->toJson();
    EXPECT_TRUE(empty["location"].is_null());
    EXPECT_TRUE(empty["routeOutput"].is_null());
    // The C++ member is spelled auto_ because auto is a keyword; the saved text has no underscore.
    EXPECT_EQ(empty["method"], "auto");
}

// Relies on fullModel moving fields off their defaults: a field that the reader forgot would come
// back as its default and break the equality.
TEST(ExportDataModel, RoundTripKeepsEveryWrittenField) {
    const auto source = fullModel();
    const Json written = source->toJson();
    const auto back = ExportDataModel::fromJson(written);
    EXPECT_EQ(back->toJson(), written);
    // Text in, text out: the same file read twice gives the same bytes.
    EXPECT_EQ(ExportDataModel::fromJson(Json::parse(written.dump()))->toJson().dump(), written.dump());
}

// A recalled session's settings become the screen's model's, the prints aside; what belongs to
// this run (the suffix switch, the Samply pick, the timeline recall) stays as it was.
TEST(ExportDataModel, TakesARecalledSessionsSettingsButNotThisRunsOwn) {
    const auto recalled = fullModel();
    // Both values differ from those of a fresh model, so copying either one by mistake would be
    // caught by the checks on the recall flag and the project id.
    recalled->timelineRecall = false;
    recalled->samplyProjectID = u"p1"_s;
    const auto model = ExportDataModel::create();
    // Called before the listener is added, so the notification of this setter stays out of the
    // count.
    model->setSamplyProjectName(u"Mine"_s);
    int notified = 0;
    model->addListener([&] { ++notified; });

    model->takeSettingsOf(*recalled);
    Json expected = recalled->toJson();
    Json got = model->toJson();
    // The keys removed from both sides are those that must not be taken over. Whatever remains has
    // to match, including the session tracks, the nested formats and the completed count of 4.
    for (const char *own : {"prints", "favoritePrints", "usePrefixSampleRate"}) {
        expected.erase(own);
        got.erase(own);
    }
    EXPECT_EQ(got, expected);
    // The recalled model has this switch on, so false shows that the target kept its own value.
    EXPECT_FALSE(model->usePrefixSampleRate);
    EXPECT_TRUE(model->timelineRecall);
    EXPECT_EQ(model->samplyProjectID, std::nullopt);
    EXPECT_EQ(model->samplyProjectName, u"Mine"_s);
    EXPECT_TRUE(model->prints().empty());
    // Settings are taken silently. A caller whose listeners must see the new values has to notify
    // them itself.
    EXPECT_EQ(notified, 0);
}

// Unknown enum text is not an error: it reads as the field's default. Matching is case sensitive,
// so "AIFF" becomes wav and "On" becomes off, while a value that is not text at all fails, as the
// wrong type cases show.
TEST(ExportDataModel, EnumsReadByExactMemberNameWithDefaults) {
    const struct {
        const char *key;
        const char *value;
        std::string expected;
    } cases[] = {
        {"audioFormat", "flac", "wav"},     {"audioFormat", "AIFF", "wav"},     {"audioFormat", "mp3", "mp3"},
        {"normalize", "On", "off"},         {"normalize", "overload", "overload"},
        {"method", "Auto", "auto"},         {"method", "online", "online"},
        {"fileFormat", "stereo", "interleaved"}, {"fileFormat", "mono", "mono"},
        {"mp3Quality", "best", "high"},     {"mp3Quality", "low", "low"},
    };
    for (const auto &c : cases) {
        // The doubled braces make an object with one key, not an array, because the inner pair
        // starts with a string.
        Json map = {{c.key, c.value}};
        EXPECT_EQ(ExportDataModel::fromJson(map)->toJson()[c.key], c.expected) << c.key << "=" << c.value;
        // The nested format writes no "method" key, so value() returns the expected text for those
        // rows and they say something about the outer model only.
        EXPECT_EQ(MultipleAudioFormatModel::fromJson(map)->toJson().value(c.key, Json(c.expected)), c.expected)
            << "format " << c.key << "=" << c.value;
    }
}

TEST(ExportDataModel, WrongTypesFailTheWholeRead) {
    // Numbers are read strictly: 44100.0 is refused although it is whole, and 99999999999 is
    // refused because it lies beyond the 32-bit limit of 2147483647. A bad entry deep inside a
    // list, such as a print with channel "quad", fails the read of the whole model.
    const struct {
        const char *map;
        std::string key;
    } cases[] = {
        {R"({"bitDepth": "24"})", "bitDepth"},
        {R"({"sampleRate": 44100.0})", "sampleRate"},
        {R"({"sampleRate": 99999999999})", "sampleRate"},
        {R"({"baseFileName": 3})", "baseFileName"},
        {R"({"audioFormat": 1})", "audioFormat"},
        {R"({"includeMaster": "true"})", "includeMaster"},
        {R"({"location": "session"})", "location"},
        {R"({"location": {"isSessionFolder": "yes"}})", "isSessionFolder"},
        {R"({"prints": {}})", "prints"},
        {R"({"prints": [{"format": {"channel": "quad"}}]})", "channel"},
        {R"({"favoritePrints": [{"format": {}}]})", "channel"},
        {R"({"sessionTracks": [{"exportable": null}]})", "exportable"},
        {R"({"multipleAudioFormats": [{"bitDepth": "16"}]})", "bitDepth"},
        {R"({"routeOutput": ["Bus"]})", "routeOutput"},
        {R"({"completedPrints": true})", "completedPrints"},
        {R"({"prints": [5]})", "prints"},
        {R"({"location": {"customDirectory": 1}})", "location"},
    };
    for (const auto &c : cases) {
        test::expectReadFails([&] { ExportDataModel::fromJson(test::parse(c.map)); }, c.key, c.map);
    }
    // The top level has to be an object; an empty array is not taken as an empty map, although the
    // empty object reads as the defaults.
    EXPECT_THROW(ExportDataModel::fromJson(Json::array()), Failure);

    // Caught by hand because the exact message matters. Each level adds its key and a zero-based
    // item number: the first print is valid, so the failure is in "prints" item 1, then in
    // "tracks" item 0, and ends at the field itself.
    try {
        ExportDataModel::fromJson(test::parse(
            R"({"prints": [{"format": {"channel": "mono"}}, {"format": {"channel": "mono"}, "tracks": [{"name": 1}]}]})"));
        // Without this line a read that wrongly succeeded would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "the read succeeded";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(),
                  u"In \"prints\" item 1: In \"tracks\" item 0: Invalid value for \"name\": expected a text, got an integer"_s);
    }
}

TEST(ExportDataModel, DeepCopyThroughJsonSharesNothing) {
    const auto source = fullModel();
    // These three values are set so that their absence from the copy proves something: they are
    // not written, so the copy must hold the defaults instead.
    source->setTimelineRecall(false);
    source->setSamplyProjectID(u"p1"_s);
    source->setSamplyProjectName(u"Project"_s);
    // Snapshot taken before the copy is edited; comparing against it at the end reveals any edit
    // that leaked back into the source.
    const Json before = source->toJson();

    const auto copy = ExportDataModel::fromJson(source->toJson());
    EXPECT_TRUE(copy->timelineRecall);
    EXPECT_EQ(copy->samplyProjectID, std::nullopt);
    EXPECT_EQ(copy->samplyProjectName, std::nullopt);
    // Compares addresses, not contents: the contents are equal at this point, but the objects must
    // be separate ones.
    EXPECT_NE(copy->prints()[0], source->prints()[0]);
    EXPECT_NE(copy->multipleAudioFormats[0], source->multipleAudioFormats[0]);

    // The edits reach through each kind of nesting: shared prints, tracks held inside a print,
    // favourites, formats, the optional location and the session tracks. Dereferencing the
    // location is allowed because fullModel sets it.
    copy->prints()[0]->name = u"Edited"_s;
    copy->prints()[0]->tracks[0].selected = true;
    copy->favoritePrints()[0]->favorite = false;
    copy->multipleAudioFormats[0]->setBitDepth(8);
    copy->location->customDirectory = u"/elsewhere"_s;
    copy->sessionTracks[0].name = u"Snare"_s;
    EXPECT_EQ(source->toJson(), before);

    int sourceNotified = 0;
    source->addListener([&] { ++sourceNotified; });
    // Listeners are not carried over by the JSON either, so a change in the copy's print must not
    // reach whoever listens to the source.
    copy->prints()[0]->notifyListeners();
    EXPECT_EQ(sourceNotified, 0);
}

// A model forwards the notifications of its prints to its own listeners. Adding to either list
// notifies once, which gives 2; then the print raises the count to 3 and the favourite leaves it
// there.
TEST(ExportDataModel, ListensToItsPrintsButNotToFavourites) {
    const auto model = ExportDataModel::create();
    int notified = 0;
    model->addListener([&] { ++notified; });
    const auto a = print(u"A"_s);
    const auto fav = print(u"F"_s, true);

    model->addPrint(a);
    model->addFavoritePrint(fav);
    EXPECT_EQ(notified, 2);
    a->notifyListeners();
    EXPECT_EQ(notified, 3);
    fav->notifyListeners();
    EXPECT_EQ(notified, 3);

    // Reading has to attach the same listeners as addPrint. If fromJson only filled the list,
    // changes to loaded prints would go unseen.
    const auto read = ExportDataModel::fromJson(fullModel()->toJson());
    int readNotified = 0;
    read->addListener([&] { ++readNotified; });
    read->prints()[0]->notifyListeners();
    read->favoritePrints()[0]->notifyListeners();
    EXPECT_EQ(readNotified, 1) << "prints read from JSON are listened to, favourites are not";
}

TEST(ExportDataModel, UpdatePrintListensToTheNewPrintOnly) {
    const auto model = ExportDataModel::create();
    const auto old = print(u"Old"_s);
    const auto replacement = print(u"New"_s);
    // A first print occupies index 0, so the replacement at index 1 also shows that the right slot
    // is used.
    model->addPrint(print(u"First"_s));
    model->addPrint(old);
    int notified = 0;
    model->addListener([&] { ++notified; });

    model->updatePrint(1, replacement);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(model->prints()[1], replacement);
    replacement->notifyListeners();
    EXPECT_EQ(notified, 2);
    old->notifyListeners();
    EXPECT_EQ(notified, 2) << "the replaced print no longer reaches the model";
    // The count on the print itself proves that the listener was detached, not merely ignored by
    // the model.
    EXPECT_EQ(old->listenerCount(), 0);

    // With two prints the valid indexes are 0 and 1. Both 2 and -1 throw, and the checks after
    // them show that a refused update changes neither the list nor the notification count.
    EXPECT_THROW(model->updatePrint(2, print(u"X"_s)), Failure);
    EXPECT_THROW(model->updatePrint(-1, print(u"X"_s)), Failure);
    EXPECT_EQ(model->prints().size(), 2u);
    EXPECT_EQ(notified, 2);
}

TEST(ExportDataModel, ClearFavoritePrintsLeavesTheFavouriteList) {
    const auto model = ExportDataModel::create();
    const auto fav1 = print(u"F1"_s, true);
    const auto fav2 = print(u"F2"_s, true);
    const auto plain = print(u"P"_s);
    // The plain print sits between two favourites, so removal has to work on both sides of an
    // entry that stays. The favourite list receives copies, which makes its entries separate
    // objects from those in prints().
    for (const auto &p : {fav1, plain, fav2}) {
        model->addPrint(p);
        model->addFavoritePrint(p->copyWith());
    }
    int notified = 0;
    model->addListener([&] { ++notified; });

    model->clearFavoritePrints();
    // Two prints are removed but listeners hear of it once, so the notification belongs to the
    // call and not to each removal.
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(model->prints().size(), 1u);
    EXPECT_EQ(model->prints()[0], plain);
    EXPECT_EQ(model->favoritePrints().size(), 3u);
    // A cleared favourite must be detached, while the print that stays must still be listened to;
    // the two counts below check one each.
    fav1->notifyListeners();
    EXPECT_EQ(notified, 1);
    plain->notifyListeners();
    EXPECT_EQ(notified, 2);
}

TEST(ExportDataModel, SettersStoreAndNotify) {
    const auto model = ExportDataModel::create();
    // Set directly, so it adds nothing to the count, and set to false so that the effect of
    // setMasterLogic is visible as true.
    model->includeMaster = false;
    int notified = 0;
    model->addListener([&] { ++notified; });
    model->setLocation(LocationModel{true, {}});
    model->setSampleRate(48000);
    model->setBitDepth(16);
    model->setTimelineRecall(false);
    model->setSamplyProjectName(u"Name"_s);
    model->setSamplyProjectID(u"id"_s);
    model->setMasterLogic();
    EXPECT_EQ(notified, 7);
    EXPECT_EQ(model->sampleRate, 48000);
    EXPECT_EQ(model->bitDepth, 16);
    EXPECT_FALSE(model->timelineRecall);
    EXPECT_TRUE(model->includeMaster);
    // Clears the project id and name together with a single notification, taking the count from 7
    // to 8.
    model->emptySamplyProjectSelection();
    EXPECT_EQ(model->samplyProjectID, std::nullopt);
    EXPECT_EQ(model->samplyProjectName, std::nullopt);
    EXPECT_EQ(notified, 8);
}

// The model must remove its listeners when it is destroyed. A print can be held elsewhere and live
// longer, and a listener left behind would refer to a model that is gone.
TEST(ExportDataModel, APrintOutlivingItsModelKeepsNoListener) {
    const auto p = print(u"P"_s);
    {
        const auto model = ExportDataModel::create();
        model->addPrint(p);
        EXPECT_EQ(p->listenerCount(), 1);
    }
    EXPECT_EQ(p->listenerCount(), 0);
    p->notifyListeners();
}

TEST(ExportDataModel, TextFormForTheLog) {
    const auto model = ExportDataModel::create({.baseFileName = u"Song"_s});
    const QString text = model->toString();
    // Enums print as type name, dot and member, with auto_ shown as "auto". The empty suffix still
    // leaves a space after its colon, so trimming line ends would break this text.
    EXPECT_TRUE(text.startsWith(u"      Base File Name: Song\n      File Suffixes: \n      Audio Format: AudioFormat.wav\n"
                                u"      Method: Method.auto\n      Include MP3: false\n      MP3 Quality: MP3Quality.high\n"_s))
        << text.toStdString();
    // Unset optionals read "Not set", whereas empty lists leave just their label. The closing
    // newline and four spaces belong to the text.
    EXPECT_TRUE(text.contains(u"\n      Location: Not set\n      Prints: \n      Session Tracks: \n"
                              u"      Route Output: Not set\n      Completed Prints: 0\n    "_s))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"Completed Prints: 0\n    "_s));
}

TEST(MultipleAudioFormatModel, DefaultsRoundTripAndToggles) {
    const auto empty = MultipleAudioFormatModel::fromJson(Json::object());
    EXPECT_EQ(empty->toJson(), MultipleAudioFormatModel::create()->toJson());
    EXPECT_EQ(empty->audioFormat, AudioFormat::wav);
    EXPECT_TRUE(empty->includeAudioTail);
    EXPECT_FALSE(empty->addToProject);
    EXPECT_EQ(empty->bitDepth, 24);
    EXPECT_EQ(empty->sampleRate, 44100);
    EXPECT_EQ(empty->routeOutput, std::nullopt);

    // The temporary model is destroyed at the end of this statement; the copied shared pointer
    // keeps the format alive.
    const auto format = fullModel()->multipleAudioFormats[0];
    EXPECT_EQ(MultipleAudioFormatModel::fromJson(format->toJson())->toJson(), format->toJson());

    int notified = 0;
    format->addListener([&] { ++notified; });
    const bool tail = format->includeAudioTail;
    format->toggleIncludeTailLogic();
    format->toggleAddToProject();
    format->toggleBypassPlugins();
    format->toggleBounceSecondCycleLogic();
    format->setSampleRate(88200);
    format->setBitDepth(24);
    // Four toggles and two setters, with one notification each.
    EXPECT_EQ(notified, 6);
    EXPECT_NE(format->includeAudioTail, tail);
}

// The list refuses to drop its last format: size 1 with index 0 stays at 1. Indexes equal to the
// size, beyond it or negative are ignored, without a failure and without a notification, unlike
// updatePrint, which throws.
TEST(AudioFormatList, RemoveAudioFormatAtKeepsTheLastAndIgnoresBadIndexes) {
    const struct {
        int size;
        int index;
        int sizeAfter;
        int notifications;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, 1}, {3, 2, 2, 1},
        {2, 2, 2, 0}, {2, -1, 2, 0}, {3, 7, 3, 0},
    };
    for (const auto &c : cases) {
        AudioFormatList list;
        for (int i = 0; i < c.size; ++i) {
            list.addAudioFormat();
        }
        // Holding the second entry before the removal lets the test check which one is left;
        // comparing contents would not help, as both entries have the same defaults.
        const auto second = c.size > 1 ? list.formats()[1] : nullptr;
        int notified = 0;
        list.addListener([&] { ++notified; });
        list.removeAudioFormatAt(c.index);
        EXPECT_EQ(int(list.formats().size()), c.sizeAfter) << c.size << " @" << c.index;
        EXPECT_EQ(notified, c.notifications) << c.size << " @" << c.index;
        if (c.size == 2 && c.index == 0) {
            EXPECT_EQ(list.formats()[0], second) << "the first entry goes";
        }
    }
}

TEST(AudioFormatList, AddsNewAndGivenFormats) {
    AudioFormatList list;
    int notified = 0;
    list.addListener([&] { ++notified; });
    list.addAudioFormat();
    const auto given = MultipleAudioFormatModel::create({.audioFormat = AudioFormat::mp3});
    // addAudioF stores the pointer it is given, so later changes by the caller are seen through
    // the list, while addAudioFormat creates a new format with the defaults.
    list.addAudioF(given);
    EXPECT_EQ(notified, 2);
    ASSERT_EQ(list.formats().size(), 2u);
    EXPECT_EQ(list.formats()[0]->toJson(), MultipleAudioFormatModel::create()->toJson());
    EXPECT_EQ(list.formats()[1], given) << "the list holds the caller's format itself";
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

// A is a selected favourite, B is selected and C is neither. With false the favourite is spared
// and A and C are left; with true only C is left. B goes in both cases, which is why it serves for
// the listener check.
TEST(ExportDataModel, RemoveSelectedPrintsKeepsFavouritesUnlessAsked) {
    const struct {
        bool deleteFavorites;
        std::vector<QString> left;
    } cases[] = {{false, {u"A"_s, u"C"_s}}, {true, {u"C"_s}}};
    for (const auto &c : cases) {
        const auto model = ExportDataModel::create();
        const auto a = print(u"A"_s, true);
        const auto b = print(u"B"_s);
        const auto cPrint = print(u"C"_s);
        a->selected = true;
        b->selected = true;
        for (const auto &p : {a, b, cPrint}) {
            model->addPrint(p);
        }
        int notified = 0;
        model->addListener([&] { ++notified; });

        model->removeSelectedPrints(c.deleteFavorites);
        std::vector<QString> left;
        for (const auto &p : model->prints()) {
            left.push_back(p->name);
        }
        EXPECT_EQ(left, c.left) << c.deleteFavorites;
        // One notification covers the call, whether it removed one print or two.
        EXPECT_EQ(notified, 1);
        b->notifyListeners();
        EXPECT_EQ(notified, 1) << "a removed print no longer reaches the model";
    }
}

TEST(ExportDataModel, RemovePrintStopsListeningAndAlwaysNotifies) {
    const auto model = ExportDataModel::create();
    const auto kept = print(u"K"_s);
    const auto gone = print(u"G"_s);
    model->addPrint(kept);
    model->addPrint(gone);
    int notified = 0;
    model->addListener([&] { ++notified; });

    model->removePrint(gone);
    EXPECT_EQ(model->prints().size(), 1u);
    gone->notifyListeners();
    EXPECT_EQ(notified, 1);

    // A print that is not in the list leaves the list alone, yet listeners are still told, so a
    // notification does not prove that something was removed.
    model->removePrint(print(u"Stranger"_s));
    EXPECT_EQ(model->prints().size(), 1u);
    EXPECT_EQ(notified, 2);
}

// The setter takes no value: it inverts the flag, so calling it twice restores the old state. Code
// that needs a definite state has to look at the flag first.
TEST(PrintModel, SetFavoritesTurnsTheFlagOver) {
    const auto p = print(u"P"_s);
    int notified = 0;
    p->addListener([&] { ++notified; });
    p->setFavorites();
    EXPECT_TRUE(p->favorite);
    p->setFavorites();
    EXPECT_FALSE(p->favorite);
    EXPECT_EQ(notified, 2);
}

// Covers the one toggle that fullModel leaves out, since it assigns this field directly.
TEST(MultipleAudioFormatModel, ToggleIncludeAutomations) {
    const auto format = MultipleAudioFormatModel::create();
    int notified = 0;
    format->addListener([&] { ++notified; });
    format->toggleIncludeAutomations();
    EXPECT_TRUE(format->includeAutomations);
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace kavrin
