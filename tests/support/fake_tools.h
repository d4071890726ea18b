#pragma once

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <vector>

namespace kavrin::test {

// A folder of stand-ins for osascript, defaults, open, ioreg, pgrep and cliclick (fake-osascript under
// each name), to be put first on PATH, with its rules file and call log.
class FakeTools {
public:
    struct Call {
        QString tool;
        QStringList args;
        qint64 pid = 0;
    };

    FakeTools();

    // {"rules": [...]} as fake-osascript reads it.
    void setRules(const nlohmann::json &rules);

    // The variables a child needs to find the stand-ins and their rules.
    QMap<QString, QString> environment() const;
    // The system environment with those variables on top.
    QProcessEnvironment processEnvironment() const;

    std::vector<Call> calls() const;

private:
    QTemporaryDir dir_;
};

// A Mac where Pro Tools `version` ("2025.6.0") runs in English, as the stand-ins answer it: pgrep
// finds a process named "Pro Tools" (and nothing else), `defaults` reads its language and version,
// ioreg gives a serial number and `open` opens anything. Put them before the script rules
// (tools/standins/fake_osascript/pro-tools.json). The version is read only where
// "<applications>/Pro Tools.app/Contents/Info.plist" exists: see installFakeProTools.
nlohmann::json proToolsRunningRules(const std::string &version);

// An empty "Pro Tools.app" with its Info.plist under `applications`, for the reads that look at
// the installed application before asking `defaults`.
void installFakeProTools(const QString &applications);

bool processAlive(qint64 pid);

// The step a script names in its opening "-- kavrin: <name>" comment (blank after the colon
// optional), from an osascript call's arguments ("-e", script); "?" when it names none.
QString scriptNameOf(const QStringList &osascriptArgs);

} // namespace kavrin::test
