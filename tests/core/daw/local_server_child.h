/*
 * Runs the local server program as a child process for the lifetime of one object. The constructor
 * blocks until the child's first line reports its port, so baseUrl is usable once construction
 * succeeds, and the destructor ends the child, by force if it ignores the request for five
 * seconds.
 */
#pragma once

#include <QProcess>
#include <QString>

#include <stdexcept>

namespace kavrin::test {

// The real local server on a free loopback port while this lives.
class LocalServerChild {
public:
    LocalServerChild() {
        process_.start(QStringLiteral(KAVRIN_LOCALSERVER_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process_.waitForStarted() || !process_.waitForReadyRead(10000)) {
            throw std::runtime_error("the local server did not start");
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("listening on "))) {
            throw std::runtime_error("unexpected first line: " + line.toStdString());
        }
        // Skips the 13 characters of the prefix: "listening on 40123" gives 40123.
        port_ = line.mid(13).toInt();
    }
    ~LocalServerChild() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    LocalServerChild(const LocalServerChild &) = delete;
    LocalServerChild &operator=(const LocalServerChild &) = delete;

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace kavrin::test
