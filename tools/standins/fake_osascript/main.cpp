// Plays osascript, defaults, open, ioreg, pgrep and cliclick for tests: answers each call by the first matching rule
// of a JSON file and appends every call to a log, so that scripts can be checked without macOS.
//
//   KAVRIN_FAKE_TOOL_RULES  the rules file:
//     {"rules": [{"tool": "osascript", "contains": "text", "regex": "pattern",
//                 "stdout": "", "stderr": "", "exitCode": 0, "delayMs": 0, "times": 1}]}
//     "tool", "contains" and "regex" are optional filters on the name the program was called by and
//     on its arguments joined by blanks. "writeFiles": [{"path": "...", "bytes": N}] writes each
//     file (N zero bytes, parent folders made) before the rule answers, as a DAW's bounce would. A call no rule matches exits 1 with a message. A rule with
//     "times" answers that many matching calls and then retires (default: all); its count is kept
//     beside the rules file, in "<rules file>.uses", so a new rules file starts afresh.
//     "append": {"file": "...", "line": "..."} appends the line to the file before the rule answers,
//     so a call can reach another stand-in (`open` a session: a line in ptsl-sim's --inbox). A
//     "file" of "$NAME" is the file the environment variable NAME names (unset: nothing is
//     appended); "@ARG1@", "@ARG2@"... in "line" are the call's arguments, escaped as inside a
//     JSON text.
//     "front": "App" matches only while App is the application in front. A call whose arguments
//     hold `tell application "App" to activate` brings App to the front before the rules are read,
//     as does a rule with "bringsToFront": "App" once it answers; the front application is kept
//     beside the rules file, in "<rules file>.front" (none at first).
//   KAVRIN_FAKE_TOOL_LOG    a file that receives one JSON line per call: {"tool", "args", "pid"}.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

std::string baseName(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void appendToLog(const std::string &tool, const std::vector<std::string> &args) {
    const char *logPath = std::getenv("KAVRIN_FAKE_TOOL_LOG");
    if (logPath == nullptr || *logPath == '\0') {
        return;
    }
    const json entry = {{"tool", tool}, {"args", args}, {"pid", static_cast<long>(::getpid())}};
    // One write per line, in append mode, so concurrent calls don't interleave.
    const std::string line = entry.dump() + "\n";
    // stdio would split a long script's line in several writes, which another call could come
    // between.
    const int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

json loadRules() {
    const char *rulesPath = std::getenv("KAVRIN_FAKE_TOOL_RULES");
    if (rulesPath == nullptr || *rulesPath == '\0') {
        return json::array();
    }
    std::ifstream in(rulesPath);
    if (!in) {
        throw std::runtime_error(std::string("cannot read rules file ") + rulesPath);
    }
    const json document = json::parse(in);
    return document.value("rules", json::array());
}

// The uses of each rule that has "times", shared by every call under one lock, so concurrent
// calls never both take a rule's last use.
class RuleUses {
public:
    explicit RuleUses(const std::string &rulesPath) {
        const std::string path = rulesPath + ".uses";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + path);
        }
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        uses_ = text.empty() ? json::object() : json::parse(text);
    }
    ~RuleUses() {
        if (fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }
    RuleUses(const RuleUses &) = delete;
    RuleUses &operator=(const RuleUses &) = delete;

    // Takes one use of rule `index`; false once its "times" are used up.
    bool take(size_t index, const json &rule) {
        const int times = rule.value("times", -1);
        if (times < 0) {
            return true;
        }
        const std::string key = std::to_string(index);
        const int used = uses_.value(key, 0);
        if (used >= times) {
            return false;
        }
        uses_[key] = used + 1;
        const std::string text = uses_.dump();
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            throw std::runtime_error("cannot record the rule's use");
        }
        return true;
    }

private:
    int fd_ = -1;
    json uses_;
};

std::string frontPath() {
    const char *rulesPath = std::getenv("KAVRIN_FAKE_TOOL_RULES");
    return rulesPath == nullptr || *rulesPath == '\0' ? std::string() : std::string(rulesPath) + ".front";
}

std::string readFront() {
    const std::string path = frontPath();
    std::ifstream in(path);
    std::string front;
    if (!path.empty() && in) {
        std::getline(in, front);
    }
    return front;
}

void writeFront(const std::string &app) {
    const std::string path = frontPath();
    if (path.empty()) {
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    out << app << "\n";
}

// The last application the call's script activates, or "".
std::string activatedBy(const std::string &joined) {
    static const std::regex activation("tell application \"([^\"]+)\" to activate");
    std::string app;
    for (auto it = std::sregex_iterator(joined.begin(), joined.end(), activation); it != std::sregex_iterator(); ++it) {
        app = (*it)[1].str();
    }
    return app;
}

bool matches(const json &rule, const std::string &tool, const std::string &joined, const std::string &front) {
    if (rule.contains("tool") && rule["tool"].get<std::string>() != tool) {
        return false;
    }
    if (rule.contains("front") && rule["front"].get<std::string>() != front) {
        return false;
    }
    if (rule.contains("contains") &&
        joined.find(rule["contains"].get<std::string>()) == std::string::npos) {
        return false;
    }
    if (rule.contains("regex") &&
        !std::regex_search(joined, std::regex(rule["regex"].get<std::string>()))) {
        return false;
    }
    return true;
}

void writeFiles(const json &rule) {
    for (const json &file : rule.value("writeFiles", json::array())) {
        const std::filesystem::path path = file.at("path").get<std::string>();
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string bytes(file.value("bytes", static_cast<size_t>(0)), '\0');
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
}

// "@ARG1@"... of `line` replaced by the arguments, each escaped as inside a JSON text.
std::string withArguments(std::string line, const std::vector<std::string> &args) {
    for (size_t i = args.size(); i > 0; --i) {
        const std::string marker = "@ARG" + std::to_string(i) + "@";
        const std::string quoted = json(args[i - 1]).dump();
        const std::string escaped = quoted.substr(1, quoted.size() - 2);
        for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + escaped.size())) {
            line.replace(at, marker.size(), escaped);
        }
    }
    return line;
}

// One write in append mode, so lines of concurrent calls don't interleave.
void appendLine(const json &rule, const std::vector<std::string> &args) {
    if (!rule.contains("append")) {
        return;
    }
    const json &append = rule["append"];
    std::string path = append.at("file").get<std::string>();
    if (path.starts_with('$')) {
        const char *named = std::getenv(path.substr(1).c_str());
        if (named == nullptr || *named == '\0') {
            return;
        }
        path = named;
    }
    const std::string line = withArguments(append.at("line").get<std::string>(), args) + "\n";
    FILE *file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        throw std::runtime_error("cannot append to " + path);
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

} // namespace

int main(int argc, char *argv[]) {
    const std::string tool = baseName(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (tool == "fake-osascript" && args.size() == 1 && args[0] == "--help") {
        std::cout << "fake-osascript: link it as osascript, defaults, open, ioreg, pgrep or cliclick.\n"
                     "  KAVRIN_FAKE_TOOL_RULES  JSON rules file ({\"rules\": [...]})\n"
                     "  KAVRIN_FAKE_TOOL_LOG    file that receives one JSON line per call\n";
        return 0;
    }
    appendToLog(tool, args);

    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        joined += (i == 0 ? "" : " ") + args[i];
    }

    try {
        const json rules = loadRules();
        std::string front = readFront();
        if (const std::string activated = activatedBy(joined); !activated.empty()) {
            front = activated;
            writeFront(front);
        }
        std::optional<RuleUses> uses;
        for (size_t index = 0; index < rules.size(); ++index) {
            const json &rule = rules[index];
            if (!matches(rule, tool, joined, front)) {
                continue;
            }
            if (rule.contains("times")) {
                if (!uses) {
                    uses.emplace(std::getenv("KAVRIN_FAKE_TOOL_RULES"));
                }
                if (!uses->take(index, rule)) {
                    continue;
                }
            }
            uses.reset();
            const auto delay = rule.value("delayMs", 0);
            if (delay > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            writeFiles(rule);
            appendLine(rule, args);
            if (rule.contains("bringsToFront")) {
                writeFront(rule["bringsToFront"].get<std::string>());
            }
            std::cout << rule.value("stdout", std::string());
            std::cout.flush();
            std::cerr << rule.value("stderr", std::string());
            std::cerr.flush();
            return rule.value("exitCode", 0);
        }
    } catch (const std::exception &error) {
        std::cerr << tool << ": bad rules: " << error.what() << "\n";
        return 2;
    }
    std::cerr << tool << ": no rule matches: " << joined << "\n";
    return 1;
}
