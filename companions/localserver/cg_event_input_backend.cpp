// macOS only: mouse and keyboard through Quartz event services. Not written yet; every action
// answers that it isn't available, and a recording is kept when one was asked for.
#include "input_backend.h"
#include "recording_input_backend.h"

#include <stdexcept>

namespace kavrin::localserver {

namespace {

class CgEventInputBackend : public InputBackend {
public:
    std::string name() const override { return "cgevent"; }
    void click(int, int, const std::vector<std::string> &) override { unavailable(); }
    void drag(int, int, int, int) override { unavailable(); }
    void keyPress(const std::string &, int) override { unavailable(); }
    void typeText(const std::string &, double, bool, const ActionStop &) override { unavailable(); }

private:
    [[noreturn]] static void unavailable() { throw std::runtime_error("input actions are not available yet on macOS"); }
};

} // namespace

std::unique_ptr<InputBackend> makeInputBackend(const std::string &recordPath) {
    if (!recordPath.empty()) {
        return std::make_unique<RecordingInputBackend>(recordPath);
    }
    return std::make_unique<CgEventInputBackend>();
}

} // namespace kavrin::localserver
