#pragma once

#include "base/async/errors.h"
#include "ptsl/ptsl_fwd.h"

#include <chrono>
#include <string>

namespace kavrin {

// The name of a command as the PTSL enumeration spells it ("GetTrackList"); the number for a
// command this build doesn't name.
std::string ptslCommandName(ptsl::CommandId command);

// "PTSL timeout after <n>s for command <Command>", n in whole seconds.
QString ptslTimeoutText(std::chrono::milliseconds timeout, ptsl::CommandId command);

// Pro Tools didn't answer within the command's time-out. The call itself goes on.
class PtslTimeoutError : public TimeoutError {
public:
    PtslTimeoutError(std::chrono::milliseconds timeout, ptsl::CommandId command);
};

// An answer whose error JSON holds a fatal entry; the text is that JSON, unchanged.
class PtslCommandError : public Failure {
public:
    using Failure::Failure;
};

// An answer body that isn't the JSON the command expects.
class PtslFormatError : public Failure {
public:
    using Failure::Failure;
};

// The gRPC call itself failed (nothing listening, the connection dropped, a gRPC error status).
class PtslRpcError : public Failure {
public:
    PtslRpcError(int code, const std::string &message);
    int code() const { return code_; }

private:
    int code_;
};

} // namespace kavrin
