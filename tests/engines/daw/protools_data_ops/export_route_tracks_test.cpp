#include "engines/daw/protools_data_ops/export_route_tracks.h"

#include "models/route_output.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TrackModel track(const QString &name, TrackType type, const QString &input, const QString &output,
                 const QString &parent = {}) {
    return TrackModel({.id = name, .input = input, .name = name, .output = output, .type = type, .parent = parent});
}

TrackModel audio(const QString &name, const QString &output, const QString &parent = {}) {
    return track(name, TrackType::audio, {}, output, parent);
}

QStringList names(const std::vector<TrackModel> &tracks) {
    QStringList out;
    for (const TrackModel &t : tracks) {
        out << t.name;
    }
    return out;
}

// Drums are fed directly, through an aux, and through the children of a routing folder whose
// input is the Drums bus: a child's output, an aux child's input and a nested folder's input.
std::vector<TrackModel> drumSession() {
    return {
        audio(u"Kick"_s, u"Drums"_s),
        audio(u"Snare"_s, u"Drums"_s),
        track(u"Drum Aux"_s, TrackType::aux, u"Parallel"_s, u"Drums"_s),
        track(u"Drum Folder"_s, TrackType::routingFolder, u"Drums"_s, u"Main"_s),
        audio(u"Room"_s, u"Room Bus"_s, u"Drum Folder"_s),
        track(u"Verb"_s, TrackType::aux, u"Verb Bus"_s, u"Drums"_s, u"Drum Folder"_s),
        track(u"Inner Folder"_s, TrackType::routingFolder, u"Inner Bus"_s, u"Drums"_s, u"Drum Folder"_s),
        audio(u"Room Mic"_s, u"Room Bus"_s),
        audio(u"Snare Send"_s, u"Verb Bus"_s),
        audio(u"Perc"_s, u"Inner Bus"_s),
        audio(u"Vocal"_s, u"Main"_s),
        audio(u"Parallel Send"_s, u"Parallel"_s),
    };
}

// Bus B feeds a folder whose child goes to C, and C feeds a folder whose child goes back to B.
std::vector<TrackModel> cycleSession() {
    return {
        track(u"B Folder"_s, TrackType::routingFolder, u"B"_s, u"Main"_s),
        audio(u"To C"_s, u"C"_s, u"B Folder"_s),
        track(u"C Folder"_s, TrackType::routingFolder, u"C"_s, u"B"_s),
        audio(u"To B"_s, u"B"_s, u"C Folder"_s),
    };
}

struct WalkCase {
    const char *name;
    std::vector<TrackModel> session;
    QString route;
    QStringList expected;
};

class ProToolsRouteWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProToolsRouteWalk, FindsTheTracksFeedingTheRoute) {
    const WalkCase &c = GetParam();
    EXPECT_EQ(names(getTracksFromRouteForCategories(c.route, c.session)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProToolsRouteWalk,
    ::testing::Values(
        // No aux track (Drum Aux, Verb), no input of a plain aux track followed (Parallel).
        WalkCase{"folderChildrenAndAux", drumSession(), u"Drums"_s,
                 {u"Kick"_s, u"Snare"_s, u"Inner Folder"_s, u"Room"_s, u"Room Mic"_s, u"Snare Send"_s, u"Perc"_s}},
        WalkCase{"plainBus", drumSession(), u"Room Bus"_s, {u"Room"_s, u"Room Mic"_s}},
        // C Folder outputs to B, so it is found; it stays, as its input is not the starting route.
        WalkCase{"cycleEnds", cycleSession(), u"B"_s, {u"C Folder"_s, u"To B"_s, u"To C"_s}},
        // C Folder outputs to B but is fed by the starting route itself, so it is left out.
        WalkCase{"cycleFromTheOtherSide", cycleSession(), u"C"_s, {u"To C"_s, u"To B"_s}},
        WalkCase{"unknownRoute", drumSession(), u"Nowhere"_s, {}}),
    [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

TEST(LogicRouteWalk, GoesBreadthFirstThroughTheInputs) {
    const std::vector<TrackModel> session{
        track(u"A"_s, TrackType::aux, u"Bus 1"_s, u"Mix"_s),
        track(u"B"_s, TrackType::aux, u"Bus 3"_s, u"Mix"_s),
        track(u"C"_s, TrackType::aux, u"Bus 2"_s, u"Bus 1"_s),
        audio(u"E"_s, u"Bus 2"_s),
        audio(u"F"_s, u"Bus 3"_s),
        // Feeds back into Mix: visited once, so nothing repeats.
        track(u"Loop"_s, TrackType::aux, u"Mix"_s, u"Bus 2"_s),
        audio(u"Unrouted"_s, QString()),
    };
    EXPECT_EQ(names(getTracksFromRouteForCategoriesLogic(u"Mix"_s, session)),
              (QStringList{u"A"_s, u"B"_s, u"C"_s, u"F"_s, u"E"_s, u"Loop"_s}));
}

TEST(RouteKey, DropsTheStateWordsAndOneLeadingBlank) {
    EXPECT_EQ(routeKeyOf(RouteOutput{u"Active. Drums"_s, u"bus"_s}), u"Drums"_s);
    EXPECT_EQ(routeKeyOf(RouteOutput{u"Inactive: Drums"_s, u"bus"_s}), u"Drums"_s);
    EXPECT_EQ(routeKeyOf(RouteOutput{u"  Out 1-2"_s, u"out"_s}), u" Out 1-2"_s);
}

} // namespace
} // namespace kavrin
