#include "ptsl/ptsl_client.h"

#include "fake_clock.h"
#include "ptsl_sim.h"
#include "run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

MixExportOptions wavInTheSessionFolder() {
    MixExportOptions options;
    options.fileDestination = "EM_FD_SessionFolder";
    options.importAfterBounce = "TB_False";
    options.bitDepth = "Bit24";
    options.audioFormat = "EM_WAV";
    options.sampleRate = "SR_48000";
    options.exportFormat = "EF_Interleaved";
    return options;
}

// The source types the sim was asked for, per mix source name, in order.
std::map<std::string, std::vector<std::string>> triedTypes(const test::PtslSim &sim) {
    std::map<std::string, std::vector<std::string>> tried;
    for (const Json &request : sim.requests()) {
        if (request.value("command", "") != "ExportMix") {
            continue;
        }
        const Json source = Json::parse(request["body"].get<std::string>())["mix_source_list"][0];
        tried[source["name"].get<std::string>()].push_back(source["source_type"].get<std::string>());
    }
    return tried;
}

// ExportMix has its own rule: only an answer without error JSON takes the source type. Warnings,
// an empty object or list, or unreadable text are refusals, and the next source type is tried.
TEST(PtslClientExportMix, AnyErrorJsonRefusesTheSourceType) {
    const struct {
        std::string source;
        std::string errorJson;  // answered once, to "Output"; empty: no error JSON
        std::vector<std::string> tried;
    } cases[] = {
        {"Clean", "", {"Output"}},
        {"Warnings", R"({"errors":[{"command_error_type":"PT_Warning","is_warning":true}]})", {"Output", "Bus"}},
        {"Fatal", R"({"errors":[{"command_error_type":"PT_InvalidParameter","is_warning":false}]})",
         {"Output", "Bus"}},
        {"Empty object", "{}", {"Output", "Bus"}},
        {"Empty list", R"({"errors":[]})", {"Output", "Bus"}},
        {"Bare list", "[]", {"Output", "Bus"}},
        {"Unreadable", "not json", {"Output", "Bus"}},
        {"Blank", "   ", {"Output", "Bus"}},
    };
    QTemporaryDir folder;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", folder.filePath(u"Song.ptx"_s).toStdString()}};
    document["script"] = Json::array();
    for (const auto &c : cases) {
        if (!c.errorJson.empty()) {
            document["script"].push_back({{"command", "ExportMix"},
                                          {"body_contains", R"("source_type":"Output","name":")" + c.source},
                                          {"error_json", c.errorJson},
                                          {"perform", false}});
        }
    }
    test::PtslSim sim(document);
    test::FakeClock clock(test::FakeClock::Mode::manual);
    PtslClient client(sim.address(), clock);
    test::runTask(client.connect());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const ExportMixOutcome outcome = test::runTask(client.exportMix(
            QString::fromStdString(c.source), {{"Output", QString::fromStdString(c.source)}},
            wavInTheSessionFolder(), true, std::nullopt));
        EXPECT_EQ(outcome.kind, ExportMixOutcome::Kind::exported) << outcome.lastError.toStdString();
    }
    const auto tried = triedTypes(sim);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(tried.at(c.source), c.tried);
    }
}

// Warnings on every source type leave the call refused with the last raw answer, so the print
// fails instead of waiting for a file that never comes.
TEST(PtslClientExportMix, WarningsOnEverySourceTypeLeaveTheCallRefused) {
    const std::string warning = R"({"errors":[{"command_error_type":"PT_Warning","is_warning":true}]})";
    QTemporaryDir folder;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", folder.filePath(u"Song.ptx"_s).toStdString()}};
    document["script"] = Json::array({{{"command", "ExportMix"}, {"error_json", warning}, {"perform", false}}});
    test::PtslSim sim(document);
    test::FakeClock clock(test::FakeClock::Mode::manual);
    PtslClient client(sim.address(), clock);
    test::runTask(client.connect());

    const ExportMixOutcome outcome = test::runTask(
        client.exportMix(u"Mix"_s, {{"Output", u"Main"_s}}, wavInTheSessionFolder(), true, std::nullopt));
    EXPECT_EQ(outcome.kind, ExportMixOutcome::Kind::refused);
    EXPECT_EQ(outcome.lastError, QString::fromStdString(warning));
    EXPECT_EQ(triedTypes(sim).at("Main"), (std::vector<std::string>{"Output", "Bus", "PhysicalOut"}));
    EXPECT_TRUE(sim.state()["exports"].empty());
}

} // namespace
} // namespace kavrin
