/*
 * Runs a simulator as a child process and exchanges data with it through files in one temporary
 * folder. The constructor writes the session document, starts the child and blocks until its first
 * output line names the port. After that, requests() and state() read their files afresh at each
 * call, so they show what has been written by that moment. The free functions build documents for
 * the constructor: simSessions() takes track lists, whose entries simTrack() can make, and names
 * each session through sessionAt().
 */
#include "ptsl_sim.h"

#include "appended_log.h"

#include <QFile>
#include <QTcpServer>

#include <stdexcept>

namespace kavrin::test {

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

PtslSim::PtslSim(const nlohmann::ordered_json &document) {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    const QString sessionFile = dir_.filePath(QStringLiteral("session.json"));
    QFile file(sessionFile);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the session file");
    }
    file.write(QByteArray::fromStdString(document.dump()));
    // Closing flushes the buffered document to disk before the child is started on it.
    file.close();

    // Keeps stderr out of the stream searched for the first line, and available for the error text
    // below.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(KAVRIN_PTSL_SIM),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--session"),
                    sessionFile, QStringLiteral("--log"), dir_.filePath(QStringLiteral("requests.log")),
                    QStringLiteral("--state"), dir_.filePath(QStringLiteral("state.json")),
                    QStringLiteral("--inbox"), inbox(),
                    // A test that crashes leaves no sim behind.
                    QStringLiteral("--exit-on-stdin-close")});
    // A test may block here: the sim is up within milliseconds.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    // After a timeout or an early exit this is a partial or empty line, and an empty one fails the
    // check below.
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(QStringLiteral("listening on "))) {
        throw std::runtime_error("ptsl-sim did not start: " + line.toStdString() + " " +
                                 process_.readAllStandardError().toStdString());
    }
    // The prefix is 13 characters long, so "listening on 50123" gives 50123.
    port_ = line.mid(13).toInt();
}

PtslSim::~PtslSim() {
    process_.kill();
    process_.waitForFinished(5000);
}

QString PtslSim::address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QString PtslSim::inbox() const { return dir_.filePath(QStringLiteral("inbox.jsonl")); }

std::vector<nlohmann::ordered_json> PtslSim::requests() const {
    std::vector<nlohmann::ordered_json> requests;
    for (const QByteArray &line : endedLines(readFile(dir_.filePath(QStringLiteral("requests.log"))))) {
        if (!line.trimmed().isEmpty()) {
            requests.push_back(nlohmann::ordered_json::parse(line.toStdString()));
        }
    }
    return requests;
}

nlohmann::ordered_json PtslSim::state() const {
    // A file that cannot be opened reads as empty text, which parse() rejects by throwing.
    return nlohmann::ordered_json::parse(
        readFile(dir_.filePath(QStringLiteral("state.json"))).toStdString());
}

nlohmann::ordered_json simTrack(const std::string &name, const std::string &type, bool selected,
                                const std::string &parent) {
    nlohmann::ordered_json track = nlohmann::ordered_json::object();
    track["id"] = "id-" + name;
    track["name"] = name;
    track["type"] = type;
    track["color"] = "#ff8000";
    track["parent_folder_name"] = parent;
    track["track_attributes"] = {{"is_inactive", "None"}, {"is_hidden", "None"}, {"is_online", false}};
    track["selected"] = selected;
    return track;
}

namespace {

nlohmann::ordered_json sessionAt(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/tmp/Mix.v2.ptx" gives "Mix.v2", as only the last extension goes. Without a dot, rfind()
    // returns npos and the name stays whole.
    name = name.substr(0, name.rfind('.'));
    return {{"name", name}, {"path", path}, {"sample_rate", "SR_48000"}, {"bit_depth", "Bit24"}};
}

} // namespace

nlohmann::ordered_json simSessions(const std::string &openPath, const nlohmann::ordered_json &openTracks,
                                   const std::vector<std::pair<std::string, nlohmann::ordered_json>> &openable) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["session"] = sessionAt(openPath);
    // A null track list becomes an empty array, so "tracks" is never JSON null.
    document["tracks"] = openTracks.is_null() ? nlohmann::ordered_json::array() : openTracks;
    document["memory_locations"] = nlohmann::ordered_json::array();
    document["sessions"] = nlohmann::ordered_json::object();
    for (const auto &[path, tracks] : openable) {
        document["sessions"][path] = {
            {"session", sessionAt(path)},
            {"tracks", tracks.is_null() ? nlohmann::ordered_json::array() : tracks}};
    }
    return document;
}

QString unusedLoopbackAddress() {
    QTcpServer server;
    // Port 0 lets the system pick a free port. It is released again before returning, so the
    // address stays unused only until some process binds it.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace kavrin::test
