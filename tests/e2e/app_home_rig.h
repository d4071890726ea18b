#pragma once

// The app run as a program in a home of its own: the set-up every road that starts the app
// shares.

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace kavrin::e2e {

// A throwaway HOME for the app (its logs, its preferences, its runtime folder), drawn offscreen.
// Nothing of the developer's own home is read or written.
class AppHome {
public:
    explicit AppHome(const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) : environment(base) {
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString path() const { return home_.path(); }

    // Names the services the app reaches (the backend and the analytics) in an env file it reads.
    void writeEnvFile(const QByteArray &contents) {
        const QString file = home_.filePath(QStringLiteral("app.env"));
        QFile env(file);
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(contents);
        environment.insert(QStringLiteral("KAVRIN_ENV_FILE"), file);
    }

    // Everything the app has logged so far, every log file in turn.
    QString log() const {
        QString text;
        for (const QFileInfo &entry : QDir(logFolder()).entryInfoList(QDir::Files)) {
            QFile file(entry.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    bool logged(const QString &text, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return test::spinUntil([&] { return log().contains(text); }, limit);
    }

    QString logFolder() const { return path() + QStringLiteral("/Library/Logs/Zelta"); }

private:
    QTemporaryDir home_;

public:
    // The app's environment; a road adds its own (a display, a session bus) before it starts it.
    QProcessEnvironment environment;
};

} // namespace kavrin::e2e
