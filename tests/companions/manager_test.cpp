/*
 * Runs the real manager as a child process against a throwaway folder tree and checks its HTTP
 * answers together with what it did to the files. The tree is built first, the process gets its
 * paths on the command line and reports the port it chose, and clients are then made from that
 * port and the secret file. Tests of refusals take a picture of the tree before and after and
 * expect no difference. Later tests run the local server beside the manager, to check secrets,
 * methods and memory use under load, and finally the command lines of both programs.
 */
#include "base/config/endpoints.h"
#include "base/paths/paths.h"
#include "engines/repositories/manager_client.h"

#include "companion_secret_file.h"
#include "engines/repositories/local_server_repository.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "raw_http_client.h"
#include "update_installer.h"
#include "run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <latch>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Opening with WriteOnly truncates, so the same call creates a file or replaces its content. The
// function has to return void because ASSERT_TRUE leaves with a bare return; a failure is
// recorded, but the caller carries on.
void writeFile(const QString &path, const QByteArray &content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    if (executable) {
        // This is mode 0755, set outright instead of being left to the umask. Group and others may
        // read and run the file but not write to it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
}

// The marker text keeps a missing file apart from an empty one, and it shows up in the failure
// message of a comparison.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path under `folder`, relative, with the content of each file: a picture of a tree to
// compare before and after.
QStringList treeOf(const QString &folder) {
    QStringList entries;
    // Hidden entries belong in the picture because the manager keeps .installed-version there.
    // Without the FollowSymlinks flag the walk doesn't enter linked folders, so a loop of links
    // can't trap it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        // A file is recorded as "1.4.0/main = server 1.4.0" and a folder as just "1.4.0". Listing
        // folders too means that an empty one left behind still changes the picture.
        entries << (it.fileInfo().isFile() ? relative + u" = "_s + QString::fromUtf8(readFile(path)) : relative);
    }
    // The iterator promises no order, so two pictures of the same tree are comparable only once
    // sorted.
    entries.sort();
    return entries;
}

// The hidden folder with an installed version, the app installed, and staged versions on demand.
class Layout {
public:
    // The "programs" are short texts that carry their version, so a test can tell which version
    // lies at a path by reading it. They are never run.
    Layout() {
        writeFile(zelta() + u"/1.4.0/main"_s, "server 1.4.0", true);
        writeFile(app() + u"/Contents/MacOS/Kavrin"_s, "app 1.4.0", true);
    }

    QString zelta() const { return dir_.filePath(u".zelta"_s); }
    QString applications() const { return dir_.filePath(u"Applications"_s); }
    QString app() const { return applications() + u"/Kavrin.app"_s; }
    QString staged(const QString &version) const { return zelta() + u"/update/"_s + version; }

    // Builds a complete update for one version: the local server, the manager bundle, the app and
    // the manifest. Tests that need a broken update call this first and then spoil one part.
    void stage(const QString &version) {
        const QString folder = staged(version);
        writeFile(folder + u"/companions/main"_s, "server " + version.toUtf8(), true);
        writeFile(folder + u"/companions/ZeltaManager.app/Contents/MacOS/ZeltaManager"_s,
                  "manager " + version.toUtf8(), true);
        writeFile(folder + u"/Kavrin.app/Contents/MacOS/Kavrin"_s, "app " + version.toUtf8(), true);
        // The manifest comes last, after everything it vouches for: a version folder without it
        // counts as still being staged. Its version has to match the folder's name, or the manager
        // refuses the update.
        writeFile(folder + u"/staged.json"_s,
                  QByteArray::fromStdString(nlohmann::json{{"version", version.toStdString()}, {"app", "Kavrin.app"}}.dump()));
    }

private:
    QTemporaryDir dir_;
};

// The real manager on a free port.
class ManagerProcess {
public:
    // Port 0 lets the manager take any free port, so several can run at once. The constructor
    // returns only after the manager has printed that port, which means that baseUrl() and http()
    // are usable straight away.
    explicit ManagerProcess(const QStringList &args) {
        process_.start(QStringLiteral(KAVRIN_MANAGER_PATH),
                       QStringList{u"--port"_s, u"0"_s, u"--secret-file"_s, secret_.path()} + args);
        if (!process_.waitForStarted() || !test::spinUntil([this] { return process_.canReadLine(); }, milliseconds(5000))) {
            // A throw here skips this class's destructor, since the object was never finished. The
            // QProcess member is still destroyed, and that kills a child which is running.
            throw std::runtime_error("the manager did not start");
        }
        const QString first = QString::fromUtf8(process_.readLine()).trimmed();
        if (!first.startsWith(u"listening on "_s)) {
            throw std::runtime_error("unexpected first line: " + first.toStdString());
        }
        // "listening on " is 13 characters long, so "listening on 50123" leaves "50123" to
        // convert.
        port_ = first.mid(13).toInt();
    }

    // Waiting after the kill makes sure that the process is gone before the folders it works in
    // are removed.
    ~ManagerProcess() {
        process_.kill();
        process_.waitForFinished();
    }

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QProcess &process() { return process_; }
    // Whether the manager has logged `text` (it logs before it answers).
    bool logged(const QString &text) {
        return test::spinUntil([&] {
            // Reading empties the process's buffer, so the output is gathered in errors_. Text
            // that arrives in two pieces is still found, and so is a line that an earlier call
            // already read.
            errors_ += QString::fromUtf8(process_.readAllStandardError());
            return errors_.contains(text);
        }, milliseconds(5000));
    }
    QString baseUrl() const { return u"http://localhost:%1"_s.arg(port_); }
    CompanionAddress address() const { return secret_.address(baseUrl()); }
    const test::CompanionSecretFile &secret() const { return secret_; }
    // A client that sends the user's secret.
    httplib::Client http() const {
        httplib::Client client("127.0.0.1", port_);
        // Each request of this client carries the secret, so a refusal seen through it has some
        // other cause than a missing secret.
        client.set_default_headers({{std::string(kCompanionSecretHeader), secret_.secret()}});
        return client;
    }

private:
    // Declared before the process so that it is destroyed after it: the secret file is there for
    // as long as the manager runs.
    test::CompanionSecretFile secret_;
    QProcess process_;
    int port_ = 0;
    QString errors_;
};

class ManagerTest : public ::testing::Test {
protected:
    // The order of these three matters. The manager's command line needs the layout's paths, and
    // the client needs the port and secret of a manager that already runs; teardown goes the other
    // way, so the folders outlive the process.
    Layout layout;
    ManagerProcess manager{{u"--zelta-dir"_s, layout.zelta(), u"--applications"_s, layout.applications()}};
    ManagerClient client{manager.address(), systemClock()};

    // A raw request, for what the app's client never sends (it blocks, which is fine here: the
    // manager is another process).
    httplib::Result rawGet(const std::string &path, const httplib::Headers &headers = {}) {
        // A client is made for each call, so no connection stays open from one request to the
        // next.
        return manager.http().Get(path.c_str(), headers);
    }

    // Takes a function rather than a task so that the call itself is made inside the try block.
    // Only CompanionHttpError is turned into text; another exception escapes and fails the test.
    // The placeholder for success makes a comparison with an expected message fail readably.
    QString errorOf(const std::function<QCoro::Task<>()> &call) {
        try {
            test::runTask(call());
        } catch (const CompanionHttpError &error) {
            return error.message();
        }
        return u"<no error>"_s;
    }
};

TEST_F(ManagerTest, RunsUnderTheProcessNameTheWatchdogLooksFor) {
    QProcess pgrep;
    // With -x pgrep matches the whole process name, not a part of it.
    pgrep.start(u"pgrep"_s, {u"-x"_s, u"ZeltaManager"_s});
    ASSERT_TRUE(pgrep.waitForFinished());
    // Other managers may be running, so the pid is looked up among all that were found. Splitting
    // into lines keeps pid 123 from being found inside 41234.
    EXPECT_TRUE(QString::fromUtf8(pgrep.readAllStandardOutput()).split(u'\n').contains(QString::number(manager.pid())));
}

TEST_F(ManagerTest, RecordsTheModuleAndForgetsItOnSignOut) {
    EXPECT_EQ(test::runTask(client.sendModule(u"import"_s)), uR"({"module":"import"})"_s);
    {
        test::LogCapture log;
        test::runTask(client.sendModuleAndLogAnswer(u"export"_s));
        EXPECT_TRUE(log.contains(uR"({"module":"export"})"_s)) << log.lines().join(u'\n').toStdString();
    }
    // Without a parameter the route only reports the module, so this reads back what the call
    // above stored in the manager.
    EXPECT_EQ(rawGet("/module")->body, R"({"module":"export"})");

    test::runTask(client.logout());
    // Signing out leaves the key in place with a null value.
    EXPECT_EQ(rawGet("/module")->body, R"({"module":null})");

    // sendModule() yields a value while errorOf() wants a task without one, hence the wrapping
    // coroutine. It takes the client as a parameter and captures nothing, because the lambda
    // object is gone once the task is returned, and captures would be gone with it.
    EXPECT_EQ(errorOf([this] { return [](ManagerClient &c) -> QCoro::Task<> { co_await c.sendModule(u"../etc"_s); }(client); }),
              u"Bad response: 400"_s);
}

TEST_F(ManagerTest, RefusesBrowserRequestsAndForeignHostsWithoutActing) {
    // The starting state gives each route something to spoil: /logout would clear "export",
    // /module would turn it into "import", and /update would install 1.5.0. A refused request that
    // was carried out anyway would therefore show.
    test::runTask(client.sendModule(u"export"_s));
    layout.stage(u"1.5.0"_s);
    const QStringList before = treeOf(layout.zelta()) + treeOf(layout.applications());
    const std::string hostWithPort = "localhost:" + std::to_string(manager.port());
    const struct {
        const char *name;
        httplib::Headers headers;
    } cases[] = {
        {"a page's Origin", {{"Origin", "https://example.com"}}},
        {"an opaque Origin", {{"Origin", "null"}}},
        {"a no-cors fetch", {{"Sec-Fetch-Mode", "no-cors"}}},
        {"a navigation", {{"Sec-Fetch-Site", "cross-site"}}},
        {"a page's Referer alone", {{"Referer", "https://example.com/page"}}},
        {"a Referer hiding its host behind a loopback user part", {{"Referer", "http://127.0.0.1@example.com/"}}},
        {"a rebound host name", {{"Host", "attacker.example:" + std::to_string(manager.port())}}},
        {"a host that only starts like localhost", {{"Host", "localhost.attacker.example"}}},
        {"a loopback name with a bogus port", {{"Host", "127.0.0.1:80@attacker.example"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *path : {"/logout", "/update", "/module?module=import"}) {
            // rawGet() sends the right secret, so the 403 comes from the other headers and not
            // from a missing secret, which would give 401.
            const auto result = rawGet(path, c.headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 403) << path;
        }
    }
    // These hosts must be served: with a port, without one, as an IPv6 literal and in mixed case.
    // The answers do a second job, because "export" is still there only if none of the refused
    // calls above reached /logout or /module.
    for (const std::string &host : {hostWithPort, std::string("127.0.0.1"), "[::1]:" + std::to_string(manager.port()),
                                   std::string("LocalHost")}) {
        const auto result = rawGet("/module", {{"Host", host}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, R"({"module":"export"})") << host;
    }
    EXPECT_EQ(treeOf(layout.zelta()) + treeOf(layout.applications()), before);
}

TEST_F(ManagerTest, UpdateInstallsTheNewestStagedVersionAndRemovesTheOlderOne) {
    // The pair is chosen because the two orders disagree: as text "1.9.0" sorts after "1.10.0",
    // while as versions 10 is greater than 9.
    layout.stage(u"1.9.0"_s);
    layout.stage(u"1.10.0"_s);

    test::runTask(client.update());

    EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), "app 1.10.0");
    EXPECT_EQ(readFile(layout.zelta() + u"/1.10.0/main"_s), "server 1.10.0");
    EXPECT_EQ(readFile(layout.zelta() + u"/1.10.0/ZeltaManager.app/Contents/MacOS/ZeltaManager"_s), "manager 1.10.0");
    // The placed copy has to keep its execute permission, or the new local server could not be
    // started.
    EXPECT_TRUE(QFileInfo(layout.zelta() + u"/1.10.0/main"_s).isExecutable());
    // The version folder that was there before stays untouched; only staged versions are cleared
    // away.
    EXPECT_EQ(readFile(layout.zelta() + u"/1.4.0/main"_s), "server 1.4.0");
    EXPECT_FALSE(QFileInfo::exists(layout.staged(u"1.10.0"_s)));
    EXPECT_FALSE(QFileInfo::exists(layout.staged(u"1.9.0"_s)));
    // Nothing of the swap is left beside what it replaced.
    EXPECT_EQ(QDir(layout.applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Kavrin.app"_s});
    // The list is exact, so a leftover temporary folder would fail it. It also shows that the
    // update folder itself stays, though empty, and that the installed version is noted in a
    // hidden file.
    EXPECT_EQ(QDir(layout.zelta()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u".installed-version"_s, u"1.10.0"_s, u"1.4.0"_s, u"update"_s}));

    // The older one would take the app backwards.
    const auto again = rawGet("/update");
    EXPECT_EQ(again->status, 404) << again->body;
    EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), "app 1.10.0");
}

// One install at a time, and one asked for meanwhile is told so at once instead of holding one of
// the manager's few workers until the first ends.
TEST(ManagerUpdates, ASecondInstallMeanwhileIsRefusedAtOnce) {
    Layout layout;
    layout.stage(u"1.5.0"_s);
    // This test calls the installer within its own process instead of over HTTP, since only there
    // can it pass a hook that stops an install half-way.
    const manager::InstallLocations locations{layout.zelta().toStdString(), layout.applications().toStdString()};
    // The two promises set the order: holding says that the first install has reached the hook,
    // and release lets it go on.
    std::promise<void> holding;
    std::promise<void> release;
    auto released = release.get_future();
    // The async policy is needed: with a deferred start the function would run only at
    // first.get(), and the wait for holding would never end.
    auto first = std::async(std::launch::async, [&] {
        return manager::installStagedUpdate(locations, [&] {
            holding.set_value();
            released.wait();
        });
    });
    // From here on the first install is known to be under way, so the second call meets it every
    // time and not by lucky timing.
    holding.get_future().wait();
    try {
        manager::installStagedUpdate(locations);
        ADD_FAILURE() << "expected a refusal";
    } catch (const manager::InstallError &error) {
        EXPECT_EQ(error.status, 409);
        EXPECT_STREQ(error.what(), "an update is being installed");
    }
    // Released only after the refusal was seen. Had the second call waited for the first, the test
    // would hang here rather than pass.
    release.set_value();
    // The first install ends normally, so the refused one did not disturb it.
    EXPECT_EQ(first.get(), "1.5.0");
    EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), "app 1.5.0");
}

// Each row starts from an installed 1.5.0 and stages more versions beside it. Versions that are
// not newer are removed without being installed, while names that are no version are left where
// they are. With 1.0.0, 1.6.0, 1.5.1 and 1.1.0 staged, 1.6.0 is installed and the folder ends up
// empty.
TEST(ManagerUpdates, NeverGoBackwards) {
    const struct {
        const char *name;
        QStringList staged;
        int status;
        QByteArray app;     // the app installed after the call
        QStringList left;   // what is still staged after it
    } cases[] = {
        {"an older version", {u"1.4.9"_s}, 404, "app 1.5.0", {}},
        {"the installed version", {u"1.5.0"_s}, 404, "app 1.5.0", {}},
        {"the installed version written shorter", {u"1.5"_s}, 404, "app 1.5.0", {}},
        {"a newer version that sorts lower as text", {u"1.10.0"_s}, 200, "app 1.10.0", {}},
        {"a newer version with older ones beside it", {u"1.0.0"_s, u"1.6.0"_s, u"1.5.1"_s, u"1.1.0"_s}, 200,
         "app 1.6.0", {}},
        {"a version name with a line break after it", {u"3.0.0\n"_s}, 404, "app 1.5.0", {u"3.0.0\n"_s}},
        {"a name that is no version", {u"1.6.0-rc1"_s}, 404, "app 1.5.0", {u"1.6.0-rc1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A layout and a manager of its own for each row, because an install changes what counts
        // as newer for later calls.
        Layout layout;
        ManagerProcess manager{{u"--zelta-dir"_s, layout.zelta(), u"--applications"_s, layout.applications()}};
        httplib::Client http = manager.http();
        layout.stage(u"1.5.0"_s);
        // Installing 1.5.0 through the manager itself sets the baseline, as the layout starts with
        // an app of 1.4.0. It also makes the manager record the version that later calls are
        // measured against.
        ASSERT_EQ(http.Get("/update")->body, R"({"installed":"1.5.0"})");

        for (const QString &version : c.staged) {
            layout.stage(version);
        }
        const auto result = http.Get("/update");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), c.app);
        // What is left tells two kinds of 404 apart: "1.4.9" was understood as a version and
        // cleared away, "1.6.0-rc1" was passed over and is still there.
        EXPECT_EQ(QDir(layout.zelta() + u"/update"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), c.left);

        // Whatever was installed, a second call finds nothing newer.
        EXPECT_EQ(http.Get("/update")->status, 404);
        EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), c.app);
    }
}

TEST_F(ManagerTest, LinksInTheStagingFolderAreSkippedWithoutFollowingThem) {
    const QString update = layout.zelta() + u"/update"_s;
    QDir().mkpath(update);
    // The first argument is the target and the second the link's name. So 1.6.0 points at itself,
    // while the next two point at each other; resolving any of them never reaches a real folder.
    ASSERT_TRUE(QFile::link(update + u"/1.6.0"_s, update + u"/1.6.0"_s));
    ASSERT_TRUE(QFile::link(update + u"/1.8.0"_s, update + u"/1.7.0"_s));
    ASSERT_TRUE(QFile::link(update + u"/1.7.0"_s, update + u"/1.8.0"_s));

    const auto nothing = rawGet("/update");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->status, 404);
    // Links alone count as nothing staged, not as a broken update, which would be answered with
    // 409.
    EXPECT_EQ(nothing->body, R"({"error":"No staged update to install"})");
    EXPECT_TRUE(manager.logged(u"Skipping update/1.6.0: it is a link"_s));

    // A real staged version beside the loops still installs, and the links stay as they were.
    layout.stage(u"1.5.0"_s);
    const auto installed = rawGet("/update");
    ASSERT_TRUE(installed);
    // The links bear higher versions than 1.5.0, so they must be dropped before the newest is
    // chosen.
    EXPECT_EQ(installed->body, R"({"installed":"1.5.0"})");
    EXPECT_EQ(QFileInfo(update + u"/1.7.0"_s).symLinkTarget(), update + u"/1.8.0"_s);
}

TEST_F(ManagerTest, AHalfStagedUpdateFailsCleanlyAndChangesNothing) {
    const struct {
        const char *name;
        // Gets the folder of a freshly staged 1.5.0 and damages one thing in it. The error text
        // then has to name exactly that part.
        std::function<void(const QString &folder)> spoil;
        std::string error;
    } cases[] = {
        {"still being staged", [](const QString &f) { QFile::remove(f + u"/staged.json"_s); },
         "The staged update 1.5.0 is incomplete: staged.json is missing"},
        {"a manifest cut short", [](const QString &f) { writeFile(f + u"/staged.json"_s, R"({"version": "1.5)"); },
         "The staged update 1.5.0 is incomplete: staged.json is not valid JSON"},
        {"a manifest of another version",
         [](const QString &f) { writeFile(f + u"/staged.json"_s, R"({"version": "1.6.0", "app": "Kavrin.app"})"); },
         "The staged update 1.5.0 is incomplete: staged.json names another version"},
        {"an app name that leaves the folder",
         [](const QString &f) { writeFile(f + u"/staged.json"_s, R"({"version": "1.5.0", "app": "../../x.app"})"); },
         "The staged update 1.5.0 is incomplete: staged.json names no app bundle"},
        {"no local server", [](const QString &f) { QFile::remove(f + u"/companions/main"_s); },
         "The staged update 1.5.0 is incomplete: companions/main is missing or not an executable file"},
        {"a local server that can't run",
         [](const QString &f) { QFile(f + u"/companions/main"_s).setPermissions(QFile::ReadOwner | QFile::WriteOwner); },
         "The staged update 1.5.0 is incomplete: companions/main is missing or not an executable file"},
        {"no manager", [](const QString &f) { QDir(f + u"/companions/ZeltaManager.app"_s).removeRecursively(); },
         "The staged update 1.5.0 is incomplete: companions/ZeltaManager.app/Contents/MacOS/ZeltaManager is "
         "missing or not an executable file"},
        {"companions that are a link to elsewhere",
         [](const QString &f) {
             // The real folder moves to update/elsewhere and a link takes its place. Everything is
             // still reachable through the link, so the refusal can only come from the link
             // itself.
             QFile::rename(f + u"/companions"_s, f + u"/../elsewhere"_s);
             QFile::link(f + u"/../elsewhere"_s, f + u"/companions"_s);
         },
         "The staged update 1.5.0 is incomplete: companions is missing"},
        {"no app", [](const QString &f) { QDir(f + u"/Kavrin.app"_s).removeRecursively(); },
         "The staged update 1.5.0 is incomplete: Kavrin.app is missing"},
        {"a manager bundle that is a link to elsewhere",
         [](const QString &f) {
             QFile::rename(f + u"/companions/ZeltaManager.app"_s, f + u"/../elsewhere"_s);
             QFile::link(f + u"/../elsewhere"_s, f + u"/companions/ZeltaManager.app"_s);
         },
         "The staged update 1.5.0 is incomplete: companions/ZeltaManager.app/Contents/MacOS/ZeltaManager is "
         "missing or not an executable file"},
        {"a link deep inside the manager bundle",
         [](const QString &f) {
             // Here the link sits in the middle of the path and the last part is still an ordinary
             // executable file. A check of the last part alone would accept it, so each folder on
             // the way has to be looked at.
             const QString contents = f + u"/companions/ZeltaManager.app/Contents"_s;
             QFile::rename(contents, f + u"/../elsewhere"_s);
             QFile::link(f + u"/../elsewhere"_s, contents);
         },
         "The staged update 1.5.0 is incomplete: companions/ZeltaManager.app/Contents/MacOS/ZeltaManager is "
         "missing or not an executable file"},
        {"a manifest that is a link",
         [](const QString &f) {
             // The manifest behind the link is complete and valid; it is refused for being a link,
             // with the same words as a missing one.
             QFile::rename(f + u"/staged.json"_s, f + u"/../elsewhere.json"_s);
             QFile::link(f + u"/../elsewhere.json"_s, f + u"/staged.json"_s);
         },
         "The staged update 1.5.0 is incomplete: staged.json is missing"},
        {"a manifest that is a FIFO, which would block a reader",
         [](const QString &f) {
             // Opening a FIFO for reading normally waits for a writer, and none comes here. An
             // answer at all shows that the manager did not get stuck on it.
             QFile::remove(f + u"/staged.json"_s);
             ::mkfifo(QFile::encodeName(f + u"/staged.json"_s).constData(), 0600);
         },
         "The staged update 1.5.0 is incomplete: staged.json is not a file"},
        {"a manifest naming another app",
         [](const QString &f) {
             // From .zelta/update/1.5.0 three steps up lead to the temporary folder, so this
             // places another installed app beside Kavrin.app. The manifest then names a staged
             // bundle of that same name, and the installed one must survive.
             writeFile(f + u"/../../../Applications/Safari.app/Contents/MacOS/Safari"_s, "installed", true);
             writeFile(f + u"/Safari.app/Contents/MacOS/Safari"_s, "not ours", true);
             writeFile(f + u"/staged.json"_s, R"({"version": "1.5.0", "app": "Safari.app"})");
         },
         "The staged update 1.5.0 is incomplete: staged.json names another app than Kavrin.app"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the whole update folder, not just 1.5.0: an "elsewhere" left by an earlier row
        // would make the next rename fail, since QFile::rename() doesn't replace an existing
        // target.
        QDir(layout.zelta() + u"/update"_s).removeRecursively();
        layout.stage(u"1.5.0"_s);
        c.spoil(layout.staged(u"1.5.0"_s));
        // Taken after the damage was done, so the comparison shows only what the manager changed.
        const QStringList zeltaBefore = treeOf(layout.zelta());
        const QStringList applicationsBefore = treeOf(layout.applications());

        const auto result = rawGet("/update");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 409);
        EXPECT_EQ(nlohmann::json::parse(result->body)["error"], c.error);
        EXPECT_EQ(treeOf(layout.zelta()), zeltaBefore);
        EXPECT_EQ(treeOf(layout.applications()), applicationsBefore);
    }
    // The update spoilt by the last row is still staged, so the app's own client meets the same
    // refusal and reports it by its status.
    EXPECT_EQ(errorOf([this] { return client.update(); }), u"Bad response: 409"_s);
}

TEST_F(ManagerTest, AnUpdateThatFailsHalfWayPutsEverythingBack) {
    // The version folder exists already (as the updater's warm-up leaves it); the app can't be
    // placed because its folder is gone.
    writeFile(layout.zelta() + u"/1.5.0/main"_s, "warmed up", true);
    layout.stage(u"1.5.0"_s);
    // With this folder gone the version's files can be placed but the app can't, which makes the
    // install fail after it has begun.
    QDir(layout.applications()).removeRecursively();
    const QStringList before = treeOf(layout.zelta());

    const auto result = rawGet("/update");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_TRUE(result->body.find("Could not install Kavrin.app into") != std::string::npos) << result->body;
    // Both halves have to be back: 1.5.0/main reads "warmed up" again and not "server 1.5.0", and
    // the staged copy is complete in its place, ready for another try.
    EXPECT_EQ(treeOf(layout.zelta()), before);
}

TEST_F(ManagerTest, NothingStagedIsAClearError) {
    const auto result = rawGet("/update");
    // The statuses tell the cases apart: 404 when there is nothing newer to install, 409 when an
    // update is incomplete or another install is running, and 500 when an install failed on the
    // way.
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body, R"({"error":"No staged update to install"})");
}

TEST_F(ManagerTest, AnswersOnTheIpv6LoopbackToo) {
    test::runTask(client.sendModule(u"import"_s));
    const std::string answer =
        test::rawExchange(manager.port(),
                          "GET /module HTTP/1.1\r\nHost: [::1]:" + std::to_string(manager.port()) + "\r\n" +
                              manager.secret().headerLine() + "\r\nConnection: close\r\n\r\n",
                          true);
    EXPECT_EQ(test::statusOf(answer), 200) << answer;
    EXPECT_EQ(test::bodyOf(answer), R"({"module":"import"})");
}

TEST_F(ManagerTest, EndsCleanlyWhenTerminated) {
    // An open idle connection must not hold the exit up.
    const int idle = test::connectLoopback(manager.port());
    // On Unix this sends SIGTERM, which a program can catch, unlike the kill() in the fixture's
    // destructor.
    manager.process().terminate();
    ASSERT_TRUE(manager.process().waitForFinished(10000));
    // A process that SIGTERM itself ended would be reported as CrashExit, so this shows that the
    // manager handled the signal and returned on its own. The idle socket is closed only
    // afterwards, so its end can't be what let the manager go.
    EXPECT_EQ(manager.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(manager.process().exitCode(), 0);
    ::close(idle);
}

// Both companions, run for real: a caller without this user's secret gets 401 and nothing is done;
// the app's own calls and the scripts' curl, which carry it, are served.
class CompanionCallers : public ManagerTest {
protected:
    // Recording is on so that the tests can read back what the server was made to do. An empty
    // record is their proof that a refused call had no effect.
    test::LocalServerChild localServer{test::LocalServerChild::Recording::on};

    struct Call {
        const char *method;
        std::string path;
        std::string body;
    };

    // A method other than HEAD and GET is sent as a POST, the one kind here that carries the
    // call's body.
    static httplib::Result send(httplib::Client &http, const Call &call, const httplib::Headers &headers) {
        const std::string method = call.method;
        if (method == "HEAD") {
            return http.Head(call.path, headers);
        }
        if (method == "GET") {
            return http.Get(call.path, headers);
        }
        return http.Post(call.path, headers, call.body, "application/json");
    }
};

TEST_F(CompanionCallers, RefuseEveryRouteWithoutTheUsersSecretAndDoNothing) {
    test::runTask(client.sendModule(u"export"_s));
    layout.stage(u"1.5.0"_s);
    const QStringList before = treeOf(layout.zelta()) + treeOf(layout.applications());
    // A file that exists, so that a refusal of the routes that take a filename can't be put down
    // to a missing one.
    const std::string file = layout.app().toStdString() + "/Contents/MacOS/Kavrin";
    const std::vector<Call> localServerCalls{
        {"GET", "/instrument?filename=" + file, ""},
        {"GET", "/instrument_refresh?filename=" + file + "&instrument_name=Kick", ""},
        {"GET", "/wave?filename=" + file + "&num_points=10", ""},
        {"GET", "/session_name", ""},
        {"GET", "/get_selected_tracks", ""},
        {"GET", "/set_strip?x1=1&x2=2&x3=3&x4=4", ""},
        {"GET", "/createNewAudioTrack", ""},
        {"GET", "/render_mixer", ""},
        {"POST", "/click_at", R"({"x":1,"y":2})"},
        {"POST", "/drag", R"({"x1":1,"y1":2,"x2":3,"y2":4})"},
        {"POST", "/click_with_modifiers", R"({"x":1,"y":2,"modifiers":["cmd"]})"},
        {"POST", "/key_press", R"({"key":"a"})"},
        {"POST", "/multiple_key_press", R"({"key":"a","count":2})"},
        {"POST", "/type_text", R"({"text":"hi"})"},
        {"POST", "/set_strip_buttons", R"({"names":["Kick"],"button":"solo","engaged":true,"all":false})"},
        {"POST", "/close_color_palette_and_delete_first_track", "{}"},
        {"POST", "/rename_clips_logic", "{}"},
        {"POST", "/strip_silence_on_each_tracks_logic?threshold_param=1&minimum_param=1&pre_param=1&post_param=1", "{}"},
        {"HEAD", "/click_at", ""},
    };
    const std::vector<Call> managerCalls{
        {"GET", "/module?module=import", ""}, {"GET", "/module", ""}, {"GET", "/logout", ""},
        {"GET", "/update", ""},               {"HEAD", "/update", ""},
    };
    // A second secret file stands for another user: its secret is well formed but not the one that
    // either companion was started with.
    const test::CompanionSecretFile otherUser;
    const struct {
        const char *name;
        httplib::Headers headers;
    } callers[] = {
        {"no secret", {}},
        {"another user's secret", {{"X-Kavrin-Secret", otherUser.secret()}}},
        {"the secret cut short", {{"X-Kavrin-Secret", localServer.secret().secret().substr(1)}}},
        {"an empty secret", {{"X-Kavrin-Secret", ""}}},
    };
    // The clients below have no default headers, so each request carries just what the row gives
    // it. Every caller tries every route of both companions, and 401 is expected throughout, even
    // for a HEAD, which would get 405 with the secret.
    for (const auto &caller : callers) {
        SCOPED_TRACE(caller.name);
        httplib::Client toLocalServer("127.0.0.1", localServer.port());
        for (const Call &call : localServerCalls) {
            const auto result = send(toLocalServer, call, caller.headers);
            ASSERT_TRUE(result) << call.path;
            EXPECT_EQ(result->status, 401) << call.method << " " << call.path;
            EXPECT_EQ(result->body.find("info"), std::string::npos) << call.path;
        }
        httplib::Client toManager("127.0.0.1", manager.port());
        for (const Call &call : managerCalls) {
            const auto result = send(toManager, call, caller.headers);
            ASSERT_TRUE(result) << call.path;
            EXPECT_EQ(result->status, 401) << call.method << " " << call.path;
        }
    }
    // A wrong secret the manager's own secret file would accept at the local server is refused too.
    {
        // Each companion was started with a secret file of its own, so the manager's valid secret
        // is just another wrong one to the local server.
        httplib::Client toLocalServer("127.0.0.1", localServer.port());
        const auto result = toLocalServer.Post("/click_at", {{"X-Kavrin-Secret", manager.secret().secret()}},
                                               R"({"x":1,"y":2})", "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
    }
    EXPECT_TRUE(localServer.recordedInput().empty());
    EXPECT_TRUE(localServer.recordedDaw().empty());
    // Sent with the right secret. The module would read null had /logout been carried out, or
    // "import" had the /module call.
    EXPECT_EQ(rawGet("/module")->body, R"({"module":"export"})");
    EXPECT_EQ(treeOf(layout.zelta()) + treeOf(layout.applications()), before);
}

TEST_F(CompanionCallers, ActOnlyOnAPostWithTheSecret) {
    layout.stage(u"1.5.0"_s);
    const QStringList before = treeOf(layout.zelta()) + treeOf(layout.applications());
    httplib::Client toLocalServer("127.0.0.1", localServer.port());
    // With the right secret on every call, the refusals below can only be about the method.
    toLocalServer.set_default_headers({{std::string(kCompanionSecretHeader), localServer.secret().secret()}});
    const struct {
        httplib::Client *http;
        Call call;
        const char *allow;
    } refused[] = {
        {&toLocalServer, {"HEAD", "/click_at", ""}, "POST"},
        {&toLocalServer, {"GET", "/click_at?x=1&y=2", ""}, "POST"},
        {&toLocalServer, {"GET", "/drag?x1=1&y1=2&x2=3&y2=4", ""}, "POST"},
        {&toLocalServer, {"HEAD", "/type_text", ""}, "POST"},
        {&toLocalServer, {"POST", "/session_name", "{}"}, "GET"},
    };
    for (const auto &c : refused) {
        // The query strings and bodies look like those of real calls, so a route that ignored the
        // method would have acted on them.
        const auto result = send(*c.http, c.call, {});
        ASSERT_TRUE(result) << c.call.path;
        EXPECT_EQ(result->status, 405) << c.call.method << " " << c.call.path;
        // A 405 has to name the method that the route does take, which is why each row carries it.
        EXPECT_EQ(result->get_header_value("Allow"), c.allow) << c.call.path;
    }
    // A HEAD reaches no route of the manager either, /update included.
    const auto head = manager.http().Head("/update");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 405);
    EXPECT_EQ(head->get_header_value("Allow"), "GET");
    EXPECT_TRUE(localServer.recordedInput().empty());
    EXPECT_EQ(treeOf(layout.zelta()) + treeOf(layout.applications()), before);

    // The app's own calls carry the secret and are served.
    LocalServerRepository app(localServer.address(), systemClock());
    EXPECT_EQ(test::runTask(app.post(u"/click_at"_s, nlohmann::json{{"x", 10}, {"y", 20}})).data["status"], "ok");
    EXPECT_EQ(test::runTask(app.post(u"/drag"_s, nlohmann::json{{"x1", 1}, {"y1", 2}, {"x2", 3}, {"y2", 4}})).status, 200);
    // The update refused to a HEAD above is still staged and now installs, so that refusal did not
    // use it up.
    test::runTask(client.update());
    EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), "app 1.5.0");

    // So is a script's curl, which reads the secret from its file.
    QProcess curl;
    // curl reads whole header lines from a file given as "@path", so the secret file has to hold
    // the complete line, name and value. The secret itself stays out of the argument list, which
    // other users can often read.
    curl.start(u"curl"_s, {u"-s"_s, u"-H"_s, u"@"_s + localServer.secret().path(), u"-H"_s,
                           u"Content-Type: application/json"_s, u"--data-binary"_s, uR"({"x":5,"y":6})"_s,
                           localServer.baseUrl() + u"/click_at"_s});
    ASSERT_TRUE(curl.waitForFinished(20000));
    EXPECT_EQ(curl.exitCode(), 0);
    EXPECT_EQ(curl.readAllStandardOutput(), R"({"status":"ok"})");

    const auto input = localServer.recordedInput();
    // Three inputs: the click and the drag of the app, then curl's click. None of the refused
    // calls added one, and the list keeps the order of the calls, so index 2 is curl's.
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(input[0]["x"], 10);
    EXPECT_EQ(input[2]["x"], 5);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The outer condition keeps the call form of __has_feature away from compilers that don't know it,
// where it would not parse. Those count as builds without the sanitizer.
#define KAVRIN_TEST_ASAN 1
#endif
#endif
#ifdef KAVRIN_TEST_ASAN
// A constant rather than an #ifdef around the memory check, so that the check is compiled in both
// kinds of build.
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// A mono 16-bit WAV of a few silent frames.
void writeSilentWav(const std::string &path) {
    // 480 frames at 48000 a second last 10 ms; at two bytes a frame that makes 960 bytes of sound.
    constexpr std::uint32_t rate = 48000, frames = 480, dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    // Copies the number as it lies in memory. WAV wants little-endian numbers, so the header is
    // right on machines of that byte order.
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    // The size counts everything after the first eight bytes: 4 for "WAVE", 24 for the format
    // chunk, 8 for the head of the data chunk, then the sound. Here that is 36 + 960 = 996.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format chunk is 16 bytes long and its fields have a fixed order: PCM, one channel, the
    // sample rate, bytes per second (96000), bytes per frame, and bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(std::string(dataBytes, '\0').data(), dataBytes);
}

// A figure of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when it can't be read.
long statusKb(qint64 pid, const std::string &field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The colon and the match at position 0 make sure that the whole field name fits, not just
        // the beginning of a longer one.
        if (line.rfind(field + ":", 0) == 0) {
            // stol() skips the blanks before the number and stops at the unit, so "VmRSS:    12345
            // kB" gives 12345.
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Callers without the secret, each sending a request with a 1 MiB body as fast as the companion
// takes it, all at once; done when the companion has ended every connection (or none moves for ten
// seconds). What each was answered, if anything.
std::vector<std::string> strangerFlood(int port, const std::string &head, std::latch &connected) {
    // Together the callers offer 300 MiB, far above the 10 MiB that the test allows, so a
    // companion that stored the bodies could not stay under the limit.
    constexpr std::size_t callers = 300;
    // The head comes without its closing empty line, which is added here after the length. 1048576
    // is 1 << 20, so the length matches the body exactly.
    const std::string request = head + "Content-Length: 1048576\r\n\r\n" + std::string(1 << 20, 's');
    std::vector<pollfd> sockets;
    std::vector<std::size_t> sent(callers, 0);
    std::vector<std::string> answers(callers);
    for (std::size_t i = 0; i < callers; ++i) {
        const int fd = test::connectLoopback(port);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        sockets.push_back({fd, POLLIN | POLLOUT, 0});
    }
    // Counted down once every caller is connected and before a byte is sent, so whoever waits on
    // the latch starts its own calls as the flood begins.
    connected.count_down();
    std::size_t open = callers;
    // poll() returns 0 after ten seconds without any movement and -1 on an error. Both end the
    // loop, so a stuck companion can't hang the test.
    while (open > 0 && ::poll(sockets.data(), sockets.size(), 10000) > 0) {
        for (std::size_t i = 0; i < callers; ++i) {
            pollfd &socket = sockets[i];
            // A closed socket is marked with -1, which poll() skips. Its slot stays, so that index
            // i means the same caller in all three lists.
            if (socket.fd < 0 || socket.revents == 0) {
                continue;
            }
            bool ended = (socket.revents & (POLLERR | POLLHUP)) != 0;
            if ((socket.revents & POLLOUT) != 0 && sent[i] < request.size()) {
                // A companion may close while a body is still being sent. MSG_NOSIGNAL turns that
                // into an error code; otherwise SIGPIPE would end the test program.
                const ssize_t n = ::send(socket.fd, request.data() + sent[i], request.size() - sent[i], MSG_NOSIGNAL);
                // EAGAIN only says that the send buffer is full, and the rest goes out when poll()
                // reports room again.
                ended = ended || (n < 0 && errno != EAGAIN);
                sent[i] += n > 0 ? static_cast<std::size_t>(n) : 0;
                if (sent[i] == request.size()) {
                    // An idle socket is nearly always writable, so still asking for POLLOUT would
                    // wake poll() at once each time and make the loop spin.
                    socket.events = POLLIN;
                }
            }
            // Read even if the send has just failed: the companion may have answered before it
            // closed, and that answer would be lost with the socket.
            if ((socket.revents & POLLIN) != 0) {
                char chunk[4096];
                ssize_t n = 0;
                while ((n = ::recv(socket.fd, chunk, sizeof(chunk), 0)) > 0) {
                    answers[i].append(chunk, static_cast<std::size_t>(n));
                }
                // The inner loop stops at n == 0, when the companion has closed its side, or at n
                // < 0. errno counts only in the second case, where EAGAIN means that there is
                // nothing more to read yet.
                ended = ended || n == 0 || errno != EAGAIN;
            }
            if (ended) {
                ::close(socket.fd);
                socket.fd = -1;
                --open;
            }
        }
    }
    // Sockets are left open here only when the loop gave up on them; their answers hold whatever
    // had arrived.
    for (const pollfd &socket : sockets) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
    }
    return answers;
}

// However many callers without the secret send bodies at once, neither companion takes their bodies
// in: its memory stays within a few megabytes of idle, and the user's own calls are answered meanwhile.
TEST_F(CompanionCallers, AFloodOfStrangersBodiesCostsNeitherCompanionMemory) {
    httplib::Client toLocalServer("127.0.0.1", localServer.port());
    toLocalServer.set_default_headers({{std::string(kCompanionSecretHeader), localServer.secret().secret()}});
    httplib::Client toManager = manager.http();
    const struct {
        const char *name;
        qint64 pid;
        int port;
        // The call of the rightful user, with the secret. It has to be one that the companion
        // serves with 200, as it is made before and during the flood.
        std::function<httplib::Result()> usersCall;
    } companions[] = {
        {"local server", localServer.pid(), localServer.port(),
         [&] { return toLocalServer.Post("/click_at", R"({"x":1,"y":2})", "application/json"); }},
        {"manager", manager.pid(), manager.port(), [&] { return toManager.Get("/module"); }},
    };
    // The local server loads its naming tables beside its first requests; a classification waits
    // for them, so the idle figure below is taken with them in.
    QTemporaryDir stems;
    const std::string kick = stems.filePath(u"Kick.wav"_s).toStdString();
    writeSilentWav(kick);
    // The path goes into a query string, so characters with a meaning of their own there have to
    // be escaped.
    const auto classified = toLocalServer.Get("/instrument?filename=" + httplib::detail::encode_query_param(kick));
    ASSERT_TRUE(classified && classified->status == 200) << (classified ? classified->body : "no answer");
    for (const auto &c : companions) {
        SCOPED_TRACE(c.name);
        // A served call before the measurement, so that what a first request costs counts as idle.
        // At the local server this click and the twenty below make up the 21 that are expected at
        // the end.
        ASSERT_EQ(c.usersCall()->status, 200);
        // From here on VmHWM is the peak of the flood alone.
        std::ofstream("/proc/" + std::to_string(c.pid) + "/clear_refs") << "5";
        const long idle = statusKb(c.pid, "VmRSS");
        // statusKb() gives -1 where /proc can't be read, which ends the test here rather than
        // letting it compare meaningless figures.
        ASSERT_GT(idle, 0);

        std::latch connected(1);
        auto flood = std::async(std::launch::async, [&] {
            return strangerFlood(c.port, "POST /click_at HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Content-Type: application/json\r\n", connected);
        });
        // Without this wait the twenty calls could be over before the flood has begun, and would
        // prove nothing.
        connected.wait();
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            const auto result = c.usersCall();
            answered += result && result->status == 200 ? 1 : 0;
        }
        // Waits for the flood to end, so the peak read below covers all of it.
        const std::vector<std::string> answers = flood.get();
        EXPECT_EQ(answered, 20);
        for (const std::string &answer : answers) {
            // An empty answer is accepted, as a companion may end a connection before its answer
            // was read. Where there is one, it must be a refusal: 401, or 503.
            if (!answer.empty()) {
                EXPECT_TRUE(test::statusOf(answer) == 401 || test::statusOf(answer) == 503) << answer.substr(0, 200);
            }
        }
        const long peak = statusKb(c.pid, "VmHWM");
        // AddressSanitizer's quarantine and shadow make a companion's memory say nothing of its
        // own: there the run checks the answers alone.
        if (!kSanitizedBuild) {
            // The figures are in kB, so the limit is 10 MiB above idle.
            EXPECT_LE(peak - idle, 10 * 1024) << "idle " << idle << " kB, peak " << peak << " kB";
        }
    }
    // Not one stranger's click was carried out.
    EXPECT_EQ(localServer.recordedInput().size(), 21u);
}

TEST_F(CompanionCallers, AnAppOfAnotherSecretSendsNothingAndSaysWhoHoldsThePort) {
    const test::CompanionSecretFile otherUser;
    // The address is right and the secret is wrong: this client reaches a manager that runs but
    // belongs, as far as it can tell, to somebody else.
    ManagerClient strangers(otherUser.address(manager.baseUrl()), systemClock());
    test::LogCapture log;
    layout.stage(u"1.5.0"_s);
    const QString error = errorOf([&] { return strangers.update(); });
    // The manager runs under the same account as this test, so the user the message should name is
    // looked up from the test's own user id.
    const passwd *me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(error, anotherProgramText(manager.port(), QString::fromLocal8Bit(me->pw_name), true));
    EXPECT_TRUE(error.contains(u"Another program holds port %1"_s.arg(manager.port()))) << error.toStdString();
    EXPECT_TRUE(log.contains(error)) << log.lines().join(u'\n').toStdString();
    // An update was staged, so a request that had been accepted would have turned the app into
    // 1.5.0.
    EXPECT_EQ(readFile(layout.app() + u"/Contents/MacOS/Kavrin"_s), "app 1.4.0") << "nothing was asked of the manager";
}

// A secret file named in a folder others can open: neither companion starts, each says why, and
// the folder is left as the user has it.
TEST(CompanionCommandLines, RefuseANamedSecretFolderOthersCanOpen) {
    QTemporaryDir home;
    const QString folder = home.filePath(u"shared"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // mkpath() leaves the mode to the umask, so the folder is opened to others explicitly. The
    // message expected below quotes exactly this mode.
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
    const QString file = folder + u"/companion-secret"_s;
    const struct {
        const char *name;
        QString program;
        // Both refuse for the same reason, but with different exit codes.
        int exitCode;
    } companions[] = {
        {"local server", QStringLiteral(KAVRIN_LOCALSERVER_PATH), 1},
        {"manager", QStringLiteral(KAVRIN_MANAGER_PATH), 2},
    };
    for (const auto &c : companions) {
        // The file can be named by an option or by the environment, and the folder has to be
        // checked on both ways.
        for (const bool byEnvironment : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byEnvironment ? ", KAVRIN_SECRET_FILE" : ", --secret-file"));
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // A home of its own keeps the child processes away from the files of the user who runs
            // the tests.
            environment.insert(u"HOME"_s, home.path());
            QStringList arguments{u"--port"_s, u"0"_s};
            if (byEnvironment) {
                environment.insert(u"KAVRIN_SECRET_FILE"_s, file);
            } else {
                arguments << u"--secret-file"_s << file;
            }
            process.setProcessEnvironment(environment);
            process.start(c.program, arguments);
            ASSERT_TRUE(process.waitForFinished(20000));
            EXPECT_EQ(process.exitCode(), c.exitCode);
            const QString said = QString::fromUtf8(process.readAllStandardError());
            EXPECT_TRUE(said.contains(folder + u" is open to other users (mode 0755)"_s)) << said.toStdString();
            struct stat status {};
            ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &status), 0);
            // The mask drops the bits for the file type, which st_mode holds beside the
            // permissions.
            EXPECT_EQ(status.st_mode & 0777, 0755u);
            // The refusal has to come before a secret is written, since one created in this folder
            // would lie where others can look.
            EXPECT_FALSE(QFile::exists(file));
        }
    }
}

TEST(ManagerCommandLine, HelpListsTheOptionsAndBadOptionsAreRefused) {
    const struct {
        QStringList args;
        int exitCode;
        // A fragment to look for, not the whole output. Both output channels are searched
        // together, so a row need not say where help and errors are printed.
        QString output;
    } cases[] = {
        {{u"--help"_s}, 0, u"--port N"_s},
        // The defaults it names are the ones the app reaches it on.
        {{u"--help"_s}, 0, u"(default %1; 0 picks a free port)"_s.arg(Endpoints::kDefaultManagerPort)},
        {{u"--help"_s}, 0, u"(default %1)"_s.arg(QString::fromLatin1(Paths::kApplications))},
        {{u"--port"_s, u"http"_s}, 2, u"not a port: http"_s},
        {{u"--port"_s, u"70000"_s}, 2, u"not a port: 70000"_s},
        {{u"--colour"_s, u"red"_s}, 2, u"unknown option: --colour"_s},
        {{u"--help"_s}, 0, u"--secret-file FILE"_s},
    };
    // "http" is no number, while 70000 is one but lies above the highest port, 65535; the two get
    // the same kind of message. Each run ends by itself, so no manager has to be stopped
    // afterwards.
    for (const auto &c : cases) {
        QProcess process;
        process.start(QStringLiteral(KAVRIN_MANAGER_PATH), c.args);
        ASSERT_TRUE(process.waitForFinished());
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).contains(c.output))
            << c.args.join(u' ').toStdString();
    }
}

} // namespace
} // namespace kavrin
