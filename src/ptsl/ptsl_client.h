#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "base/async/one_shot.h"
#include "ptsl/ptsl_errors.h"
#include "ptsl/ptsl_fwd.h"
#include "ptsl/ptsl_mix_export.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

namespace ptsl_call {
class UiMailbox;
}

// JSON bodies and answers keep their keys in the order they were written or received.
using PtslJson = nlohmann::ordered_json;

inline constexpr char ptslNotConnectedText[] = "Not connected. Call connect() first.";
inline constexpr char ptslClosedText[] = "The PTSL client is closed.";

// How long each command waits for Pro Tools' answer.
struct PtslTimeouts {
    std::chrono::milliseconds standard = std::chrono::seconds(30);
    std::chrono::milliseconds openSession = std::chrono::seconds(120);
    std::chrono::milliseconds exportMix = std::chrono::seconds(3600);
};

// The session getters' texts as Pro Tools gives them ("SR_48000", "Bit24").
struct PtslSessionInfo {
    QString sessionName;
    QString sessionPath;
    QString sampleRate;
    QString bitDepth;
};

// One session getter: the command and where its answer holds the text.
struct PtslSessionGetter {
    ptsl::CommandId command;
    std::string_view key;
    std::string_view innerKey; // empty: the text is at `key` itself
};
// Name, path, sample rate and bit depth, in the order of PtslSessionInfo's members.
extern const std::array<PtslSessionGetter, 4> ptslSessionGetters;

// The largest answer a PTSL channel takes in: gRPC's own default, stated so that what reads PTSL
// can name it. A larger answer fails the call with RESOURCE_EXHAUSTED.
inline constexpr int ptslMaxAnswerBytes = 4 * 1024 * 1024;

// The one channel to Pro Tools' scripting service. Every command is a unary call with a header and
// a JSON body; the answer resumes the caller on the thread that made the client (the UI thread).
// A command that outlives its time-out on `clock` fails with PtslTimeoutError while the call runs
// on; its late answer is dropped. Closing or destroying the client fails every command still
// waiting with CancelledError, and a command resumed so touches nothing of the client any more.
// `clock` outlives the client and the limits of its commands.
class PtslClient {
public:
    PtslClient(QString address, Clock &clock, PtslTimeouts timeouts = {});
    ~PtslClient();
    PtslClient(const PtslClient &) = delete;
    PtslClient &operator=(const PtslClient &) = delete;

    // Registers with Pro Tools and keeps the session id it hands out (absent when the answer has
    // none). The second form bounds the wait by `timeout` in place of the standard one.
    QCoro::Task<> connect();
    QCoro::Task<> connect(std::chrono::milliseconds timeout);
    // Lets the channel go and calls off the commands still waiting; later calls fail with
    // CancelledError. Idempotent.
    void close();
    bool isClosed() const { return closed_; }

    const std::optional<QString> &sessionId() const { return sessionId_; }

    QCoro::Task<PtslJson> selectTrack(QString trackName);
    QCoro::Task<> selectTracks(QStringList trackNames);
    QCoro::Task<PtslJson> getSelectedTracks();
    QCoro::Task<PtslJson> getAllTracks();
    // The tracks that are not selected.
    QCoro::Task<PtslJson> getTracks();
    // Selects the track first.
    QCoro::Task<> selectAllClipsOnTrack(QString trackName);
    QCoro::Task<bool> renameTargetTrack(QString currentName, QString newName);
    QCoro::Task<> renameTargetClip(QString clipName, QString newName, bool renameFile);
    // The desired name, or the first "<name> <n>" (n = 1, 2, ...) no track of the session has.
    QCoro::Task<QString> generateUniqueTrackName(QString desiredName);
    // `operation`: "AddAudio", "CopyAudio" or "ConvertAudio".
    QCoro::Task<PtslJson> importAudioAsTrack(QStringList files, QString operation);
    QCoro::Task<> openSession(QString sessionPath);
    QCoro::Task<> closeSession();
    QCoro::Task<PtslSessionInfo> getSessionInfo();
    // Memory location 999 "trackconfig", which keeps the user's view while an import works.
    QCoro::Task<> createMemoryLocation();
    QCoro::Task<> selectMemoryLocation();
    QCoro::Task<> clearMemoryLocation();
    // Opens (true) or closes (false) every routing folder of the session.
    QCoro::Task<> setOpenStateRoutingFolders(bool enabled);
    // The selection without the tracks whose routing folder is selected too.
    QCoro::Task<PtslJson> getSelectedTracksExcludingTheOnesInRoutingFolders();
    QCoro::Task<PtslJson> getSelectionTimeline();
    // Sends a saved selection back; its boolean roll flags go out as "TB_True"/"TB_False" on a copy.
    QCoro::Task<> setTimelinetoSelection(PtslJson savedSelection);
    QCoro::Task<> setTrackMuteState(bool enabled, QStringList trackNames);
    QCoro::Task<> setTrackSoloState(bool enabled, QStringList trackNames);

    // Sends the saved selection first (when present and not empty), then ExportMix for each mix
    // source with each source type in turn until Pro Tools accepts one. A refusal moves on to the
    // next type; a time-out ends the call at once. Only a missing session or a failing selection
    // fails the call; how it ended otherwise is the outcome.
    QCoro::Task<ExportMixOutcome> exportMix(QString name, std::vector<MixSource> mixSources,
                                            MixExportOptions options, bool offline,
                                            std::optional<PtslJson> savedSelection);

    // The envelope, for commands composed elsewhere. makeRequest fails with ptslNotConnectedText
    // without a session id; send waits at most `timeout` (the standard time-out when absent).
    ptsl::Request makeRequest(ptsl::CommandId command, std::optional<std::string> body) const;
    QCoro::Task<ptsl::Response> send(ptsl::Request request,
                                     std::optional<std::chrono::milliseconds> timeout = {});
    // Fails with the raw error JSON when it holds an entry that is not a warning.
    static void throwIfFatalError(const ptsl::Response &response);

private:
    QCoro::Task<ptsl::Response> registerConnection(std::chrono::milliseconds timeout);
    // Sends, applies the error rule and returns the body text.
    QCoro::Task<std::string> commandBody(ptsl::CommandId command, std::optional<PtslJson> body,
                                         std::optional<std::chrono::milliseconds> timeout = {});
    QCoro::Task<PtslJson> commandObject(ptsl::CommandId command, std::optional<PtslJson> body);
    QCoro::Task<PtslJson> trackList(std::string_view filter, bool inverted);
    QCoro::Task<QString> sessionText(const PtslSessionGetter &getter);
    void requireSession() const;

    QString address_;
    Clock &clock_;
    PtslTimeouts timeouts_;
    // The channel and its generated stub, kept out of this header.
    struct Channel;
    std::unique_ptr<Channel> channel_;
    std::shared_ptr<ptsl_call::UiMailbox> mailbox_;
    std::optional<QString> sessionId_;
    bool closed_ = false;
    // Called off by close(); a waiting command holds a token, not the client.
    CancellationSource closing_;
    // The outcomes commands wait for, so close() can fail them.
    std::vector<OneShot<bool>> waiting_;
};

// Decodes an answer body that must be a JSON object.
PtslJson decodePtslObject(const std::string &text);

// The pieces of the exchange that don't depend on how a call is carried, shared with callers that
// make their calls blocking on their own thread (the local server).

// The registration request, bodies exactly as Pro Tools expects them.
ptsl::Request ptslRegistrationRequest();
// A command's envelope under the session id registration handed out.
ptsl::Request ptslCommandRequest(ptsl::CommandId command, const std::string &sessionId,
                                 std::optional<std::string> body);
// The session id of a registration answer (absent when it has none); fails on an error answer.
std::optional<QString> ptslSessionIdOf(const ptsl::Response &registration);
// A GetTrackList body with one filter ("All", "Selected"), every page.
PtslJson ptslTrackListBody(std::string_view filter, bool inverted);

// The getter's text in its answer; PtslFormatError when it isn't there.
QString ptslSessionText(const PtslJson &answer, const PtslSessionGetter &getter);

// The JSON text of a body: compact, keys in their order, UTF-8 as it is.
std::string ptslBodyText(const PtslJson &body);

} // namespace kavrin
