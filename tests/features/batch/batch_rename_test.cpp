#include "features/batch/batch_rename_service.h"

#include "core/models/import/extended_file.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct Track {
    QString name;
    QString type;
    bool selected;
};

enum class Mode { replace, add, format };

struct RenameCase {
    const char *label;
    std::vector<Track> tracks;
    Mode mode;
    QString first;
    QString second;
    bool after;
    std::vector<QString> expected;
};

// Kick and Vox selected, the snare between them not; Vox is unclassified.
std::vector<Track> fourTracks() {
    return {{u"Kick In"_s, u"kick"_s, true},
            {u"Snare In"_s, u"snare"_s, false},
            {u"Bass DI"_s, u"bass"_s, true},
            {u"Lead Vox"_s, u"others"_s, true}};
}

class BatchRenameServiceTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(BatchRenameServiceTest, RenamesTheSelectedTracksInListOrder) {
    const RenameCase &c = GetParam();
    InstrumentNotifier store;
    for (const Track &t : c.tracks) {
        auto track = Instrument::create(
            {.file = ExtendedFile::fromPath(u"/stems/"_s + t.name + u" take.wav"_s), .name = t.name, .type = t.type});
        track->nameText = t.name;
        track->setIsSelected(t.selected);
        store.tracks.push_back(track);
    }
    int notifications = 0;
    store.addListener([&] { ++notifications; });

    BatchRenameService service(store);
    switch (c.mode) {
    case Mode::replace: service.applyReplace(store.tracks, c.first, c.second); break;
    case Mode::add: service.applyAdd(store.tracks, c.first, c.after); break;
    case Mode::format: EXPECT_TRUE(service.applyFormat(store.tracks, c.first, c.second)); break;
    }

    std::vector<QString> names;
    for (const auto &track : store.tracks) {
        names.push_back(track->name);
        EXPECT_EQ(track->nameText, track->name) << "the name field shows the new name";
    }
    EXPECT_EQ(names, c.expected);
    EXPECT_GT(notifications, 0);
    // A rename never touches the selection.
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
        EXPECT_EQ(store.tracks[i]->isSelected(), c.tracks[i].selected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BatchRenameServiceTest,
    ::testing::Values(
        RenameCase{"ReplaceIgnoresCaseAndLowerCasesTheName", fourTracks(), Mode::replace, u"IN"_s, u"Out"_s, true,
                   {u"kick out"_s, u"Snare In"_s, u"bass di"_s, u"lead vox"_s}},
        // The unclassified track keeps the name it was just given, not its file name.
        RenameCase{"ReplaceOfAbsentTextStillLowerCases", fourTracks(), Mode::replace, u"zz"_s, u"y"_s, true,
                   {u"kick in"_s, u"Snare In"_s, u"bass di"_s, u"lead vox"_s}},
        RenameCase{"ReplaceNumbersTheNamesItMadeEqual",
                   {{u"Kick A"_s, u"kick"_s, true}, {u"KICK B"_s, u"kick"_s, true}, {u"Kick C"_s, u"kick"_s, false}},
                   Mode::replace, u"b"_s, u"a"_s, true, {u"kick a 2"_s, u"kick a"_s, u"Kick C"_s}},
        RenameCase{"AddAfterKeepsTheTextAsTyped", fourTracks(), Mode::add, u"_V2 "_s, {}, true,
                   {u"Kick In_V2 "_s, u"Snare In"_s, u"Bass DI_V2 "_s, u"Lead Vox_V2 "_s}},
        RenameCase{"AddBefore", fourTracks(), Mode::add, u"_v2"_s, {}, false,
                   {u"_v2Kick In"_s, u"Snare In"_s, u"_v2Bass DI"_s, u"_v2Lead Vox"_s}},
        RenameCase{"FormatCountsOnlySelectedTracksWithoutLeadingZeros", fourTracks(), Mode::format, u"Vox"_s,
                   u"007"_s, true, {u"Vox7"_s, u"Snare In"_s, u"Vox8"_s, u"Vox9"_s}},
        RenameCase{"FormatWithoutTextGivesNumbers", fourTracks(), Mode::format, {}, u"9999999"_s, true,
                   {u"9999999"_s, u"Snare In"_s, u"10000000"_s, u"10000001"_s}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(BatchRenameService, FormatWithoutStartNumberRenamesNothing) {
    InstrumentNotifier store;
    auto track = Instrument::create({.name = u"Kick"_s, .type = u"kick"_s});
    track->setIsSelected(true);
    store.tracks.push_back(track);

    EXPECT_FALSE(BatchRenameService(store).applyFormat(store.tracks, u"Vox"_s, QString()));
    EXPECT_EQ(track->name, u"Kick"_s);
}

} // namespace
} // namespace kavrin
