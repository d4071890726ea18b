#include "base/config/media_addresses.h"
#include "base/utils/loopback.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// services-sim as scripts/run starts it (through start-standins), stopped when the object goes.
class StandInRun {
public:
    StandInRun() {
        envFile = dir_.filePath(u"standins.env"_s);
        QProcess start;
        start.start(u"bash"_s, {QStringLiteral(KAVRIN_STANDINS_DIR "/services_sim/start-standins"),
                                QStringLiteral(KAVRIN_SERVICES_SIM), envFile, dir_.filePath(u"requests.log"_s)});
        if (!start.waitForFinished(30000) || start.exitCode() != 0) {
            ADD_FAILURE() << "start-standins failed: " << start.readAllStandardError().toStdString();
            return;
        }
        pid_ = QString::fromUtf8(start.readAllStandardOutput()).trimmed().toInt();
    }
    ~StandInRun() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    StandInRun(const StandInRun &) = delete;
    StandInRun &operator=(const StandInRun &) = delete;

    // The generated .env as key and value.
    std::map<QString, QString> env() const {
        std::map<QString, QString> entries;
        QFile file(envFile);
        if (!file.open(QIODevice::ReadOnly)) return entries;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const qsizetype equals = line.indexOf(u'=');
            if (line.startsWith(u'#') || equals <= 0) continue;
            entries[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
        }
        return entries;
    }

    QString envFile;

private:
    QTemporaryDir dir_;
    int pid_ = 0;
};

// Every text of the backend's rows that names an address: a URL's host, or a bare host.
void collectHosts(const nlohmann::json &value, const std::string &key, std::map<std::string, QString> &hosts,
                  const std::string &path) {
    if (value.is_object()) {
        for (const auto &[name, inner] : value.items()) collectHosts(inner, name, hosts, path + "/" + name);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) collectHosts(value[i], key, hosts, path + "/" + std::to_string(i));
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.contains(u"://"_s)) {
            hosts[path] = QUrl(text).host();
        } else if (key.ends_with("no_scheme")) {
            hosts[path] = QUrl(u"http://"_s + text).host();
        }
    }
}

// A new user's stand-in run reaches nothing beyond this machine: every address it hands the app
// (the .env, the website, media and Samply stand-ins, the backend's remote variables, the tour's
// videos and demo project) is a loopback one, and the tour's media are there.
TEST(StandInRunRoad, HandsTheAppOnlyLoopbackAddresses) {
    StandInRun run;
    const auto env = run.env();
    std::map<std::string, QString> hosts;
    for (const char *key :
         {"SUPABASE_URL", "POSTHOG_HOST", "KAVRIN_STANDIN_WEBSITE", "KAVRIN_STANDIN_SAMPLY", "KAVRIN_STANDIN_MEDIA"}) {
        const auto found = env.find(QString::fromLatin1(key));
        ASSERT_NE(found, env.end()) << key << " is missing from the generated .env";
        EXPECT_TRUE(found->second.startsWith(u"http://"_s)) << key;
    }
    for (const auto &[key, value] : env) {
        if (value.contains(u"://"_s)) hosts[".env " + key.toStdString()] = QUrl(value).host();
    }

    const QUrl backend(env.at(u"SUPABASE_URL"_s));
    httplib::Client client(backend.host().toStdString(), backend.port());
    client.set_read_timeout(10, 0);
    const std::string key = env.at(u"SUPABASE_ANON_KEY"_s).toStdString();
    const auto res = client.Get("/rest/v1/utils?select=*", {{"apikey", key}, {"Authorization", "Bearer " + key}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto rows = nlohmann::json::parse(res->body);
    ASSERT_FALSE(rows.empty());
    collectHosts(rows, "", hosts, "utils");
    EXPECT_TRUE(hosts.contains("utils/0/variables/domain"));
    EXPECT_TRUE(hosts.contains("utils/0/variables/domain_no_scheme"));

    // The tour's media as the app addresses them in this run, each served.
    for (const char *file : {media::proToolsImportVideo, media::logicProImportVideo, media::proToolsExportVideo,
                             media::logicProExportVideo, media::demoProject}) {
        const QUrl address(mediaAddress(QString::fromLatin1(file), env.at(u"KAVRIN_STANDIN_MEDIA"_s)));
        hosts["media " + std::string(file)] = address.host();
        if (!isLoopbackHost(address.host())) continue;
        httplib::Client media(address.host().toStdString(), address.port());
        media.set_read_timeout(10, 0);
        const auto served = media.Get(address.path(QUrl::FullyEncoded).toStdString());
        ASSERT_TRUE(served) << file;
        EXPECT_EQ(served->status, 200) << file;
        EXPECT_FALSE(served->body.empty()) << file;
    }

    for (const auto &[where, host] : hosts) {
        EXPECT_TRUE(isLoopbackHost(host)) << where << " names " << host.toStdString();
    }
}

// scripts/run hands the app every stand-in address of the generated .env: one left out would send
// the app to the real service.
TEST(StandInRunRoad, TheRunHandsTheAppEveryStandInOfItsEnv) {
    StandInRun run;
    QFile script(QStringLiteral(KAVRIN_STANDINS_DIR "/../../scripts/run"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    int standIns = 0;
    for (const auto &[key, value] : run.env()) {
        if (!key.startsWith(u"KAVRIN_STANDIN_"_s)) continue;
        ++standIns;
        EXPECT_TRUE(text.contains(key + u"=\"$"_s)) << key.toStdString() << " is not handed to the app";
    }
    EXPECT_GE(standIns, 3);
}

} // namespace
} // namespace kavrin
