/*
 * Writes lines to the standard streams, with one mutex for both so that lines from different
 * threads don't mix.
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace kavrin::localserver {

namespace {

std::mutex consoleMutex;

void writeLine(std::FILE *stream, const std::string &line) {
    const std::lock_guard lock(consoleMutex);
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    // Clears a failed write's error flag from the stream.
    std::clearerr(stream);
}

} // namespace

void printOut(const std::string &line) { writeLine(stdout, line); }

void printErr(const std::string &line) { writeLine(stderr, line); }

} // namespace kavrin::localserver
