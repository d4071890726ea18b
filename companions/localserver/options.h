#pragma once

#include "local_server.h"

#include <optional>
#include <string>
#include <vector>

namespace kavrin::localserver {

struct CommandLine {
    ServerOptions options;
    bool help = false;
    std::string error; // not empty: the command line is wrong
};

CommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string usageText();

} // namespace kavrin::localserver
