/*
 * Builds the messages and exceptions that describe a failed PTSL call. A gRPC status becomes a
 * text with its number, its name and the server's message, and a time-out becomes a text naming
 * the command. The exception constructors only format their text and hand it to the base class.
 */
#include "ptsl/ptsl_errors.h"

#include "ptsl/ptsl.pb.h"

#include <array>

namespace kavrin {

namespace {

// The names gRPC gives its status codes, by number.
constexpr std::array<const char *, 17> statusCodeNames{
    "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
    "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED",
    "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED"};

std::string rpcErrorText(int code, const std::string &message) {
    // The range check guards the array index: 14 gives "UNAVAILABLE", while 17 or -1 gives
    // "UNKNOWN" with the real number still printed beside it.
    const std::string name = code >= 0 && code < static_cast<int>(statusCodeNames.size())
                                 ? statusCodeNames[static_cast<size_t>(code)]
                                 : "UNKNOWN";
    return "gRPC Error (code: " + std::to_string(code) + ", codeName: " + name +
           ", message: " + message + ")";
}

} // namespace

std::string ptslCommandName(ptsl::CommandId command) {
    // Protobuf returns an empty name for a number outside the enumeration.
    const std::string &name = ptsl::CommandId_Name(command);
    return name.empty() ? std::to_string(static_cast<int>(command)) : name;
}

QString ptslTimeoutText(std::chrono::milliseconds timeout, ptsl::CommandId command) {
    // The cast drops the fraction: 1500 ms reads as 1s and 999 ms as 0s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return QStringLiteral("PTSL timeout after %1s for command %2")
        .arg(seconds)
        .arg(QString::fromStdString(ptslCommandName(command)));
}

PtslTimeoutError::PtslTimeoutError(std::chrono::milliseconds timeout, ptsl::CommandId command)
    : TimeoutError(ptslTimeoutText(timeout, command)) {}

PtslRpcError::PtslRpcError(int code, const std::string &message)
    : Failure(rpcErrorText(code, message)), code_(code) {}

} // namespace kavrin
