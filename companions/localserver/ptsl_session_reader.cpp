#include "ptsl_session_reader.h"

#include "base/async/errors.h"
#include "base/utils/bounded_json.h"
#include "models/local_server/local_server_keys.h"
#include "ptsl/ptsl.grpc.pb.h"
#include "ptsl/ptsl_client.h"
#include "ptsl/ptsl_constants.h"
#include "ptsl/ptsl_error_answer.h"
#include "ptsl/ptsl_errors.h"
#include "ptsl/ptsl_session_values.h"
#include "ptsl/ptsl_tracks.h"

#include <QUuid>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <optional>
#include <vector>

namespace kavrin::localserver {

namespace {

using nlohmann::ordered_json;
namespace key = local_server_key;
using Deadline = std::chrono::system_clock::time_point;

// What Pro Tools answers a session command with while no session is open.
constexpr std::string_view noOpenedSession = "PT_NoOpenedSession";

// An error answer is a few hundred bytes. A larger one is not parsed for the no-session error, and
// is not passed on whole: the app would log and show megabytes.
constexpr std::size_t maxErrorAnswerBytes = 64 * 1024;
// How much of a text too large to pass on is kept, to show what it was.
constexpr std::size_t keptStartBytes = 1024;

bool isNoSessionAnswer(const ptsl::Response &response) {
    const std::string &text = response.response_error_json();
    if (text.size() > maxErrorAnswerBytes || text.find(noOpenedSession) == std::string::npos) {
        return false;
    }
    return PtslErrorAnswer::fromText(text).names(noOpenedSession);
}

// The server outlives many Pro Tools launches. gRPC's reconnect back-off grows to two minutes,
// and calls fail at once while it runs, so a Pro Tools started later would go unseen that long.
grpc::ChannelArguments channelArguments() {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    arguments.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, ptslMaxAnswerBytes);
    return arguments;
}

// The numbers the app reads a track's type from (its TrackModel codes).
int trackTypeCode(PtslTrackType type) {
    switch (type) {
    case PtslTrackType::routingFolder: return 15;
    case PtslTrackType::aux: return 3;
    case PtslTrackType::audio: break;
    }
    return 2;
}

// A track without an id gets a fresh one, as the app's tracks do.
QString trackId(const PtslTrack &track) {
    return track.id ? *track.id : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// `text` whole when it is of a size to pass on; otherwise `what`, its size and how it begins.
std::string passedOn(const std::string &text, const std::string &what) {
    if (text.size() <= maxErrorAnswerBytes) {
        return text;
    }
    std::size_t cut = keptStartBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut; // not inside a character
    }
    return what + " of " + std::to_string(text.size()) + " bytes, too large to pass on whole; it begins: " +
           text.substr(0, cut);
}

// The app's failure types carry what Pro Tools said; here they become a refusal.
template <typename F>
auto refusedOnFailure(F &&work) {
    try {
        return work();
    } catch (const PtslCommandError &refused) {
        throw PtslRefused(passedOn(refused.what(), "Pro Tools refused the command with an error answer"));
    } catch (const Failure &failure) {
        throw PtslRefused(passedOn(failure.what(), "Pro Tools answered with a text that can't be read"));
    }
}

// One read: the calls share one deadline.
class PtslRead {
public:
    PtslRead(const PtslSessionReader &reader, ptsl::PTSL::StubInterface &stub, std::chrono::milliseconds timeout)
        : reader_(reader), stub_(stub), timeout_(timeout), deadline_(std::chrono::system_clock::now() + timeout) {}

    std::string registerConnection() {
        const ptsl::Response response = call(ptslRegistrationRequest());
        const auto id = refusedOnFailure([&] { return ptslSessionIdOf(response); });
        if (!id) {
            throw PtslRefused("Pro Tools gave no session id when asked to register");
        }
        return id->toStdString();
    }

    // The answer body; absent when no session is open.
    std::optional<PtslJson> command(ptsl::CommandId command, const std::string &sessionId,
                                    std::optional<PtslJson> body = std::nullopt) {
        const ptsl::Response response = call(
            ptslCommandRequest(command, sessionId, body ? std::optional(ptslBodyText(*body)) : std::nullopt));
        if (isNoSessionAnswer(response)) {
            return std::nullopt;
        }
        return refusedOnFailure([&] {
            PtslClient::throwIfFatalError(response);
            return decodePtslObject(response.response_body_json());
        });
    }

private:
    ptsl::Response call(const ptsl::Request &request) {
        grpc::ClientContext context;
        context.set_deadline(deadline_);
        ptsl::Response response;
        const grpc::Status status = stub_.SendGrpcRequest(&context, request, &response);
        if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) {
            throw PtslUnavailable("Pro Tools did not answer within " + std::to_string(timeout_.count()) +
                                  " ms (PTSL at " + reader_.address() + ")");
        }
        // An answer past the channel's limit is Pro Tools answering, not failing to.
        if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED &&
            status.error_message().find("larger than max") != std::string::npos) {
            throw PtslRefused("Pro Tools answered with more than the " + std::to_string(ptslMaxAnswerBytes) +
                              " bytes an answer may hold (PTSL at " + reader_.address() + "): " + status.error_message());
        }
        if (!status.ok()) {
            throw PtslUnavailable("Pro Tools is not answering (PTSL at " + reader_.address() +
                                  "): " + status.error_message());
        }
        return response;
    }

    const PtslSessionReader &reader_;
    ptsl::PTSL::StubInterface &stub_;
    std::chrono::milliseconds timeout_;
    Deadline deadline_;
};

} // namespace

PtslSessionReader::PtslSessionReader(std::string address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout),
      channel_(grpc::CreateCustomChannel(address_, grpc::InsecureChannelCredentials(), channelArguments())),
      stub_(ptsl::PTSL::NewStub(channel_)) {}

PtslSessionReader::~PtslSessionReader() = default;

ordered_json PtslSessionReader::sessionName() const {
    PtslRead read(*this, *stub_, timeout_);
    const std::string sessionId = read.registerConnection();
    std::vector<QString> texts(ptslSessionGetters.size());
    for (std::size_t i = 0; i < ptslSessionGetters.size(); ++i) {
        const PtslSessionGetter &getter = ptslSessionGetters[i];
        const auto answer = read.command(getter.command, sessionId);
        if (!answer) {
            return ordered_json{{key::message, nullptr}, {key::sessionPath, nullptr}, {key::sampleRate, nullptr},
                                {key::bitDepth, nullptr}};
        }
        texts[i] = refusedOnFailure([&] { return ptslSessionText(*answer, getter); });
    }
    return ordered_json{{key::message, texts[0].toStdString()},
                        {key::sessionPath, texts[1].toStdString()},
                        {key::sampleRate, ptslSampleRateValue(texts[2])},
                        {key::bitDepth, ptslBitDepthValue(texts[3])}};
}

ordered_json PtslSessionReader::selectedTracks() const {
    PtslRead read(*this, *stub_, timeout_);
    const std::string sessionId = read.registerConnection();
    const auto answer = read.command(ptsl::CommandId::GetTrackList, sessionId,
                                     ptslTrackListBody(ptsl_text::filterSelected, false));
    ordered_json tracks = ordered_json::array();
    if (answer) {
        const auto listed = refusedOnFailure([&] { return ptslVisibleTracksOf(*answer, false); });
        for (const PtslTrack &track : listed) {
            tracks.push_back(ordered_json{{key::color, "#" + QString::number(track.color, 16).toStdString()},
                                          {key::type, trackTypeCode(track.type)},
                                          {key::id, trackId(track).toStdString()},
                                          {key::name, track.name.toStdString()}});
        }
    }
    return ordered_json{{key::tracks, std::move(tracks)}};
}

} // namespace kavrin::localserver
