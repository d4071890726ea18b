/*
 * Runs a simulator of the web services as a child process and turns a test's calls into blocking
 * HTTP requests to its `/_sim/` routes. The constructor writes the seed to a temporary folder,
 * starts the child and waits until it prints its port, which later requests use. Reads go through
 * get(), which parses JSON, and commands through post(); both throw on an unexpected answer, so
 * the test fails at the call that went wrong. Only samplyFile() makes its own request. Held paths,
 * switches and recorded requests live in the child, so they end with it.
 */
#include "services_sim.h"

#include <httplib.h>

#include <QFile>
#include <QUrl>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace kavrin::test {

using nlohmann::ordered_json;

ordered_json ServicesSim::defaultSeed() {
    return {
        {"anon_key", anonKey().toStdString()},
        {"users",
         {{{"id", userId().toStdString()},
           {"email", "ana@example.com"},
           {"password", "right-password"},
           {"user_metadata", {{"onboarding_v1", true}}}}}},
        {"tables",
         {{"instrument_list", ordered_json::array()},
          {"localserverlogs", ordered_json::array()},
          {"usage", ordered_json::array()},
          {"naming", ordered_json::array()}}},
        {"samply", samplySeed()},
    };
}

ordered_json ServicesSim::samplySeed() {
    const auto project = [](const char *id, const char *name, const char *artwork, const char *creator) {
        return ordered_json{{"id", id}, {"name", name}, {"artwork", artwork}, {"creator", {{"displayName", creator}}}};
    };
    // "Ana" and "Bo" are both the values of `tokens` and the keys of `projects`, so a renamed
    // account has to change in both places.
    return {{"tokens", {{samplyToken().toStdString(), "Ana"}, {otherSamplyToken().toStdString(), "Bo"}}},
            {"projects",
             {{"Ana", {project("p-ana-1", "First Album", "", "Ana"), project("a/b c?", "Odd Id", "", "Ana")}},
              {"Bo", {project("p-bo-1", "Bo's Demos", "", "Bo")}}}}};
}

// When this throws, the destructor doesn't run, but the members already built are still destroyed:
// `process_` goes first and kills its child, then `dir_` removes the folder.
ServicesSim::ServicesSim(const ordered_json &seed, const QString &downloadsFolder) {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    const QString seedPath = dir_.filePath(QStringLiteral("seed.json"));
    QFile file(seedPath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write the seed file");
    }
    file.write(QByteArray::fromStdString(seed.dump()));
    // Closing flushes the buffered bytes, so the child finds the whole seed when it opens the
    // file.
    file.close();

    process_ = std::make_unique<QProcess>();
    // The child's error output goes straight to the test's own, while its standard output stays
    // readable here for the port line.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that dies must not leave its simulator behind.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seedPath,
                          QStringLiteral("--log"), dir_.filePath(QStringLiteral("requests.log"))};
    if (!downloadsFolder.isEmpty()) {
        arguments << QStringLiteral("--downloads") << downloadsFolder;
    }
    process_->start(QStringLiteral(KAVRIN_SERVICES_SIM), arguments);
    // A real child: its first line is awaited for real, a few milliseconds.
    while (!process_->canReadLine()) {
        // One wake-up may bring only part of a line, hence the loop. The ten seconds limit each
        // wait, not the whole start, and the wait also returns false when the child couldn't start
        // or has exited.
        if (!process_->waitForReadyRead(10000)) {
            throw std::runtime_error("services-sim did not start");
        }
    }
    const QString line = QString::fromUtf8(process_->readLine()).trimmed();
    if (!line.startsWith(QStringLiteral("listening on "))) {
        throw std::runtime_error("services-sim said: " + line.toStdString());
    }
    // The prefix is 13 characters long, so "listening on 45123" leaves "45123"; what follows the
    // prefix must be the bare port number.
    port_ = line.mid(13).toInt();
}

// Asks the child to end, then kills it if it is still there after five seconds. This runs before
// the members are destroyed, so the child is dealt with before its folder, which holds the seed
// and the log, is removed.
ServicesSim::~ServicesSim() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

QString ServicesSim::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

ordered_json ServicesSim::get(const std::string &path) const {
    httplib::Client client("127.0.0.1", port_);
    const auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
        throw std::runtime_error("services-sim: GET " + path + " failed");
    }
    return ordered_json::parse(res->body);
}

// Only 204 counts as success; even a 200 throws. Routes that take their parameters in the path
// leave `body` empty.
void ServicesSim::post(const std::string &path, const std::string &body) {
    httplib::Client client("127.0.0.1", port_);
    const auto res = client.Post(path.c_str(), body, "application/json");
    if (!res || res->status != 204) {
        throw std::runtime_error("services-sim: POST " + path + " failed");
    }
}

void ServicesSim::expireAccessTokens() { post("/_sim/expire-access-tokens"); }
void ServicesSim::expireRefreshTokens() { post("/_sim/expire-refresh-tokens"); }

void ServicesSim::nextAuthError(int status, const QString &errorCode, const QString &message) {
    post("/_sim/next-auth-error",
         ordered_json{{"status", status}, {"error_code", errorCode.toStdString()}, {"msg", message.toStdString()}}.dump());
}

void ServicesSim::hold(const QString &path) {
    // Encoding turns "/a&b" into "%2Fa%26b", so a character of the path can't end the parameter or
    // start another.
    post("/_sim/hold?path=" + QUrl::toPercentEncoding(path).toStdString());
}

void ServicesSim::release(const QString &path) {
    post("/_sim/release?path=" + QUrl::toPercentEncoding(path).toStdString());
}

void ServicesSim::refuseInserts(const QString &table) {
    post("/_sim/refuse-inserts?table=" + QUrl::toPercentEncoding(table).toStdString());
}

int ServicesSim::heldRequests(const QString &path) const {
    return get("/_sim/held?path=" + QUrl::toPercentEncoding(path).toStdString()).at("waiting").get<int>();
}

ordered_json ServicesSim::table(const QString &name) const {
    return get("/_sim/tables/" + name.toStdString());
}

ordered_json ServicesSim::events() const { return get("/_sim/events"); }
ordered_json ServicesSim::requests() const { return get("/_sim/requests"); }

// Fetches the whole request log on each call. The path must match exactly, the query only contain
// the text: "id=1" also counts "id=12", and the empty default matches every query.
int ServicesSim::countRequests(const QString &path, const QString &queryContains) const {
    int count = 0;
    for (const auto &request : requests()) {
        if (request.at("path").get<std::string>() == path.toStdString() &&
            request.at("query").get<std::string>().find(queryContains.toStdString()) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

void ServicesSim::setBrevoStatus(int status) {
    post("/_sim/brevo-status", ordered_json{{"status", status}}.dump());
}

ordered_json ServicesSim::brevoEvents() const { return get("/_sim/brevo-events"); }

void ServicesSim::downloadMissing(const QString &path) {
    post("/_sim/download-missing?path=" + QUrl::toPercentEncoding(path).toStdString());
}

void ServicesSim::cutNextDownload(const QString &path, qint64 bytes) {
    post("/_sim/download-cut?path=" + QUrl::toPercentEncoding(path).toStdString() + "&bytes=" + std::to_string(bytes));
}

void ServicesSim::samplySwitch(const QString &route, int status, const QString &body, bool omitUrl) {
    // All four fields are sent every time, so a call that leaves out `body` or `omitUrl` sends
    // their defaults rather than keeping earlier values.
    post("/_sim/samply/switch", ordered_json{{"route", route.toStdString()},
                                             {"status", status},
                                             {"body", body.toStdString()},
                                             {"omitUrl", omitUrl}}
                                    .dump());
}

void ServicesSim::samplyStall(bool stall) { post("/_sim/samply/stall", ordered_json{{"stall", stall}}.dump()); }

int ServicesSim::samplyStalled() const { return get("/_sim/samply/stalled").at("stalled").get<int>(); }

ordered_json ServicesSim::samplyRequests() const { return get("/_sim/samply/requests"); }
ordered_json ServicesSim::samplyProjects() const { return get("/_sim/samply/projects"); }
ordered_json ServicesSim::samplyFiles() const { return get("/_sim/samply/files"); }

// Doesn't use get(), because the answer is raw bytes and a failure must give an empty array
// instead of throwing. An upload of zero bytes therefore looks the same as none.
QByteArray ServicesSim::samplyFile(const QString &projectId, const QString &name) const {
    httplib::Client client("127.0.0.1", port_);
    const std::string path = "/_sim/samply/file?project=" + QUrl::toPercentEncoding(projectId).toStdString() +
                             "&name=" + QUrl::toPercentEncoding(name).toStdString();
    const auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
        return {};
    }
    return QByteArray::fromStdString(res->body);
}

} // namespace kavrin::test
