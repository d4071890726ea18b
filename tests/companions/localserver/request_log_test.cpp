/*
 * Checks the server's request log from outside: a real server is started with a log file, requests
 * are sent one at a time, and after each answer the file is read again and its last line compared
 * with the expected JSON. The requests share one server and one log, so the number of lines must
 * grow by exactly one with each.
 */
#include "local_server_fixture.h"

#include <sndfile.h>

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using test::encoded;

std::vector<json> linesOf(const QString &path) {
    std::vector<json> lines;
    std::ifstream in(path.toStdString());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

TEST(RequestLog, WritesEachRequestAsAJsonLineBeforeItsAnswerArrives) {
    QTemporaryDir folder;
    const std::string stem = folder.filePath(u"Lead Vox 100% é.wav"_s).toStdString();
    // The name holds spaces, a percent sign and an é, so the logged file name equals stem only if
    // the query was decoded.
    test::writeSound(stem, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, std::vector<float>(80, 0.25F));
    const QString log = folder.filePath(u"requests.jsonl"_s);
    test::LocalServerProcess server({u"--log"_s, log});

    struct {
        std::string method;
        std::string target;
        // Query values are logged as text, "0" and not 0, and a name given twice becomes a list:
        // a=1&a=2 gives ["1", "2"].
        json line;
    } const cases[] = {
        {"GET", "/instrument?filename=" + encoded(stem) + "&repetition=" + encoded("my song"),
         {{"method", "GET"}, {"path", "/instrument"}, {"query", {{"filename", stem}, {"repetition", "my song"}}},
          {"status", 200}}},
        {"GET", "/wave?filename=" + encoded(stem) + "&num_points=0",
         {{"method", "GET"}, {"path", "/wave"}, {"query", {{"filename", stem}, {"num_points", "0"}}},
          {"status", 400}}},
        {"GET", "/no%20such?a=1&a=2&b=x%20y",
         {{"method", "GET"}, {"path", "/no such"}, {"query", {{"a", {"1", "2"}}, {"b", "x y"}}}, {"status", 404}}},
        {"POST", "/key_press",
         {{"method", "POST"}, {"path", "/key_press"}, {"query", json::object()}, {"status", 200}}},
    };
    auto client = server.client();
    std::size_t sent = 0;
    for (const auto &c : cases) {
        const auto result = c.method == "GET" ? client.Get(c.target)
                                              : client.Post(c.target, R"({"key": "a"})", "application/json");
        ASSERT_TRUE(result) << c.target;
        ++sent;
        // Flushed with the answer: a reader sees the line as soon as it has its answer.
        const std::vector<json> lines = linesOf(log);
        ASSERT_EQ(lines.size(), sent) << c.target;
        // Whole objects are compared, so an extra field in the line fails as well as a wrong one.
        EXPECT_EQ(lines.back(), c.line) << c.target;
    }
}

} // namespace
} // namespace kavrin
