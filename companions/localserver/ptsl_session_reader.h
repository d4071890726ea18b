#pragma once

#include "ptsl/ptsl.grpc.pb.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavrin::localserver {

// Pro Tools could not be reached or did not answer in time.
class PtslUnavailable : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Pro Tools answered, but not with what was asked for (a refused command, an unreadable answer).
class PtslRefused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the open Pro Tools session for the HTTP handlers. Each read registers anew and makes its
// calls blocking on the caller's thread, the whole read bounded by `timeout`, so a Pro Tools that
// hangs costs one worker that long and never more. Safe to use from several threads at once.
class PtslSessionReader {
public:
    PtslSessionReader(std::string address, std::chrono::milliseconds timeout);
    ~PtslSessionReader();

    // {"message": name, "session_path", "sample_rate", "bit_depth"} with the two numbers as ints;
    // all four null when no session is open.
    nlohmann::ordered_json sessionName() const;
    // {"tracks": [{"color", "type", "id", "name"}]}: the selected visible, active tracks in Pro
    // Tools' order, "type" as the app's track type code; an empty list when no session is open.
    nlohmann::ordered_json selectedTracks() const;

    const std::string &address() const { return address_; }

private:
    std::string address_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<ptsl::PTSL::StubInterface> stub_;
};

} // namespace kavrin::localserver
