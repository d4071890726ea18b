#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <utility>

namespace kavrin::test {

// An environment holding only these variables, as a test hands it to what reads the environment.
inline QProcessEnvironment environmentOf(const QList<std::pair<QString, QString>> &variables) {
    QProcessEnvironment environment;
    for (const auto &[name, value] : variables) {
        environment.insert(name, value);
    }
    return environment;
}

} // namespace kavrin::test
