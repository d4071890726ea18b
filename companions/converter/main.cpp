// kv: the stereo-to-mono converter the app runs on each dropped stereo file. One argument, the
// file; on standard output the kind of file and the "file://" address of the mono file it wrote,
// or "none".
#include "converter.h"
#include "mono_target.h"

#include <iostream>

int main(int argc, char **argv) {
    using namespace kavrin::converter;
    if (argc != 2) {
        std::cerr << "usage: kv FILE\n"
                     "Prints the kind of the audio file and the file:// address of its mono version, or none.\n";
        return kExitUsage;
    }
    removePartialOnStopSignals();
    const Conversion result = convert(argv[1], [] {
        const auto base = monoBaseFolder();
        removeStalePartials(base);
        return base;
    });
    std::cout << (result.kind ? kindText(*result.kind) : "Error") << '\n'
              << (result.mono ? fileUrl(*result.mono) : "none") << '\n'
              << std::flush;
    if (!result.error.empty()) {
        std::cerr << "kv: " << argv[1] << ": " << result.error << '\n';
    }
    return result.exitCode;
}
