/*
 * Talks PTSL to Pro Tools over gRPC: JSON bodies go out as unary requests, and answers come back
 * decoded or as exceptions. connect has to succeed first, because it stores the session id that
 * makeRequest puts into the header of later commands. A typical command builds its body, then goes
 * through makeRequest, send, throwIfFatalError and, where the answer matters, decodePtslObject;
 * import and export judge errors by a stricter rule of their own. send and close share the
 * channel, the closing token and the list of open waits, so that closing ends the calls still
 * waited for.
 */
#include "ptsl/ptsl_client.h"

#include "base/utils/bounded_json.h"
#include "base/utils/log.h"
#include "ptsl/ptsl_call.h"
#include "ptsl/ptsl.grpc.pb.h"
#include "ptsl/ptsl_constants.h"
#include "ptsl/ptsl_error_answer.h"
#include "ptsl/ptsl_track_names.h"
#include "ptsl/ptsl_tracks.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QSet>

#include <algorithm>
#include <cctype>

namespace kavrin {

namespace {

using namespace std::chrono_literals;
using ptsl::CommandId;

constexpr int ptslVersion = 5;
// Creating, selecting and clearing the memory location all use this number, so the three must keep
// sharing it to reach the same one.
constexpr int memoryLocationNumber = 999;
constexpr char memoryLocationName[] = "trackconfig";
// Sent as it stands, blanks included.
constexpr char registrationBody[] =
    R"({"company_name": "Zelta!", "application_name": "Zelta Core"})";

// True for empty text as well. The parameter is unsigned char because std::isspace is undefined
// for negative values, which bytes above 127 can be as plain char.
bool isBlank(const std::string &text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

PtslJson jsonNames(const QStringList &names) {
    PtslJson list = PtslJson::array();
    for (const QString &name : names) {
        list.push_back(name.toStdString());
    }
    return list;
}

PtslJson paginationAll() {
    PtslJson pagination = PtslJson::object();
    pagination["limit"] = 0;
    pagination["offset"] = 0;
    return pagination;
}

PtslJson selectTracksBody(const QStringList &names) {
    PtslJson body = PtslJson::object();
    body["track_names"] = jsonNames(names);
    body["selection_mode"] = ptsl_text::selectionReplace;
    body["pagination_request"] = paginationAll();
    return body;
}

// Shared by the open-state, mute and solo commands, which differ in the command id alone.
PtslJson trackStateBody(const QStringList &names, bool enabled) {
    PtslJson body = PtslJson::object();
    body["track_names"] = jsonNames(names);
    body["enabled"] = enabled;
    return body;
}

PtslJson importBody(const QStringList &files, const QString &operation) {
    PtslJson locationData = PtslJson::object();
    locationData["location_type"] = ptsl_text::locationTypeStart;
    locationData["location_value"] = "00:00:00.000";
    locationData["location_options"] = ptsl_text::locationOptionsMinSecs;
    PtslJson audio = PtslJson::object();
    audio["file_list"] = jsonNames(files);
    audio["audio_operations"] = operation.toStdString();
    audio["destination"] = ptsl_text::destinationNewTrack;
    audio["location"] = ptsl_text::locationSessionStart;
    audio["location_data"] = locationData;
    PtslJson body = PtslJson::object();
    body["import_type"] = ptsl_text::importTypeAudio;
    body["audio_data"] = audio;
    return body;
}

PtslJson createMemoryLocationBody() {
    PtslJson general = PtslJson::object();
    general["zoom_settings"] = true;
    general["pre_post_roll_times"] = true;
    general["track_visibility"] = false;
    general["track_heights"] = true;
    general["group_enables"] = false;
    general["window_configuration"] = true;
    general["window_configuration_index"] = 1;
    general["venue_snapshot_index"] = 1;
    PtslJson body = PtslJson::object();
    body["number"] = memoryLocationNumber;
    body["name"] = memoryLocationName;
    body["time_properties"] = ptsl_text::timePropertiesSelection;
    body["reference"] = ptsl_text::referenceFollowTrackTimebase;
    body["general_properties"] = general;
    body["comments"] = "";
    body["color_index"] = 1;
    body["location"] = ptsl_text::memoryLocationTrack;
    body["track_name"] = "";
    return body;
}

// A saved selection's roll flag as the command wants it: only a real true is "TB_True".
std::string_view rollFlag(const PtslJson &selection, const char *key) {
    // A missing key, a null, the number 1 or the text "true" all give tbFalse. On a selection that
    // isn't an object, find returns end(), so that case ends the same way instead of throwing.
    const auto found = selection.find(key);
    return found != selection.end() && found->is_boolean() && found->get<bool>()
               ? ptsl_text::tbTrue
               : ptsl_text::tbFalse;
}

// Text comes back without its quotes, anything else as its JSON form: "Drums" gives Drums, 7 gives
// 7 and a null gives the word null.
QString textOf(const PtslJson &value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

} // namespace

// Tells three failures apart, in this order: nesting that is too deep, text that isn't JSON, and
// JSON of another kind, so [1] fails as "not a JSON object: [1]". Callers can use find on the
// result without checking its type again.
PtslJson decodePtslObject(const std::string &text) {
    ParsedJson outcome;
    PtslJson decoded = parseBoundedJson<PtslJson>(&outcome, text);
    if (outcome.tooDeep) {
        throw PtslFormatError("PTSL answer nests deeper than " + std::to_string(maxJsonDepth) + " levels");
    }
    if (decoded.is_discarded()) {
        throw PtslFormatError("PTSL answer is not JSON");
    }
    if (!decoded.is_object()) {
        throw PtslFormatError("PTSL answer is not a JSON object: " + text);
    }
    return decoded;
}

std::string ptslBodyText(const PtslJson &body) {
    // Compact, on one line, with non-ASCII characters left as they are. The replace handler puts
    // U+FFFD in place of invalid UTF-8; the default handler would throw on it.
    return body.dump(-1, ' ', false, PtslJson::error_handler_t::replace);
}

PtslJson ptslTrackListBody(std::string_view filter, bool inverted) {
    PtslJson entry = PtslJson::object();
    entry["filter"] = filter;
    entry["is_inverted"] = inverted;
    PtslJson body = PtslJson::object();
    body["track_filter_list"] = PtslJson::array({entry});
    body["is_filter_list_additive"] = true;
    body["pagination_request"] = paginationAll();
    return body;
}

// Carries no session id, since the answer to this request is what supplies one.
ptsl::Request ptslRegistrationRequest() {
    ptsl::Request request;
    request.mutable_header()->set_command(CommandId::RegisterConnection);
    request.mutable_header()->set_version(ptslVersion);
    request.set_request_body_json(registrationBody);
    return request;
}

ptsl::Request ptslCommandRequest(CommandId command, const std::string &sessionId,
                                 std::optional<std::string> body) {
    ptsl::Request request;
    ptsl::RequestHeader *header = request.mutable_header();
    header->set_command(command);
    header->set_version(ptslVersion);
    header->set_session_id(sessionId);
    // Without a body the field stays unset, as for the session getters, instead of being sent as
    // an empty object.
    if (body) {
        request.set_request_body_json(std::move(*body));
    }
    return request;
}

std::optional<QString> ptslSessionIdOf(const ptsl::Response &registration) {
    // Checked before decoding, so a refused registration surfaces as a PtslCommandError with the
    // server's text and not as a complaint about the body's format.
    PtslClient::throwIfFatalError(registration);
    const PtslJson answer = decodePtslObject(registration.response_body_json());
    const auto id = answer.find("session_id");
    // No id is not an error here: connect stores the nullopt, and the next command fails in
    // requireSession.
    if (id == answer.end() || id->is_null()) {
        return std::nullopt;
    }
    if (!id->is_string()) {
        throw PtslFormatError("PTSL registration answer has a \"session_id\" that is not text");
    }
    return QString::fromStdString(id->get<std::string>());
}

// The order matters: getSessionInfo pairs entry i with its i-th field. The path is the one value
// nested a level deeper, as in {"session_path": {"path": "..."}}, which is what the third member
// is for.
const std::array<PtslSessionGetter, 4> ptslSessionGetters = {{
    {CommandId::GetSessionName, "session_name", {}},
    {CommandId::GetSessionPath, "session_path", "path"},
    {CommandId::GetSessionSampleRate, "sample_rate", {}},
    {CommandId::GetSessionBitDepth, "current_setting", {}},
}};

QString ptslSessionText(const PtslJson &answer, const PtslSessionGetter &getter) {
    // Builds the exception without throwing it, so that the three ways to miss the text share one
    // message that names the command and the key.
    const auto missing = [&] {
        return PtslFormatError("PTSL answer to " + ptslCommandName(getter.command) + " has no text \"" +
                               std::string(getter.key) + "\"");
    };
    auto value = answer.find(getter.key);
    if (value == answer.end()) {
        throw missing();
    }
    // Points into the answer, moves on to the nested value when there is an inner key, and is
    // copied into a QString before the answer can go.
    const PtslJson *text = &*value;
    if (!getter.innerKey.empty()) {
        const auto inner = value->is_object() ? value->find(getter.innerKey) : value->end();
        if (!value->is_object() || inner == value->end()) {
            throw missing();
        }
        text = &*inner;
    }
    if (!text->is_string()) {
        throw missing();
    }
    return QString::fromStdString(text->get<std::string>());
}

// Members are destroyed in reverse order, so the stub goes before this reference to its channel.
struct PtslClient::Channel {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<ptsl::PTSL::Stub> stub;
};

// Makes no connection yet: gRPC connects when the first call needs it, so a wrong address shows up
// in send and not here.
PtslClient::PtslClient(QString address, Clock &clock, PtslTimeouts timeouts)
    : address_(std::move(address)), clock_(clock), timeouts_(timeouts),
      mailbox_(ptsl_call::UiMailbox::create()) {
    ptsl_call::keepCallbackQueueAlive();
    grpc::ChannelArguments arguments;
    // A connection left without calls for 300 s is closed and reopened on demand.
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, 300'000);
    // A larger answer makes gRPC fail the call, which send reports as a PtslRpcError.
    arguments.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, ptslMaxAnswerBytes);
    auto channel = grpc::CreateCustomChannel(address_.toStdString(),
                                             grpc::InsecureChannelCredentials(), arguments);
    // Made before the next line moves the channel pointer away.
    auto stub = ptsl::PTSL::NewStub(channel);
    channel_ = std::make_unique<Channel>(Channel{std::move(channel), std::move(stub)});
}

// close comes first so that the open waits end with CancelledError; after that, a completion that
// finds the mailbox closed leaves its outcome alone.
PtslClient::~PtslClient() {
    close();
    // Calls still in flight complete on their own; their answers are dropped.
    mailbox_->close();
}

void PtslClient::close() {
    if (closed_) {
        return;
    }
    // Set before any wait is ended: a caller that resumes and tries another command must be
    // refused by send, which would otherwise use the channel released below.
    closed_ = true;
    // Calls in flight keep the channel until they complete.
    channel_.reset();
    // Cancelled before the outcomes are settled. A wait that already has its answer but hasn't
    // resumed can't be given an exception any more, and this token is what makes send drop that
    // answer.
    closing_.cancel();
    const auto cancelled = std::make_exception_ptr(CancelledError(ptslClosedText));
    // The list is taken out of the member first, so a resumed caller that reaches waiting_ can't
    // disturb the loop.
    for (OneShot<bool> &outcome : std::exchange(waiting_, {})) {
        outcome.setException(cancelled);
    }
}

QCoro::Task<> PtslClient::connect() { return connect(timeouts_.standard); }

QCoro::Task<> PtslClient::connect(std::chrono::milliseconds timeout) {
    // The member is written only after a successful round trip: a failed reconnect leaves the old
    // id in place, and if the client closed meanwhile send throws before the assignment is
    // reached.
    sessionId_ = ptslSessionIdOf(co_await registerConnection(timeout));
}

// Hands back the raw response; the error check and the decoding are left to ptslSessionIdOf.
QCoro::Task<ptsl::Response> PtslClient::registerConnection(std::chrono::milliseconds timeout) {
    co_return co_await send(ptslRegistrationRequest(), timeout);
}

void PtslClient::requireSession() const {
    if (!sessionId_) {
        throw StateError(ptslNotConnectedText);
    }
}

ptsl::Request PtslClient::makeRequest(CommandId command, std::optional<std::string> body) const {
    requireSession();
    return ptslCommandRequest(command, sessionId_->toStdString(), std::move(body));
}

// The one way out to gRPC. Ends in the response or in one of three failures: CancelledError when
// the client closes, PtslTimeoutError when the limit passes, PtslRpcError when the transport
// fails. An error that Pro Tools puts in the response JSON is not looked at here.
QCoro::Task<ptsl::Response> PtslClient::send(ptsl::Request request,
                                             std::optional<std::chrono::milliseconds> timeout) {
    // Must come before channel_ is used, which close has reset to null.
    if (closed_) {
        throw CancelledError(ptslClosedText);
    }
    const std::chrono::milliseconds limit = timeout.value_or(timeouts_.standard);
    // Read now for the time-out message, because the request is moved into the call below.
    const CommandId command = request.header().command();
    // A copy in the coroutine's frame, so that it can still be asked after the client and its
    // closing_ are gone.
    const CancellationToken closing = closing_.token();

    auto call = std::make_shared<ptsl_call::PendingCall>();
    call->channel = channel_->channel;
    call->mailbox = mailbox_;
    call->request = std::move(request);
    // Drops the waits that are over, timed-out ones included, so the list doesn't grow with the
    // number of calls: after ten calls made one after another it holds just the tenth.
    std::erase_if(waiting_, [](const OneShot<bool> &outcome) { return outcome.isSet(); });
    // Shares its state with the call's outcome, which is how close can end this wait from outside.
    waiting_.push_back(call->outcome);
    ptsl_call::start(*channel_->stub, call);

    // The client may be gone once this resumes: from here on only the frame's own values count.
    const bool answered = co_await ptsl_call::waitForAnswer(call->outcome, limit, clock_);
    // An answer that came just before the client closed is dropped too.
    closing.throwIfCancellationRequested(ptslClosedText);
    // The wait is over but the call is not cancelled: Pro Tools may still carry the command out,
    // so a time-out doesn't mean that nothing happened.
    if (!answered) {
        throw PtslTimeoutError(limit, command);
    }
    // The status may be read from here on: gRPC's completion fills it in before it posts the
    // answer that sets the outcome to true.
    if (!call->status.ok()) {
        throw PtslRpcError(static_cast<int>(call->status.error_code()),
                           call->status.error_message());
    }
    co_return std::move(call->response);
}

// Blank error text means success. An error that isFatal turns down passes without a trace, so
// callers go on after mere warnings.
void PtslClient::throwIfFatalError(const ptsl::Response &response) {
    const std::string &raw = response.response_error_json();
    if (raw.empty() || isBlank(raw)) {
        return;
    }
    if (PtslErrorAnswer::fromText(raw).isFatal()) {
        throw PtslCommandError(raw);
    }
}

// The usual path of a command: serialize, send, check the error JSON and return the body unread.
// Callers that ignore the result therefore never notice a malformed body.
QCoro::Task<std::string> PtslClient::commandBody(CommandId command, std::optional<PtslJson> body,
                                                 std::optional<std::chrono::milliseconds> timeout) {
    ptsl::Request request = makeRequest(
        command, body ? std::optional<std::string>(ptslBodyText(*body)) : std::nullopt);
    const ptsl::Response response = co_await send(std::move(request), timeout);
    throwIfFatalError(response);
    co_return response.response_body_json();
}

QCoro::Task<PtslJson> PtslClient::commandObject(CommandId command, std::optional<PtslJson> body) {
    co_return decodePtslObject(co_await commandBody(command, std::move(body)));
}

QCoro::Task<PtslJson> PtslClient::trackList(std::string_view filter, bool inverted) {
    co_return co_await commandObject(CommandId::GetTrackList, ptslTrackListBody(filter, inverted));
}

// Asks for the same selection as selectTracks with one name, but reads the answer: a body that
// isn't a JSON object fails here and passes unnoticed there.
QCoro::Task<PtslJson> PtslClient::selectTrack(QString trackName) {
    const ptsl::Response response = co_await send(
        makeRequest(CommandId::SelectTracksByName, ptslBodyText(selectTracksBody({trackName}))));
    // The answer is decoded before the error rule, so a body that isn't an object fails first.
    PtslJson answer = decodePtslObject(response.response_body_json());
    throwIfFatalError(response);
    co_return answer;
}

QCoro::Task<> PtslClient::selectTracks(QStringList trackNames) {
    co_await commandBody(CommandId::SelectTracksByName, selectTracksBody(trackNames));
}

QCoro::Task<PtslJson> PtslClient::getSelectedTracks() {
    co_return co_await trackList(ptsl_text::filterSelected, false);
}

QCoro::Task<PtslJson> PtslClient::getAllTracks() {
    co_return co_await trackList(ptsl_text::filterAll, false);
}

// Differs from getSelectedTracks in the inverted flag: the request is for the tracks that the
// selected filter leaves out.
QCoro::Task<PtslJson> PtslClient::getTracks() {
    co_return co_await trackList(ptsl_text::filterSelected, true);
}

QCoro::Task<> PtslClient::selectAllClipsOnTrack(QString trackName) {
    printLine(QStringLiteral("selecting all clips on track ") + trackName);
    // If this fails, the exception ends the method and the clips command is never sent.
    co_await selectTrack(trackName);
    PtslJson body = PtslJson::object();
    body["track_name"] = trackName.toStdString();
    const ptsl::Response response = co_await send(
        makeRequest(CommandId::SelectAllClipsOnTrack, ptslBodyText(body)));
    // Printed ahead of the error check, so the body reaches the log even when the command failed.
    printLine(QStringLiteral("response: ") + QString::fromStdString(response.response_body_json()));
    throwIfFatalError(response);
}

// Gives false only when Pro Tools says so. A blank body, {} and {"success": null} count as
// renamed, {"success": false} does not, and {"success": 1} throws.
QCoro::Task<bool> PtslClient::renameTargetTrack(QString currentName, QString newName) {
    PtslJson body = PtslJson::object();
    body["current_name"] = currentName.toStdString();
    body["new_name"] = newName.toStdString();
    const std::string answerText = co_await commandBody(CommandId::RenameTargetTrack, body);
    if (isBlank(answerText)) {
        co_return true;
    }
    const PtslJson answer = decodePtslObject(answerText);
    const auto success = answer.find("success");
    if (success == answer.end() || success->is_null()) {
        co_return true;
    }
    if (!success->is_boolean()) {
        throw PtslFormatError("PTSL rename answer has a \"success\" that is not a bool");
    }
    co_return success->get<bool>();
}

QCoro::Task<> PtslClient::renameTargetClip(QString clipName, QString newName, bool renameFile) {
    PtslJson body = PtslJson::object();
    body["clip_name"] = clipName.toStdString();
    body["new_name"] = newName.toStdString();
    body["rename_file"] = renameFile;
    co_await commandBody(CommandId::RenameTargetClip, body);
}

QCoro::Task<QString> PtslClient::generateUniqueTrackName(QString desiredName) {
    requireSession();
    const std::string answer =
        co_await commandBody(CommandId::GetTrackList, ptslTrackListBody(ptsl_text::filterAll, false));
    // Reads the names straight from the answer's text; the full decoding below runs only when that
    // fails, to find a more exact error to throw.
    std::optional<QSet<QString>> read = ptslTrackNamesOf(answer);
    if (!read) {
        // Decoded, it fails with what is wrong with it.
        ptslTrackListOf(decodePtslObject(answer));
        throw PtslFormatError("PTSL track list answer has no readable track names");
    }
    const QSet<QString> &taken = *read;
    if (!taken.contains(desiredName)) {
        co_return desiredName;
    }
    // With "Vox" and "Vox 1" taken, n = 1 is skipped and "Vox 2" is returned. The comparison is
    // exact, case included. Nothing reserves the name, so a track made before the caller uses it
    // can still collide.
    for (int n = 1;; ++n) {
        const QString candidate = desiredName + u' ' + QString::number(n);
        if (!taken.contains(candidate)) {
            co_return candidate;
        }
    }
}

QCoro::Task<PtslJson> PtslClient::importAudioAsTrack(QStringList files, QString operation) {
    // Asked first so that a missing session is reported ahead of an empty file list.
    requireSession();
    if (files.isEmpty()) {
        throw Failure("audioFiles cannot be empty");
    }
    const std::string body = ptslBodyText(importBody(files, operation));
    printLine(QStringLiteral("Import request: ") + QString::fromStdString(body));
    const ptsl::Response response = co_await send(makeRequest(CommandId::Import, body));
    // Unlike every other command, warnings count: any error JSON fails the import.
    if (!response.response_error_json().empty()) {
        throw PtslCommandError("Import failed: " + response.response_error_json());
    }
    const std::string &answerText = response.response_body_json();
    // Empty is meant literally: a body of blanks goes on to the parse below and comes back under
    // raw_response.
    if (answerText.empty()) {
        PtslJson result = PtslJson::object();
        result["success"] = true;
        result["message"] = "Import completed successfully";
        result["imported_files"] = jsonNames(files);
        co_return result;
    }
    // Not decodePtslObject, which throws: by now the import has gone through, so an answer that
    // can't be used, such as [1], must not turn it into a failure.
    PtslJson decoded = parseBoundedJson<PtslJson>(answerText);
    if (!decoded.is_discarded() && decoded.is_object()) {
        co_return decoded;
    }
    PtslJson result = PtslJson::object();
    result["success"] = true;
    result["message"] = "Import completed successfully (no response data)";
    result["imported_files"] = jsonNames(files);
    result["raw_response"] = answerText;
    co_return result;
}

QCoro::Task<> PtslClient::openSession(QString sessionPath) {
    PtslJson body = PtslJson::object();
    body["session_path"] = sessionPath.toStdString();
    body["behavior_options"] = PtslJson::object();
    // Opening has a limit of its own in place of the standard one.
    co_await commandBody(CommandId::OpenSession, body, timeouts_.openSession);
}

QCoro::Task<> PtslClient::closeSession() {
    PtslJson body = PtslJson::object();
    // The session is saved as part of closing, without asking the user here.
    body["save_on_close"] = true;
    const ptsl::Response response =
        co_await send(makeRequest(CommandId::CloseSession, ptslBodyText(body)));
    printLine(QStringLiteral("close response: ") +
              QString::fromStdString(response.response_body_json()));
    throwIfFatalError(response);
}

QCoro::Task<QString> PtslClient::sessionText(const PtslSessionGetter &getter) {
    co_return ptslSessionText(co_await commandObject(getter.command, std::nullopt), getter);
}

QCoro::Task<PtslSessionInfo> PtslClient::getSessionInfo() {
    PtslSessionInfo info;
    // Must stay as long as ptslSessionGetters and in the same order, or the loop writes to the
    // wrong field or past the end. The getters run one after another, and a failure in one
    // discards what the earlier ones read.
    QString *const fields[] = {&info.sessionName, &info.sessionPath, &info.sampleRate, &info.bitDepth};
    for (std::size_t i = 0; i < ptslSessionGetters.size(); ++i) {
        *fields[i] = co_await sessionText(ptslSessionGetters[i]);
    }
    co_return info;
}

QCoro::Task<> PtslClient::createMemoryLocation() {
    co_await commandBody(CommandId::CreateMemoryLocation, createMemoryLocationBody());
}

QCoro::Task<> PtslClient::selectMemoryLocation() {
    PtslJson body = PtslJson::object();
    body["number"] = memoryLocationNumber;
    co_await commandBody(CommandId::SelectMemoryLocation, body);
}

QCoro::Task<> PtslClient::clearMemoryLocation() {
    PtslJson body = PtslJson::object();
    // A list with the single number, since this command takes several locations where selecting
    // takes one.
    body["location_list"] = PtslJson::array({memoryLocationNumber});
    co_await commandBody(CommandId::ClearMemoryLocation, body);
}

QCoro::Task<> PtslClient::setOpenStateRoutingFolders(bool enabled) {
    const PtslJson answer = co_await getAllTracks();
    QStringList folders;
    for (const PtslJson &track : ptslTrackListOf(answer)) {
        // The type check comes first because value() throws on anything but an object; other
        // entries are skipped. With no routing folder at all, the command still goes out with an
        // empty name list.
        if (track.is_object() &&
            track.value("type", PtslJson()) == ptsl_text::trackTypeRoutingFolder) {
            folders << textOf(track.value("name", PtslJson()));
        }
    }
    printLine(u'[' + folders.join(QStringLiteral(", ")) + u']');
    co_await commandBody(CommandId::SetTrackOpenState, trackStateBody(folders, enabled));
}

// Drops a track when its direct parent folder is selected too. With "Drums", "Kick" inside it and
// "Bass" selected, "Drums" and "Bass" stay. Only one level is looked at: a track whose own folder
// isn't selected stays even if a folder further up is.
QCoro::Task<PtslJson> PtslClient::getSelectedTracksExcludingTheOnesInRoutingFolders() {
    requireSession();
    PtslJson answer = co_await getSelectedTracks();
    const PtslJson &selected = ptslTrackListOf(answer);
    // All names are gathered before the filtering, because a folder may come after its tracks in
    // the list.
    QSet<QString> selectedNames;
    for (const PtslJson &track : selected) {
        const auto name = track.find("name");
        if (name != track.end() && name->is_string()) {
            selectedNames.insert(QString::fromStdString(name->get<std::string>()));
        }
    }
    PtslJson kept = PtslJson::array();
    for (const PtslJson &track : selected) {
        const auto parent = track.find("parent_folder_name");
        const bool hasParent = parent != track.end() && !parent->is_null();
        printLine(hasParent ? textOf(*parent) : QStringLiteral("null"));
        const QString parentName = hasParent ? textOf(*parent) : QString();
        if (parentName.isEmpty() || !selectedNames.contains(parentName)) {
            kept.push_back(track);
        }
    }
    // Put back only once the loop over the old list has ended; the other fields of the answer stay
    // as they came.
    answer["track_list"] = std::move(kept);
    co_return answer;
}

QCoro::Task<PtslJson> PtslClient::getSelectionTimeline() {
    PtslJson body = PtslJson::object();
    body["location_type"] = ptsl_text::timelineSamples;
    co_return co_await commandObject(CommandId::GetTimelineSelection, body);
}

QCoro::Task<> PtslClient::setTimelinetoSelection(PtslJson savedSelection) {
    // Fields of the saved selection go back unchanged apart from the two roll flags, whose
    // booleans are rewritten as text. A value that isn't an object leaves a body of just those
    // flags, both tbFalse.
    PtslJson body = savedSelection.is_object() ? savedSelection : PtslJson::object();
    body["pre_roll_enabled"] = rollFlag(savedSelection, "pre_roll_enabled");
    body["post_roll_enabled"] = rollFlag(savedSelection, "post_roll_enabled");
    co_await commandBody(CommandId::SetTimelineSelection, body);
}

QCoro::Task<> PtslClient::setTrackMuteState(bool enabled, QStringList trackNames) {
    co_await commandBody(CommandId::SetTrackMuteState, trackStateBody(trackNames, enabled));
}

// Tries the source types in fallback order for one mix source after another and stops at the first
// that Pro Tools accepts. With two sources, the second is reached only after the first has been
// refused under every type. If nothing is accepted, the outcome carries the error of the last
// attempt.
QCoro::Task<ExportMixOutcome> PtslClient::exportMix(QString name,
                                                    std::vector<MixSource> mixSources,
                                                    MixExportOptions options, bool offline,
                                                    std::optional<PtslJson> savedSelection) {
    printLine(QStringLiteral("exporting mix with name ") + name);
    printLine(QStringLiteral("timeline selection: ") +
              (savedSelection ? QString::fromStdString(ptslBodyText(*savedSelection))
                              : QStringLiteral("null")));
    requireSession();
    if (savedSelection && !savedSelection->empty() && !savedSelection->is_null()) {
        // Outside the try below, so a selection that can't be restored ends the export with an
        // exception instead of bouncing the wrong range.
        co_await setTimelinetoSelection(*savedSelection);
    }
    // Returned as it stands when mixSources is empty; otherwise each refused attempt overwrites
    // the text.
    ExportMixOutcome outcome{ExportMixOutcome::Kind::refused,
                             QStringLiteral("no mix source to bounce from")};
    // A copy, because the source type the caller gave is replaced by the fallback types in turn.
    for (MixSource source : mixSources) {
        for (const std::string_view type : ptsl_text::mixSourceFallbackOrder) {
            source.sourceType = std::string(type);
            try {
                ptsl::Request request = makeRequest(
                    CommandId::ExportMix, ptslBodyText(exportMixBody(name, source, options, offline)));
                printLine(QStringLiteral("Sending export mix request for ") + name);
                const ptsl::Response response =
                    co_await send(std::move(request), timeouts_.exportMix);
                printLine(QStringLiteral("Export mix response: ") +
                          QString::fromStdString(response.response_body_json()));
                // Not the warning rule: only an answer without any error JSON means Pro Tools
                // took this source type; warnings, {} or unreadable text send us to the next one.
                const std::string &refusal = response.response_error_json();
                if (refusal.empty()) {
                    co_return ExportMixOutcome{ExportMixOutcome::Kind::exported, {}};
                }
                outcome.lastError = QString::fromStdString(refusal);
                printLine(outcome.lastError);
            } catch (const CancelledError &) {
                // Has to be caught ahead of std::exception: the client is closed, so further
                // attempts would fail the same way and hide the cancellation behind a refusal.
                throw;
            } catch (const PtslTimeoutError &error) {
                printLine(QStringLiteral("ExportMix timed out, not retrying source: ") +
                          errorText(error));
                // Ends the whole export, not just this type: the request wasn't cancelled, so the
                // bounce may still be running and another attempt could start a second one.
                co_return ExportMixOutcome{ExportMixOutcome::Kind::timedOut, errorText(error)};
            } catch (const std::exception &error) {
                printLine(errorText(error));
                // Other failures, an RPC error for one, count as a refusal of this type, and the
                // loop goes on to the next.
                outcome.lastError = errorText(error);
            }
        }
    }
    co_return outcome;
}

QCoro::Task<> PtslClient::setTrackSoloState(bool enabled, QStringList trackNames) {
    co_await commandBody(CommandId::SetTrackSoloState, trackStateBody(trackNames, enabled));
}

} // namespace kavrin
