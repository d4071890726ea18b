/*
 * Drives the real local server over HTTP and on its command line, and checks what it refuses as
 * well as what it does. Most tests send a table of requests and compare status codes, then read
 * back the recorded actions to see that a refused request left no trace and an accepted one was
 * written in order. DAW requests come from one shared list, sent once to a server without a record
 * file and once to one with it. The command line tests start processes of their own and look at
 * exit codes and output.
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
using test::jsonOf;

// Each test gets a new folder and a new server, so recorded input starts empty and counts need no
// allowance for other tests.
class LocalServerTest : public ::testing::Test {
protected:
    // Writes 80 mono samples at 8000 Hz, a sound of 10 ms, and returns its absolute path. Calling
    // it again with the same name writes the file over.
    std::string file(const char *name) {
        const std::string path = folder.filePath(QString::fromUtf8(name)).toStdString();
        test::writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, std::vector<float>(80, 0.25F));
        return path;
    }

    QTemporaryDir folder;
    test::LocalServerProcess server;
};

TEST_F(LocalServerTest, ServesOnlyLocalProgramsNeverWebPages) {
    const std::string target = "/instrument?filename=" + encoded(file("Kick.wav"));
    const std::string port = std::to_string(server.port());
    // Loopback hosts pass with or without the port. Names that only begin with one, such as
    // 127.0.0.1.evil.example, are refused, so a comparison by prefix would fail here. An Origin
    // header is refused even when it names localhost itself, as are the fetch headers listed,
    // because browsers send these for web pages.
    struct {
        httplib::Headers headers;
        int status;
    } const cases[] = {
        {{{"Host", "localhost:" + port}}, 200},
        {{{"Host", "127.0.0.1:" + port}}, 200},
        {{{"Host", "[::1]:" + port}}, 200},
        {{{"Host", "localhost"}}, 200},
        {{{"Host", "evil.example:" + port}}, 403},
        {{{"Host", "localhost.evil.example"}}, 403},
        {{{"Host", "127.0.0.1.evil.example"}}, 403},
        {{{"Host", "[::2]:" + port}}, 403},
        {{{"Origin", "http://localhost:" + port}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Sec-Fetch-Mode", "no-cors"}}, 403},
    };
    for (const auto &c : cases) {
        // This client carries the right secret, so a 403 comes from the header under test and not
        // from a missing secret.
        auto client = server.client();
        const auto result = client.Get(target, c.headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << c.headers.begin()->first << ": " << c.headers.begin()->second;
    }
}

TEST_F(LocalServerTest, ReadsOnlyRegularFilesNamedByAbsolutePath) {
    const std::string kick = file("Kick.wav");
    // A path that is relative, empty, a folder or a device is a bad request, 400; only an absolute
    // path where nothing exists is 404. The third case puts "../" before the absolute path, which
    // makes it relative although the file's full path is inside it.
    struct {
        std::string path;
        int status;
    } const cases[] = {
        {kick, 200},
        {"Kick.wav", 400},
        {"../" + kick, 400},
        {"", 400},
        {folder.path().toStdString(), 400},
        {"/dev/zero", 400},
        {folder.filePath(u"missing.wav"_s).toStdString(), 404},
    };
    auto client = server.client();
    for (const auto &c : cases) {
        // The file name comes last in each of these, so the encoded path can simply be appended.
        // All three endpoints must judge a path alike.
        for (const std::string endpoint : {"/instrument?filename=", "/instrument_refresh?filename=",
                                           "/wave?num_points=10&filename="}) {
            const auto result = client.Get(endpoint + encoded(c.path));
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.status) << endpoint << c.path;
        }
    }
    // Without a file name at all.
    EXPECT_EQ(client.Get("/instrument")->status, 400);
}

// One request to a DAW endpoint; the body stays empty for GET and for actions that take their
// values from the query or need none.
struct DawRequest {
    const char *method;
    std::string target;
    std::string body;
};

std::vector<DawRequest> dawRequests(const std::string &track) {
    const json importBody = {{"track_paths", {{{"path", track}, {"name", "Bass"}, {"file_name", "Bass.wav"}}}},
                             {"color", "12"},
                             {"routing_destination", ""},
                             {"audio_operation", "convert"},
                             {"color_option", "Color palette"}};
    return {
        {"GET", "/set_strip?x1=-48&x2=100&x3=5&x4=20", ""},
        {"GET", "/createNewAudioTrack", ""},
        {"GET", "/render_mixer", ""},
        {"POST", "/set_strip_buttons", R"({"names": ["Kick"], "button": "solo", "engaged": true, "all": false})"},
        {"POST", "/import_audio_logic", importBody.dump()},
        {"POST", "/close_color_palette_and_delete_first_track", ""},
        {"POST", "/rename_clips_logic", ""},
        {"POST", "/strip_silence_on_each_tracks_logic?threshold_param=-80&minimum_param=1.5&pre_param=0.25&post_param=0.5", ""},
        {"POST", "/strip_silence_on_selected_tracks_logic?threshold_param=-80&minimum_param=1.5&pre_param=0.25&post_param=0.5", ""},
    };
}

// Only the method "GET" is sent as GET, and its body is left out; every other method goes out as a
// POST with a JSON body.
httplib::Result send(httplib::Client &client, const DawRequest &request) {
    return std::string(request.method) == "GET" ? client.Get(request.target)
                                                : client.Post(request.target, request.body, "application/json");
}

// The fixture's server runs without --record-daw, so these well-formed requests get 501 here,
// while the same list gets 200 in the recording test.
TEST_F(LocalServerTest, DawWindowActionsSayTheyAreNotAvailableHere) {
    auto client = server.client();
    for (const auto &c : dawRequests(file("Bass.wav"))) {
        const auto result = send(client, c);
        ASSERT_TRUE(result) << c.target;
        EXPECT_EQ(result->status, 501) << c.target;
        const json answer = json::parse(result->body);
        EXPECT_EQ(answer["error"], "not available on this platform") << c.target;
        // The strip script reads a "failed" list as the buttons' state; without one it falls back.
        EXPECT_FALSE(answer.contains("failed")) << c.target;
    }
}

TEST_F(LocalServerTest, RecordedDawActionsAreWrittenDownAndAnsweredAsDone) {
    const QString record = folder.filePath(u"daw.jsonl"_s);
    // A second server beside the fixture's, since recording DAW actions has to be asked for when
    // it starts.
    test::LocalServerProcess recording({u"--record-daw"_s, record});
    auto client = recording.client();
    const auto requests = dawRequests(file("Bass.wav"));
    for (const auto &c : requests) {
        const auto result = send(client, c);
        ASSERT_TRUE(result) << c.target;
        EXPECT_EQ(result->status, 200) << c.target;
        // An empty "failed" list tells the strip script that every button was set, so this
        // endpoint needs a particular answer and not just the status.
        if (c.target == "/set_strip_buttons") {
            EXPECT_EQ(json::parse(result->body), json::parse(R"({"failed": []})"));
        }
    }
    // A malformed request is still refused, and not recorded.
    EXPECT_EQ(client.Post("/set_strip_buttons", R"({"names": [], "button": "loud", "engaged": true, "all": true})",
                          "application/json")->status, 400);

    std::ifstream in(record.toStdString());
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    // The malformed request was sent before the file is read, so equal counts show both that each
    // good request was written and that the refused one was not.
    ASSERT_EQ(lines.size(), requests.size());
    EXPECT_EQ(lines[3]["endpoint"], "/set_strip_buttons");
    EXPECT_EQ(lines[3]["body"]["names"], json::array({"Kick"}));
    EXPECT_EQ(lines[4]["body"]["track_paths"][0]["name"], "Bass");
    EXPECT_EQ(lines[7]["method"], "POST");
    // Query values are recorded as the text they came in, so this is "-80" and not a number.
    EXPECT_EQ(lines[7]["query"]["threshold_param"], "-80");
    // Request 5 is a POST with an empty body, which is recorded with no "body" field at all rather
    // than an empty one.
    EXPECT_FALSE(lines[5].contains("body"));
}

// Nesting is bounded while parsing: a tree nested tens of thousands deep costs hundreds of
// megabytes, and writing it out again overflows the stack.
TEST_F(LocalServerTest, BodiesNestedPastTheBoundAreRefusedOrRecordedAsText) {
    const QString record = folder.filePath(u"deep.jsonl"_s);
    test::LocalServerProcess recording({u"--record-daw"_s, record});
    // Gives valid JSON of exactly the asked depth: nested(2) is "[[]]".
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string deep = nested(200000);
    // The object around "x" is a level too: 255 arrays inside it make 256 levels, which are
    // accepted, and 256 arrays make 257, which are refused. The rename endpoint takes the same
    // 200000 levels that /type_text refuses, because its body can be recorded as plain text.
    const struct {
        const char *target;
        std::string body;
        int status;
    } cases[] = {
        {"/rename_clips_logic", deep, 200},
        {"/type_text", R"({"text": "a", "x": )" + nested(255) + "}", 200},
        {"/type_text", R"({"text": "a", "x": )" + nested(256) + "}", 400},
        {"/type_text", R"({"text": "a", "x": )" + deep + "}", 400},
    };
    auto client = recording.client();
    for (const auto &c : cases) {
        const auto result = client.Post(c.target, c.body, "application/json");
        ASSERT_TRUE(result) << c.target << " " << c.body.size();
        EXPECT_EQ(result->status, c.status) << c.target << " " << c.body.size();
    }
    EXPECT_EQ(recording.process().state(), QProcess::Running);
    std::ifstream in(record.toStdString());
    std::string line;
    // The rename request was sent first, so its record is the first line.
    ASSERT_TRUE(std::getline(in, line));
    // The body comes back as one JSON string holding the original text, not as a tree, so parsing
    // this line is itself shallow.
    EXPECT_EQ(json::parse(line)["body"], deep);
}

TEST_F(LocalServerTest, MalformedDawRequestsAreToldWhatIsWrong) {
    // These differ from accepted requests in details: a button called "loud", names given as a
    // string instead of a list, or a threshold of -80.5 where the shared list passes with -80.
    struct {
        std::string target;
        std::string body;
    } const cases[] = {
        {"/set_strip_buttons", R"({"names": ["Kick"], "button": "loud", "engaged": true, "all": false})"},
        {"/set_strip_buttons", R"({"names": "Kick", "button": "solo", "engaged": true, "all": false})"},
        {"/import_audio_logic", R"({"track_paths": [{"path": "Bass.wav", "name": "Bass", "file_name": "Bass.wav"}],
            "color": "2", "routing_destination": "", "audio_operation": "convert", "color_option": ""})"},
        {"/strip_silence_on_each_tracks_logic?threshold_param=-80.5&minimum_param=1.5&pre_param=0.25&post_param=0.5", ""},
        {"/type_text", "not json"},
    };
    auto client = server.client();
    for (const auto &c : cases) {
        const auto result = client.Post(c.target, c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << c.target << " " << c.body;
    }
    // Leaves out x4, which the accepted request in the shared list has.
    const auto strip = client.Get("/set_strip?x1=-48&x2=100&x3=5");
    EXPECT_EQ(strip->status, 400);
}

// Sends one action after another on the same client and then compares the whole record, so a lost,
// doubled or reordered action fails the test.
TEST_F(LocalServerTest, CarriesOutInputActionsInTheOrderTheyCame) {
    auto client = server.client();
    EXPECT_EQ(client.Post("/click_at", R"({"x": 120, "y": -40})", "application/json")->status, 200);
    EXPECT_EQ(client.Post("/click_with_modifiers", R"({"x": 5, "y": 6, "modifiers": ["shift", "option"]})",
                          "application/json")->status, 200);
    EXPECT_EQ(client.Post("/multiple_key_press", R"({"key": "up", "count": 10})", "application/json")->status, 200);
    EXPECT_EQ(client.Post("/key_press", R"({"key": "\n"})", "application/json")->status, 200);
    EXPECT_EQ(client.Post("/type_text", R"({"text": "Bus 1 – Drums", "delay": 0.03, "exact": true})",
                          "application/json")->status, 200);
    const auto drag = client.Post("/drag", R"({"x1": 1, "y1": 2, "x2": 300, "y2": 400})", "application/json");
    EXPECT_NE(drag->body.find("ok"), std::string::npos);

    // The record holds the normalised form, not the request: "option" is written as "alt", a plain
    // click gets an empty list of modifiers, and a single key press gets a count of 1.
    const std::vector<json> expected{
        json::parse(R"({"action": "click", "x": 120, "y": -40, "modifiers": []})"),
        json::parse(R"({"action": "click", "x": 5, "y": 6, "modifiers": ["shift", "alt"]})"),
        json::parse(R"({"action": "key", "key": "up", "count": 10})"),
        json::parse(R"({"action": "key", "key": "\n", "count": 1})"),
        json::parse(R"({"action": "type", "text": "Bus 1 – Drums", "delay": 0.03, "exact": true})"),
        json::parse(R"({"action": "drag", "x1": 1, "y1": 2, "x2": 300, "y2": 400})"),
    };
    EXPECT_EQ(server.recordedInput(), expected);
}

TEST_F(LocalServerTest, RefusesInputActionsItCannotCarryOutAsAsked) {
    // Values are not converted or rounded to make them fit: 5.5 is no coordinate, "1" is no number
    // and 42 is no text. The last body is form data sent as JSON, so it fails to parse.
    struct {
        const char *target;
        const char *body;
    } const cases[] = {
        {"/click_with_modifiers", R"({"x": 5, "y": 6, "modifiers": ["hyper"]})"},
        {"/click_with_modifiers", R"({"x": 5.5, "y": 6})"},
        {"/click_with_modifiers", R"({"y": 6})"},
        {"/key_press", R"({"key": "launch-missiles"})"},
        {"/key_press", R"({"key": ""})"},
        {"/multiple_key_press", R"({"key": "up", "count": 0})"},
        {"/type_text", R"({"text": 42})"},
        {"/type_text", R"({"text": "x", "delay": 30})"},
        {"/click_at", R"({"x": 1})"},
        {"/click_at", R"({"x": "1", "y": 2})"},
        {"/drag", R"({"x1": 1, "y1": 2, "x2": 3, "y2": "four"})"},
        {"/drag", "x1=1&y1=2&x2=3&y2=4"},
    };
    auto client = server.client();
    for (const auto &c : cases) {
        const auto result = client.Post(c.target, c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << c.target << " " << c.body;
    }
    // Nothing may be carried out in part either: a drag with three good coordinates and one bad
    // one leaves no record.
    EXPECT_TRUE(server.recordedInput().empty());
}

// Typing pauses after each character; the whole is bounded, and a text that would take longer is
// refused before anything is typed.
TEST_F(LocalServerTest, BoundsTheWholeTimeOfTyping) {
    // The time is characters times delay, and the limit itself is allowed: 60 × 1.0 is 60 s and
    // passes, while 2001 × 0.03 is 60.03 s and does not. With no delay even 10000 characters take
    // 0 s, so the length alone is not what is refused.
    const struct {
        std::size_t characters;
        double delay;
        int status;
        const char *error;
    } cases[] = {
        {60, 1.0, 200, ""},
        {61, 1.0, 400, "typing this text would take 61 s; an input action may take at most 60 s"},
        {2001, 0.03, 400, "typing this text would take 60.03 s; an input action may take at most 60 s"},
        {10000, 1.0, 400, "typing this text would take 10000 s; an input action may take at most 60 s"},
        {10000, 0.03, 400, "typing this text would take 300 s; an input action may take at most 60 s"},
        {10000, 0.0, 200, ""},
    };
    auto client = server.client();
    std::size_t typed = 0;
    for (const auto &c : cases) {
        const json body{{"text", std::string(c.characters, 'a')}, {"delay", c.delay}};
        const auto result = client.Post("/type_text", body.dump(), "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << c.characters << " × " << c.delay;
        if (c.status == 200) {
            ++typed;
        } else {
            EXPECT_EQ(jsonOf(result).value("error", ""), c.error);
        }
    }
    // One action for each accepted text; a refused text that had been typed up to the limit would
    // show up here as an extra one.
    EXPECT_EQ(server.recordedInput().size(), typed);
}

TEST_F(LocalServerTest, KeepsServingAfterItsOutputIsClosed) {
    // On Unix, writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the
    // process; the server has to outlive its closed output.
    server.process().closeReadChannel(QProcess::StandardOutput);
    auto client = server.client();
    // Several requests, because a single answer would not show that the server goes on serving.
    for (int i = 0; i < 3; ++i) {
        const auto result = client.Get("/instrument?filename=" + encoded(file("Kick.wav")));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
    EXPECT_EQ(server.process().state(), QProcess::Running);
}

TEST(LocalServerCommandLine, ExitsWithAClearMessageWhenThePortIsTaken) {
    // Must live until the second process has ended, since it is what holds the port.
    test::LocalServerProcess first;
    QProcess second;
    second.start(test::localServerPath(), {u"--port"_s, QString::number(first.port())});
    ASSERT_TRUE(second.waitForFinished(5000));
    // Port in use has its own exit code, apart from the 2 for a bad option and the 1 for a log
    // file that cannot be opened.
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(u"already in use"_s));
}

TEST(LocalServerCommandLine, StopsCleanlyWhenToldToRightAfterStarting) {
    // The signal may come before the listening loops run; it must not be lost.
    for (int i = 0; i < 5; ++i) {
        QProcess process;
        process.start(test::localServerPath(), {u"--port"_s, u"0"_s});
        // The first output is the earliest sign that the server is up, and terminate follows at
        // once to keep the gap small.
        ASSERT_TRUE(process.waitForReadyRead(5000));
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(5000));
        // A process ended by the signal itself would count as a crash exit, so this shows that the
        // server caught it and returned by itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

TEST(LocalServerCommandLine, AnswersHelpAndRefusesUnknownOptions) {
    // Values are checked for form and range, so port 70000, above the highest possible 65535, and
    // a host without a port are both refused. Options can be written as "--name value" or
    // "--name=value", and the message quotes only the value in either form.
    struct {
        QStringList arguments;
        int exitCode;
        QString text;
    } const cases[] = {
        {{u"--help"_s}, 0, u"--ptsl HOST:PORT"_s},
        {{u"--bogus"_s}, 2, u"unknown option: --bogus"_s},
        {{u"--port"_s, u"70000"_s}, 2, u"--port needs a number"_s},
        {{u"--ptsl"_s, u"localhost"_s}, 2, u"--ptsl needs HOST:PORT"_s},
        {{u"--ptsl-timeout-ms"_s, u"0"_s}, 2, u"--ptsl-timeout-ms needs a positive number, not 0"_s},
        {{u"--ptsl-timeout-ms=5s"_s}, 2, u"--ptsl-timeout-ms needs a positive number, not 5s"_s},
        {{u"--help"_s}, 0, u"--log FILE"_s},
        {{u"--log"_s}, 2, u"--log needs a value"_s},
        {{u"--log"_s, u"/nonexistent/folder/requests.jsonl"_s}, 1, u"cannot open /nonexistent/folder/requests.jsonl"_s},
    };
    for (const auto &c : cases) {
        QProcess process;
        process.start(test::localServerPath(), c.arguments);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join(u' ').toStdString();
        // Both streams are joined, so the table need not say on which of them a text appears.
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        EXPECT_TRUE(output.contains(c.text)) << output.toStdString();
    }
}

} // namespace
} // namespace kavrin
