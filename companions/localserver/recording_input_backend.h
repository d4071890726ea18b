#pragma once

#include "input_backend.h"
#include "json_line_log.h"

namespace kavrin::localserver {

// Stands in for the screen where there is none (no display, and in tests): each action becomes one
// JSON line, flushed at once, so a reader sees it as soon as the request has been answered.
class RecordingInputBackend : public InputBackend {
public:
    explicit RecordingInputBackend(const std::string &recordPath);
    ~RecordingInputBackend() override;

    std::string name() const override { return "recording"; }
    void click(int x, int y, const std::vector<std::string> &modifiers) override;
    void drag(int x1, int y1, int x2, int y2) override;
    void keyPress(const std::string &key, int count) override;
    void typeText(const std::string &text, double delaySeconds, bool exact, const ActionStop &stop) override;

private:
    void record(const std::string &line) { log_.append(line); }

    JsonLineLog log_;
};

} // namespace kavrin::localserver
