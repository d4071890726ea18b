#include "fake_tools.h"

#include "appended_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kavrin::test {

FakeTools::FakeTools() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
    for (const char *name : {"osascript", "defaults", "open", "ioreg", "pgrep", "cliclick"}) {
        QFile::link(QStringLiteral(KAVRIN_FAKE_OSASCRIPT),
                    dir_.filePath(QStringLiteral("bin/") + QLatin1String(name)));
    }
    // Writes an empty rule list at once, so the file named in the environment exists before a test
    // sets its own.
    setRules({{"rules", nlohmann::json::array()}});
}

// Replaces the whole rule set; the call log is left alone, so calls() still returns those made
// under earlier rules.
void FakeTools::setRules(const nlohmann::json &rules) {
    QFile file(dir_.filePath(QStringLiteral("rules.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the rules file");
    }
    file.write(QByteArray::fromStdString(rules.dump()));
    // New rules start with no rule used.
    QFile::remove(dir_.filePath(QStringLiteral("rules.json.uses")));
}

QMap<QString, QString> FakeTools::environment() const {
    return {
        {QStringLiteral("PATH"),
         dir_.filePath(QStringLiteral("bin")) + QLatin1Char(':') + qEnvironmentVariable("PATH")},
        {QStringLiteral("KAVRIN_FAKE_TOOL_RULES"), dir_.filePath(QStringLiteral("rules.json"))},
        {QStringLiteral("KAVRIN_FAKE_TOOL_LOG"), dir_.filePath(QStringLiteral("calls.log"))},
    };
}

QProcessEnvironment FakeTools::processEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto extra = this->environment();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    return environment;
}

std::vector<FakeTools::Call> FakeTools::calls() const {
    std::vector<Call> calls;
    QFile file(dir_.filePath(QStringLiteral("calls.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return calls;
    }
    // A child may still be writing its entry; parsing that unfinished JSON would throw, so only
    // ended lines are taken.
    for (const QByteArray &line : endedLines(file.readAll())) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const auto entry = nlohmann::json::parse(line.toStdString());
        Call call;
        call.tool = QString::fromStdString(entry.at("tool").get<std::string>());
        for (const auto &arg : entry.at("args")) {
            call.args << QString::fromStdString(arg.get<std::string>());
        }
        call.pid = entry.at("pid").get<qint64>();
        calls.push_back(call);
    }
    return calls;
}

// Within pgrep and defaults, the entries narrowed by "contains" come before the one that fits any
// call to the tool, so the failing answer is left for what the others do not cover.
nlohmann::json proToolsRunningRules(const std::string &version) {
    return nlohmann::json::array({
        {{"tool", "pgrep"}, {"contains", "Pro Tools"}, {"stdout", "4242\n"}},
        {{"tool", "pgrep"}, {"exitCode", 1}},
        {{"tool", "defaults"}, {"contains", "ProToolsPreferredLanguage"}, {"stdout", "0\n"}},
        {{"tool", "defaults"}, {"contains", "CFBundleShortVersionString"}, {"stdout", version + "\n"}},
        {{"tool", "defaults"}, {"contains", "CFBundleDevelopmentRegion"}, {"stdout", "en\n"}},
        {{"tool", "defaults"}, {"contains", "AppleLanguages"}, {"stdout", "(\n    \"en-US\"\n)\n"}},
        {{"tool", "defaults"}, {"exitCode", 1}, {"stderr", "The domain/default pair does not exist\n"}},
        {{"tool", "ioreg"}, {"stdout", "    \"IOPlatformSerialNumber\" = \"C02ROAD0TEST\"\n"}},
        {{"tool", "open"}},
    });
}

void installFakeProTools(const QString &applications) {
    const QString contents = applications + QStringLiteral("/Pro Tools.app/Contents");
    // mkpath() also makes the parents, including the Contents folder that the Info.plist goes
    // into.
    if (!QDir().mkpath(contents + QStringLiteral("/Resources/en.lproj"))) {
        throw std::runtime_error("cannot make the Pro Tools folder");
    }
    QFile plist(contents + QStringLiteral("/Info.plist"));
    if (!plist.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the Info.plist");
    }
}

bool processAlive(qint64 pid) {
    // Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does but
    // may not be signalled. The pid must be positive because kill() takes 0 and negative values as
    // process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QString scriptNameOf(const QStringList &osascriptArgs) {
    // value(1) gives an empty string when the list is too short, which ends as "?". A script
    // opening with "-- kavrin: save" gives "save".
    const QString first = osascriptArgs.value(1).section(u'\n', 0, 0);
    const QString prefix = QStringLiteral("-- kavrin:");
    return first.startsWith(prefix) ? first.mid(prefix.size()).trimmed() : QStringLiteral("?");
}

} // namespace kavrin::test
