#pragma once

#include <string>

namespace kavrin::localserver {

// One whole line to standard output or standard error, flushed. Write failures are ignored: the
// server keeps serving after whoever started it has closed the pipes.
void printOut(const std::string &line);
void printErr(const std::string &line);

} // namespace kavrin::localserver
