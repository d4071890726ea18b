#pragma once

#include "local_server.h"

#include <optional>
#include <string>
#include <vector>

namespace kavrin::localserver {

struct CommandLine {
    ServerOptions options;
    bool help = false;
    // Load the tables once, say "warm-up ok" and end, without a port: the updater's check that a
    // new server runs on this machine.
    bool warmUp = false;
    std::string error; // not empty: the command line is wrong
};

CommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string usageText();

} // namespace kavrin::localserver
