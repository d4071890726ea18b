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

bool processAlive(qint64 pid);

// The step a script names in its opening "-- kavrin: <name>" comment (blank after the colon
// optional), from an osascript call's arguments ("-e", script); "?" when it names none.
QString scriptNameOf(const QStringList &osascriptArgs);

} // namespace kavrin::test
