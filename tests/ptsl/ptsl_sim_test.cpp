/*
 * Tests the simulated Pro Tools without the app's client, in two ways. Some tests start the sim's
 * program as a process, to check its options, exit codes, session file and state file. The others
 * seed a test::PtslSim and talk to it through RawPtsl, a bare gRPC stub that sends the body it is
 * given, so deeply nested and hand-written bodies reach the sim unchanged. Bounced files are read
 * back with libsndfile instead of taking the answer's word for them.
 */
#include "ptsl_sim.h"

#include "ptsl/ptsl.grpc.pb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <grpcpp/grpcpp.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct SimRun {
    int exitCode;
    QString out;
    QString err;
};

// Meant for arguments with which the sim ends by itself. One that went on listening would use up
// the ten seconds and be killed with the QProcess.
SimRun runSim(const QStringList &args) {
    QProcess process;
    process.start(QStringLiteral(KAVRIN_PTSL_SIM), args);
    process.waitForFinished(10000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(PtslSim, CommandLine) {
    // 70000 is above 65535, the highest port, and is refused with the same words as a port that is
    // no number; a missing value has a message of its own. Each refusal exits with 2.
    const struct {
        QStringList args;
        int exitCode;
        QString says;  // in stdout for 0, in stderr otherwise
    } cases[] = {
        {{u"--help"_s}, 0, u"--port N"_s},
        {{u"--port"_s, u"http"_s}, 2, u"bad port"_s},
        {{u"--port"_s, u"70000"_s}, 2, u"bad port"_s},
        {{u"--port"_s}, 2, u"--port needs a value"_s},
        {{u"--verbose"_s}, 2, u"unknown option --verbose"_s},
        {{u"--session"_s, u"/nonexistent/session.json"_s}, 2, u"cannot read session file"_s},
    };
    for (const auto &c : cases) {
        const SimRun run = runSim(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? run.out : run.err).contains(c.says))
            << (c.args.join(u' ') + u": "_s + run.out + run.err).toStdString();
    }
}

// A run's demo session and its bounces stay below the run's folder, whatever paths the file names.
TEST(PtslSim, TakesTheSessionFilesPathsBelowItsRoot) {
    QTemporaryDir dir;
    const QString sessionFile = dir.filePath(u"session.json"_s);
    {
        // The block closes the file, so its text is written out before the sim reads it.
        QFile file(sessionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"session": {"name": "A", "path": "/Sessions/A/A.ptx"},
                       "sessions": {"/Sessions/B/B.ptx": {"session": {"name": "B", "path": "/Sessions/B/B.ptx"}}}})");
    }
    const QString root = dir.filePath(u"run"_s);
    const QString stateFile = dir.filePath(u"state.json"_s);
    QProcess sim;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide.
    sim.start(QStringLiteral(KAVRIN_PTSL_SIM), {u"--port"_s, u"0"_s, u"--session"_s, sessionFile, u"--root"_s, root,
                                                 u"--state"_s, stateFile});
    // The first output is the sign that the sim is up; reading the state file earlier could find
    // nothing there.
    ASSERT_TRUE(sim.waitForReadyRead(10000)) << sim.readAllStandardError().toStdString();
    EXPECT_TRUE(sim.readLine().startsWith("listening on "));
    QFile state(stateFile);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const auto document = nlohmann::json::parse(state.readAll().toStdString());
    // The state is parsed by now and the checks below need only the document, so the sim can go.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));

    EXPECT_EQ(document["session"]["path"], (root + u"/Sessions/A/A.ptx"_s).toStdString());
    const std::string moved = (root + u"/Sessions/B/B.ptx"_s).toStdString();
    // Has to stop the test, since looking up a missing key in the const document on the next line
    // would be undefined.
    ASSERT_TRUE(document["sessions"].contains(moved)) << document["sessions"].dump();
    // The path is held twice, as the entry's key and inside its session, and both must have moved.
    EXPECT_EQ(document["sessions"][moved]["session"]["path"], moved);
    EXPECT_FALSE(document["sessions"].contains("/Sessions/B/B.ptx"));
}

// Over the sim's real socket, with a body the app's client would never send.
class RawPtsl {
public:
    explicit RawPtsl(const test::PtslSim &sim)
        : stub_(ptsl::PTSL::NewStub(
              grpc::CreateChannel(sim.address().toStdString(), grpc::InsecureChannelCredentials()))) {}

    // The answer's error JSON, or the call's failure.
    std::string send(ptsl::CommandId command, const std::string &body, std::string *answerBody = nullptr) {
        // A ClientContext serves one call only, so each send makes its own.
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        ptsl::Request request;
        request.mutable_header()->set_command(command);
        request.set_request_body_json(body);
        ptsl::Response response;
        const grpc::Status status = stub_->SendGrpcRequest(&context, request, &response);
        if (!status.ok()) {
            // This text is not empty, so a test that expects "" also fails when the sim does not
            // answer.
            return "call failed: " + status.error_message();
        }
        // Left untouched when the call itself fails; an answer that carries an error still fills
        // it.
        if (answerBody != nullptr) {
            *answerBody = response.response_body_json();
        }
        return response.response_error_json();
    }

private:
    std::unique_ptr<ptsl::PTSL::Stub> stub_;
};

TEST(PtslSim, RefusesDeeplyNestedBodiesAndGoesOnAnswering) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["session"] = {{"name", "Song"}, {"path", "/tmp/Song.ptx"}};
    document["tracks"] = nlohmann::ordered_json::array({test::simTrack("Kick")});
    test::PtslSim sim(document);
    RawPtsl ptsl(sim);

    // Far beyond the limit of 256 levels, yet small enough to arrive: the largest body has 100000
    // times five characters, one digit and 100000 braces, so 600001 bytes, which fits gRPC's
    // default limit of 4 MB for a received message.
    constexpr size_t depth = 100000;
    // Brackets and braces are balanced, so it is the depth and not broken syntax that gets
    // refused.
    const struct {
        const char *name;
        std::string body;
    } cases[] = {
        {"arrays", std::string(depth, '[') + std::string(depth, ']')},
        {"arrays under a key", R"({"in_time":)" + std::string(depth, '[') + std::string(depth, ']') + "}"},
        {"objects", [] {
             std::string body;
             for (size_t i = 0; i < depth; ++i) body += R"({"a":)";
             return body + "1" + std::string(depth, '}');
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The timeline selection is kept whole, so a body taken in would be copied and written out.
        const std::string error = ptsl.send(ptsl::CommandId::SetTimelineSelection, c.body);
        // The printed error is cut to 200 characters, in case it quotes the body.
        EXPECT_NE(error.find("PT_InvalidParameter"), std::string::npos) << error.substr(0, 200);
        EXPECT_NE(error.find("nests deeper than 256 levels"), std::string::npos) << error.substr(0, 200);
    }

    // The same stub asks again: the sim must still be running, with its track kept.
    std::string tracks;
    EXPECT_EQ(ptsl.send(ptsl::CommandId::GetTrackList, "{}", &tracks), "");
    EXPECT_NE(tracks.find("Kick"), std::string::npos) << tracks;
}

// A print made with the sim can be opened and played: a quiet tone as long as the selection, in
// the type, rate, depth and channels asked for.
TEST(PtslSim, BouncesAnAudioFileOfTheRequestedFormat) {
    QTemporaryDir dir;
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["session"] = {{"name", "Song"}, {"path", (dir.path() + u"/Song/Song.ptx"_s).toStdString()},
                           {"sample_rate", "SR_48000"}};
    // 1.5 s at the session's rate.
    document["timeline_selection"] = {{"in_time", "48000"}, {"out_time", "120000"}};
    test::PtslSim sim(document);
    RawPtsl ptsl(sim);

    // Only the second row has the session's own rate. In the others the length in seconds must
    // survive the change of rate: 1.5 s is 66150 frames at 44100 and 144000 at 96000.
    const struct {
        const char *fileType;
        const char *exportFormat;
        const char *bitDepth;
        const char *sampleRate;
        const char *extension;
        int format;  // what libsndfile reads back
        int channels;
        int rate;
    } cases[] = {
        {"EM_WAV", "EF_Mono", "Bit16", "SR_44100", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
        {"EM_WAV", "EF_Interleaved", "Bit32Float", "SR_48000", ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000},
        {"EM_AIFF", "EF_Interleaved", "Bit24", "SR_96000", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 96000},
        {"EM_MP3", "EF_Interleaved", "Bit16", "SR_44100", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fileType) + " " + c.exportFormat + " " + c.bitDepth + " " + c.sampleRate);
        // Two rows share SR_44100 and with it the file name, but they end in .wav and .mp3, so
        // neither writes over the other.
        nlohmann::ordered_json body = {
            {"file_name", std::string("Mix ") + c.sampleRate},
            {"file_type", c.fileType},
            {"mix_source_list", {{{"source_type", "Output"}, {"name", "Main"}}}},
            {"audio_info",
             {{"export_format", c.exportFormat}, {"bit_depth", c.bitDepth}, {"sample_rate", c.sampleRate},
              {"pad_to_frame_boundary", "TB_False"}, {"delivery_format", "EM_DF_SingleFile"}}},
            {"video_info", {{"include_video", "TB_False"}}},
            {"location_info",
             {{"file_destination", "EM_FD_SessionFolder"}, {"import_after_bounce", "TB_False"}}},
            {"offline_bounce", "TB_True"},
        };
        ASSERT_EQ(ptsl.send(ptsl::CommandId::ExportMix, body.dump()), "");

        const std::string path =
            (dir.path() + u"/Song/Bounced Files/Mix "_s).toStdString() + c.sampleRate + c.extension;
        SF_INFO info{};
        // Gives null on failure, and sf_strerror(nullptr) then tells why the last open failed.
        SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        // sf_readf_float counts in frames, so the buffer needs frames times channels: 72000 stereo
        // frames take 144000 floats.
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        // MP3 adds its encoder's padding; PCM is exact.
        const double seconds = double(read) / c.rate;
        // The mask keeps the container type and drops the sample encoding. A single frame too many
        // at 96000 would be about 1e-5 s, well over the 1e-9 allowed for PCM.
        EXPECT_NEAR(seconds, 1.5, (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? 0.1 : 1e-9);
        float peak = 0;
        for (const float sample : samples) {
            // Takes both signs and all channels together, so the peak is that of the whole file.
            peak = std::max(peak, std::abs(sample));
        }
        EXPECT_GT(peak, 0.01f) << "a tone, not silence";
        EXPECT_LT(peak, 0.1f) << "a quiet one";
    }
}

TEST(PtslSim, RefusesASessionFileNestedTooDeep) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"session.json"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(R"({"tracks":)" + std::string(100000, '[') + std::string(100000, ']') + "}"));
    // Closed before the sim starts, as text still in the buffer would be missing from the file.
    file.close();

    // The file must be refused before the sim goes on to listen, so that it ends by itself and
    // runSim gets a real exit code.
    const SimRun run = runSim({u"--port"_s, u"0"_s, u"--session"_s, path});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(u"nests deeper than"_s)) << run.err.toStdString();
}

} // namespace
} // namespace kavrin
