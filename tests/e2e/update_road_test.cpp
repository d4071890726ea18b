/*
 * Runs the update from a published row to an installed app, with an updater, a manager process and
 * a simulated download server working on temporary folders. Building a Road makes keys, archives
 * and servers; a test then signs the archives, publishes the row and starts the updater's loop
 * with firstPass. The loop reads the row, downloads and checks the archives, stages them under the
 * hidden folder and shows a notice, whose button has the manager move the staged files into place.
 * The fake clock's list of requested delays tells how a pass ended. Archives changed after signing
 * need new signatures, and the row must be published before the pass.
 */
#include "app/update_notice.h"
#include "base/async/detached.h"
#include "base/async/process_runner.h"
#include "engines/repositories/manager_client.h"
#include "engines/services/supabase_client.h"
#include "engines/services/updater.h"
#include "companion_secret_file.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "screenshot.h"
#include "services_sim.h"
#include "standin_processes.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "widget_harness.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Unix mode words as a ZIP entry carries them: the file type in the high digits (0100000 a regular
// file, 0120000 a symbolic link) and the permissions in the low ones.
constexpr unsigned kExecutable = 0100755;
constexpr unsigned kLink = 0120777;

// Returns the trimmed standard output and throws on a failed start, a 30 second time-out or a
// non-zero exit. It throws rather than asserts because Road calls it in member initialisers, where
// a gtest assertion could not stop the construction.
QString run(const QString &program, const QStringList &args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The smallest Info.plist that carries a bundle version; the text goes in unescaped, so it must
// hold no XML special characters.
QString plist(const QString &version) {
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           u"<key>CFBundleShortVersionString</key><string>%1</string></dict></plist>\n"_s.arg(version);
}

// The real manager app on a free port, installing into the road's folders.
class ManagerChild {
public:
    ManagerChild(const QString &zelta, const QString &applications) {
        // Runs in the child between fork and exec. The kernel then ends the manager when the test
        // process dies, even in a crash where the destructor never runs.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral(KAVRIN_MANAGER_PATH),
                       {u"--port"_s, u"0"_s, u"--zelta-dir"_s, zelta, u"--applications"_s, applications,
                        u"--secret-file"_s, secret_.path()});
        // canReadLine waits for a whole line, so the port cannot be read half written.
        if (!process_.waitForStarted() || !test::spinUntil([this] { return process_.canReadLine(); }, 10s)) {
            throw std::runtime_error("the manager did not start");
        }
        // Port 0 lets the system choose a free port, so the manager's first line is the only place
        // to learn it. mid(13) drops the 13 characters in front of the number.
        url_ = u"http://localhost:%1"_s.arg(QString::fromUtf8(process_.readLine()).trimmed().mid(13));
    }
    // Waiting after the kill reaps the child, so it no longer works in the road's folders when
    // they are removed.
    ~ManagerChild() {
        process_.kill();
        process_.waitForFinished();
    }
    // Where the app reaches it: its address with the user's secret it was started with.
    CompanionAddress address() const { return secret_.address(url_); }

private:
    // Declared before process_, so that it is destroyed after it and outlives the process that was
    // given its path.
    test::CompanionSecretFile secret_;
    QProcess process_;
    QString url_;
};

// One road: a version 0.2.0 published on services-sim's download server and in its version
// table, the app at 0.1.0, its hidden folder and /Applications in a temporary folder.
struct Road {
    // Members are initialised from top to bottom and the later ones use the earlier ones, so their
    // order matters. The folder comes first and is therefore removed last, after the manager and
    // the servers have gone.
    QTemporaryDir root;
    QString home = root.filePath(u"home"_s);
    QString hidden = home + u"/.zelta"_s;
    QString applications = root.filePath(u"Applications"_s);
    QString downloads = root.filePath(u"downloads"_s);
    QString published = downloads + u"/0.2.0"_s;
    QString machine = run(u"uname"_s, {u"-m"_s});
    QString secretKey = root.filePath(u"update.key"_s);
    // keygen is given the path for the secret key and prints the public one, which run returns.
    // signatures() later signs with that same key file, so the pair matches.
    QString publicKey = run(QStringLiteral(KAVRIN_SIGN_UPDATE_PATH), {u"keygen"_s, secretKey});

    test::FakeTools tools;
    test::ServicesSim sim{seed(), downloads};
    // Keeps the delays asked of it, which waitsOf counts; the tests read the updater's decisions
    // from them instead of waiting for minutes.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::StandInProcesses processes{tools.processEnvironment()};
    MemorySecretStore secrets;
    SupabaseClient backend{SupabaseOptions{sim.url(), test::ServicesSim::anonKey()}, secrets, clock};
    // Starts the manager process while the road is still being built, before the constructor body
    // has made the two folders.
    ManagerChild manager{hidden, applications};
    ManagerClient managerClient{manager.address(), clock};
    test::InstalledTheme theme;
    QWidget window;
    NavigatorKey rootKey;
    // The window owns the navigator as its Qt parent, so nothing here deletes it.
    Navigator *navigator = new Navigator(&rootKey, &window);
    // The updater reads this through a callback, so a test can change it after the road is built,
    // as long as it does so before firstPass.
    QString appVersion = u"0.1.0"_s;
    std::shared_ptr<ZeltaUpdater> updater;

    // Static because the initialiser of sim calls it while the road is only partly built. Version
    // 9.0.0 has the highest number but no date, so a choice by number, or one that sorts a null
    // date first, would pick it over 0.2.0.
    static ordered_json seed() {
        ordered_json seed = test::ServicesSim::defaultSeed();
        // An older and an undated row: the newest dated one must win.
        seed["tables"]["product_versions"] = {{{"id", 1}, {"version", "0.1.0"}, {"release_date", "2026-01-01"}},
                                              {{"id", 2}, {"version", "9.0.0"}, {"release_date", nullptr}}};
        return seed;
    }

    Road() {
        // mkpath also makes the parents, home and downloads among them. The published folders must
        // exist before writeArchives puts files there.
        for (const QString &folder : {hidden, applications, published + u"/application"_s,
                                      published + u"/svr/"_s + machine}) {
            QDir().mkpath(folder);
        }
        window.resize(771, 823);
        // The callbacks hold this road's address, so the road must stay where it was built and
        // outlive the updater. updater is the last member and is therefore released first.
        updater = ZeltaUpdater::create(UpdaterServices{
            .clock = clock,
            .processes = processes,
            .newestVersionRow = [this](QString table) { return selectNewestVersionRow(backend, std::move(table)); },
            .currentVersion = [this] { return appVersion; },
            .hiddenFolder = hidden,
            .executablePath = root.filePath(u"Applications/Kavrin.app/Contents/MacOS/Kavrin"_s),
            .publicKey = publicKey,
            .showNotice = rootViewUpdateNotice(rootKey, clock),
            .updateManager = [this] { return managerClient.update(); },
            .downloadAttemptLimit = 3600s,
        });
        writeArchives(u"0.2.0"_s);
    }

    // Writes the three archives and sets what the fake defaults tool answers. Only the app's
    // version follows the argument; the manager's stays 0.2.0. The main script succeeds only when
    // called with --warmup, so it also stands for a working program in the warm-up. Called again
    // after signing, it makes the earlier signatures stale.
    void writeArchives(const QString &bundleVersion) {
        ASSERT_TRUE(test::writeZip(published + u"/svr/"_s + machine + u"/main.zip"_s,
                                   {{u"main"_s,
                                     "#!/bin/sh\n[ \"$1\" = --warmup ] || exit 1\necho 'warm-up ok'\n", kExecutable}}));
        ASSERT_TRUE(test::writeZip(published + u"/application/manager.zip"_s,
                                   {{u"ZeltaManager.app/Contents/MacOS/ZeltaManager"_s, "#!/bin/sh\n", kExecutable},
                                    {u"ZeltaManager.app/Contents/Info.plist"_s, plist(u"0.2.0"_s).toUtf8()}}));
        ASSERT_TRUE(test::writeZip(published + u"/application/application.zip"_s,
                                   {{u"Kavrin.app/Contents/MacOS/Kavrin"_s, "#!/bin/sh\n", kExecutable},
                                    {u"Kavrin.app/Contents/Info.plist"_s, plist(bundleVersion).toUtf8()}}));
        // What `defaults` reads from the staged bundle's Info.plist.
        tools.setRules({{"rules",
                         {{{"tool", "defaults"}, {"contains", "Kavrin.app/Contents/Info.plist"},
                           {"stdout", bundleVersion.toStdString() + "\n"}}}}});
    }

    // Signs the archives as they are on disk now, for version 0.2.0. The result is keyed by path
    // within the published folder, such as "application/manager.zip", which lets a test swap or
    // erase a single entry.
    ordered_json signatures() const {
        return ordered_json::parse(
            run(QStringLiteral(KAVRIN_SIGN_UPDATE_PATH), {u"sign"_s, secretKey, u"0.2.0"_s, published}).toStdString());
    }

    // Takes the signatures as an argument so that a test can publish spoiled ones. The date is
    // later than that of the seeded 0.1.0 row, which makes this the newest dated version.
    void publishRow(const ordered_json &signatures) {
        test::runTask(backend.insert(u"product_versions"_s,
                                     {{"id", 3},
                                      {"version", "0.2.0"},
                                      {"release_date", "2026-12-01"},
                                      {"changelog", "Faster imports"},
                                      {"mandatory_update", false},
                                      {"download_base_url", (sim.url() + u"/downloads/"_s).toStdString()},
                                      {"signatures", signatures}}));
    }

    QString mainPath() const { return u"svr/"_s + machine + u"/main.zip"_s; }

    // Counts exact matches only, so other delays on the same clock do not disturb the result.
    std::size_t waitsOf(std::chrono::milliseconds length) const {
        return std::size_t(std::count(clock.delays().begin(), clock.delays().end(), length));
    }

    // Starts the loop and returns once its first pass has ended (or the loop has stopped).
    bool firstPass() {
        // Shared, because the loop can outlive this call: a flag on the stack would be gone when
        // the coroutine sets it.
        auto stopped = std::make_shared<bool>(false);
        // Only the road holds the updater, so it goes (connections and all) with the road.
        startDetached([](QCoro::Task<> loop, std::shared_ptr<bool> done) -> QCoro::Task<> {
            // The task and the flag come in as parameters, which the coroutine frame keeps.
            // Captures would live in the temporary lambda, which is gone once the starting
            // statement ends.
            co_await std::move(loop);
            *done = true;
        }(updater->init(), stopped));
        // A pass ends in one of three ways: a 300 s wait after staging or a failure, an 1800 s
        // wait when an update already lies staged, or the end of the loop when nothing is newer.
        // On a time-out the expectation fails and the result is false, so callers that assert
        // false carry on.
        EXPECT_TRUE(test::spinUntil([&] { return *stopped || waitsOf(300s) + waitsOf(1800s) > 0; }, 60s));
        return *stopped;
    }

    // Keeps the order of the requests and any repeats, so a test can check the sequence as well as
    // the set.
    QStringList downloadPaths() const {
        QStringList paths;
        for (const auto &request : sim.requests()) {
            const QString path = QString::fromStdString(request.at("path").get<std::string>());
            if (path.startsWith(u"/downloads/"_s)) {
                paths << path;
            }
        }
        return paths;
    }

    // Hidden is needed to see .download. The list is sorted by name, which puts ".download" before
    // "0.2.0"; a folder that does not exist gives an empty list.
    QStringList updateFolder() const {
        return QDir(hidden + u"/update"_s).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Skips hidden buttons, so a notice that is no longer shown yields null. Callers must check for
// that before clicking.
ZeltaTextButton *buttonOf(QWidget &window, const QString &label) {
    for (auto *button : window.findChildren<ZeltaTextButton *>()) {
        if (button->label() == label && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

TEST(UpdateRoad, StagesTheNewVersionShowsTheNoticeAndTheManagerInstallsItOnRestart) {
    Road road;
    road.publishRow(road.signatures());
    test::showForInput(road.window);
    test::LogCapture log;

    ASSERT_FALSE(road.firstPass());
    const QString base = u"/downloads/0.2.0/"_s;
    // Compares the whole list, so a change in the download order or a second request for one
    // archive fails here too.
    EXPECT_EQ(road.downloadPaths(), (QStringList{base + u"application/application.zip"_s, base + road.mainPath(),
                                                 base + u"application/manager.zip"_s}));
    const QString staged = road.hidden + u"/update/0.2.0"_s;
    for (const QString &file : {u"staged.json"_s, u"companions/main"_s,
                                u"companions/ZeltaManager.app/Contents/MacOS/ZeltaManager"_s,
                                u"Kavrin.app/Contents/MacOS/Kavrin"_s}) {
        EXPECT_TRUE(QFileInfo::exists(staged + u'/' + file)) << file.toStdString();
    }
    EXPECT_EQ(road.updateFolder(), (QStringList{u".download"_s, u"0.2.0"_s}));
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else, so the download
    // folder must be open to its owner alone. Mode 0755 would give 0x0055 here and fail.
    EXPECT_EQ(QFileInfo(road.hidden + u"/update/.download"_s).permissions() & 0x0077, 0);
    for (const QString &line : {u"Latest version: 0.2.0"_s, u"Changelog: Faster imports"_s, u"warm up complete"_s,
                                u"Update available"_s}) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    }

    QLabel *notice = shownSnackBar(&road.window);
    ASSERT_NE(notice, nullptr);
    // The notice starts at 45 % of the width: for 771 pixels that is 346.95, rounded to 347. The
    // next check wants its lower edge in the bottom quarter, below 617 of 823.
    EXPECT_EQ(notice->x(), qRound(road.window.width() * 0.45));
    EXPECT_GT(notice->y() + notice->height(), road.window.height() * 3 / 4);
    test::saveScreenshot(road.window, u"kavrin-update-notice.png"_s);

    ZeltaTextButton *restart = buttonOf(road.window, u"Restart Now"_s);
    ASSERT_NE(restart, nullptr);
    QTest::mouseClick(restart, Qt::LeftButton);
    // The install happens in another process, so the events must keep running until the notice
    // goes; only then are the folders worth checking.
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&road.window) == nullptr; }, 30s));
    EXPECT_TRUE(QFileInfo::exists(road.applications + u"/Kavrin.app/Contents/MacOS/Kavrin"_s));
    EXPECT_TRUE(QFileInfo::exists(road.hidden + u"/0.2.0/main"_s));
    EXPECT_FALSE(QFileInfo::exists(staged));

    // The next pass finds nothing staged any more and asks again.
    EXPECT_EQ(road.waitsOf(300s), 1u);
}

// Where the manager was ended in the middle of an install: the renames done so far, on disk.
enum class Interrupted { companionsMoved, appAside, bothInPlace };

// Repeats an install's renames up to the chosen point, each state building on the one before. With
// appAside the old app is at .previous, the new one at .incoming and nothing at Kavrin.app;
// bothInPlace adds the last rename and leaves .previous behind. Needs a staged update, and past
// the first state an installed app as well.
void interrupt(const Road &road, Interrupted at) {
    const QString staged = road.hidden + u"/update/0.2.0"_s;
    ASSERT_TRUE(QDir().rename(staged + u"/companions"_s, road.hidden + u"/0.2.0"_s));
    if (at == Interrupted::companionsMoved) {
        return;
    }
    // The old bundle must leave its place first, since a rename cannot replace a folder that holds
    // files.
    ASSERT_TRUE(QDir().rename(road.applications + u"/Kavrin.app"_s, road.applications + u"/.Kavrin.app.previous"_s));
    ASSERT_TRUE(QDir().rename(staged + u"/Kavrin.app"_s, road.applications + u"/.Kavrin.app.incoming"_s));
    if (at == Interrupted::bothInPlace) {
        ASSERT_TRUE(QDir().rename(road.applications + u"/.Kavrin.app.incoming"_s, road.applications + u"/Kavrin.app"_s));
    }
}

// The marker tells a missing app from an empty file, so a comparison also shows when nothing is
// installed.
QByteArray installedApp(const Road &road) {
    QFile app(road.applications + u"/Kavrin.app/Contents/MacOS/Kavrin"_s);
    return app.open(QIODevice::ReadOnly) ? app.readAll() : QByteArray("<none>");
}

// Finds bundles an unfinished install set aside. Their names begin with a dot, so the Hidden
// filter is needed for the patterns to match them.
QStringList leftOver(const QString &folder) {
    return QDir(folder).entryList({u".*.previous"_s, u".*.incoming"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// An app 0.1.0 installed, 0.2.0 staged by the updater's first pass.
void stageOverAnInstalledApp(Road &road) {
    QDir().mkpath(road.applications + u"/Kavrin.app/Contents/MacOS"_s);
    QFile old(road.applications + u"/Kavrin.app/Contents/MacOS/Kavrin"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The extra line sets this app apart from the published one, which is only "#!/bin/sh", so
    // installedApp shows which of the two is in place.
    old.write("#!/bin/sh\n# 0.1.0\n");
    old.close();
    road.publishRow(road.signatures());
    ASSERT_FALSE(road.firstPass());
}

// Needs a road whose window is shown and whose first pass has put up the notice. It returns when
// the notice has gone, which says nothing about the files; callers check those themselves.
void restartNow(Road &road) {
    ZeltaTextButton *restart = buttonOf(road.window, u"Restart Now"_s);
    ASSERT_NE(restart, nullptr);
    QTest::mouseClick(restart, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shownSnackBar(&road.window) == nullptr; }, 30s));
}

TEST(UpdateRoad, AnInstallEndedHalfWayIsFinishedByTheNextRestart) {
    const struct {
        const char *what;
        Interrupted at;
    } cases[] = {
        {"after the companions moved", Interrupted::companionsMoved},
        {"with the old app aside and the new one not yet in place", Interrupted::appAside},
        {"with both in place and nothing cleaned up", Interrupted::bothInPlace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Road road;
        test::showForInput(road.window);
        stageOverAnInstalledApp(road);
        // The road's manager is already running and sees none of this, so it meets the half-done
        // install only when the button is clicked.
        interrupt(road, c.at);

        restartNow(road);
        EXPECT_EQ(installedApp(road), "#!/bin/sh\n");
        EXPECT_TRUE(QFileInfo::exists(road.hidden + u"/0.2.0/main"_s));
        EXPECT_FALSE(QFileInfo::exists(road.hidden + u"/update/0.2.0"_s));
        // Neither folder may keep a bundle that was set aside, whichever state the install was
        // resumed from.
        EXPECT_EQ(leftOver(road.applications) + leftOver(road.hidden), QStringList());
    }
}

TEST(UpdateRoad, AManagerStartingAfterAnInstallEndedHalfWayPutsTheAppBackFirst) {
    Road road;
    test::showForInput(road.window);
    stageOverAnInstalledApp(road);
    interrupt(road, Interrupted::appAside);
    ASSERT_EQ(installedApp(road), "<none>");

    // The manager's next start, as the next login or the watchdog makes it.
    ManagerChild next(road.hidden, road.applications);
    // Checked without waiting: the constructor returns once the manager has printed its address,
    // so the old app has to be back by then.
    EXPECT_EQ(installedApp(road), "#!/bin/sh\n# 0.1.0\n");
    for (const QString &file : {u"staged.json"_s, u"companions/main"_s, u"Kavrin.app/Contents/MacOS/Kavrin"_s}) {
        // The staged update must be whole again, with the companions moved back out of the version
        // folder, or the next restart would have nothing complete to install.
        EXPECT_TRUE(QFileInfo::exists(road.hidden + u"/update/0.2.0/"_s + file)) << file.toStdString();
    }
    EXPECT_EQ(leftOver(road.applications) + leftOver(road.hidden), QStringList());

    // The click goes to the road's first manager, whose address managerClient holds, and not to
    // the one just started.
    restartNow(road);
    EXPECT_EQ(installedApp(road), "#!/bin/sh\n");
}

TEST(UpdateRoad, ABadArchiveStagesNothing) {
    struct Case {
        const char *what;
        // Gets the road and the signatures about to be published. A case that leaves the
        // signatures alone or swaps them tests the signature check; one that signs again gets past
        // it and tests what comes after.
        std::function<void(Road &, ordered_json &)> spoil; // after signing
        const char *line;
    };
    const auto flipByte = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // A ZIP entry's local header takes 30 bytes plus its name, so with "main" and no extra
        // field the data starts at 34 and byte 40 is its seventh. XOR with a non-zero value always
        // changes the byte and keeps the file's length.
        bytes[40] = char(bytes[40] ^ 0x20); // inside the first entry's data
        file.seek(0);
        file.write(bytes);
    };
    const std::vector<Case> cases = {
        {"a tampered archive",
         [&](Road &road, ordered_json &) { flipByte(road.published + u'/' + road.mainPath()); },
         "main.zip failed verification: its signature does not match"},
        {"another path's signature",
         [](Road &road, ordered_json &signatures) {
             // The signature is genuine and made with the right key, but for another archive, so
             // it must not pass for this path.
             signatures[road.mainPath().toStdString()] = signatures["application/manager.zip"];
         },
         "main.zip failed verification: its signature does not match"},
        {"no signature",
         [](Road &, ordered_json &signatures) { signatures.erase("application/application.zip"); },
         "application.zip failed verification: the version row has no signature"},
        {"a missing archive",
         [](Road &road, ordered_json &) { road.sim.downloadMissing(u"0.2.0/application/manager.zip"_s); },
         "manager.zip failed verification: it is missing"},
        {"an archive unzip cannot unpack",
         [&](Road &road, ordered_json &signatures) {
             flipByte(road.published + u'/' + road.mainPath()); // the stored data no longer fits its CRC
             signatures = road.signatures();
         },
         "main.zip could not be unpacked"},
        // Signed, so only the entry checks stand between these and the disk.
        {"an entry below a link, named with ./",
         [](Road &road, ordered_json &signatures) {
             // Unpacked blindly, the link a would send x to /tmp/x, outside the staging folder.
             // The leading ./ hides this from a plain comparison with "a/", so the names have to
             // be normalised first.
             ASSERT_TRUE(test::writeZip(road.published + u'/' + road.mainPath(),
                                        {{u"a"_s, "/tmp", kLink}, {u"./a/x"_s, "x"}}));
             signatures = road.signatures();
         },
         "main.zip holds the entry \"./a/x\", which lies below a link"},
        {"an entry below a link named in another case",
         [](Road &road, ordered_json &signatures) {
             // On a file system that ignores case, the macOS default, Lib and lib are one name, so
             // the second entry would be written through the link.
             ASSERT_TRUE(test::writeZip(road.published + u'/' + road.mainPath(),
                                        {{u"Lib"_s, "/tmp", kLink}, {u"lib/x"_s, "x"}}));
             signatures = road.signatures();
         },
         "main.zip holds the entry \"lib/x\", which lies below a link"},
        {"an entry below a link made on MS-DOS",
         [](Road &road, ordered_json &signatures) {
             // The entry still has the link mode but is not marked as made on Unix, so a check
             // that trusts the mode only for Unix entries would miss the link.
             ASSERT_TRUE(test::writeZip(road.published + u'/' + road.mainPath(),
                                        {{u"lib"_s, "/tmp", kLink, false, 0, 0, 0}, {u"lib/x"_s, "x"}}));
             signatures = road.signatures();
         },
         "main.zip holds the entry \"lib/x\", which lies below a link"},
        {"an entry that lies about its size",
         [](Road &road, ordered_json &signatures) {
             // The entry declares 10 bytes but its data inflates to more, so the limit has to be
             // applied while unpacking and not read from the header.
             ASSERT_TRUE(test::writeZip(road.published + u'/' + road.mainPath(),
                                        {{u"main"_s, test::deflatedZeros(512), kExecutable, true, 10}}));
             signatures = road.signatures();
         },
         "main.zip holds the entry \"main\", which unpacks to more than its declared 10 bytes"},
        {"a bundle of another version",
         [](Road &road, ordered_json &signatures) {
             // Also makes the fake defaults tool answer 0.1.9. The archives are signed as 0.2.0
             // afterwards, so only the bundle's own version gives the mismatch away.
             road.writeArchives(u"0.1.9"_s);
             signatures = road.signatures();
         },
         "is version \"0.1.9\", not 0.2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Road road;
        ordered_json signatures = road.signatures();
        // The order matters: sign, spoil, then publish, so the row carries whatever the case made
        // of the signatures.
        c.spoil(road, signatures);
        road.publishRow(signatures);
        test::LogCapture log;
        ASSERT_FALSE(road.firstPass());
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << log.lines().join(u'\n').toStdString();
        // Only the download folder may remain: one bad archive keeps the others from being staged
        // too.
        EXPECT_EQ(road.updateFolder(), QStringList{u".download"_s});
        EXPECT_EQ(shownSnackBar(&road.window), nullptr);
        // A failed pass asks for the short wait and the loop goes on, so a corrected release would
        // be tried again.
        EXPECT_EQ(road.waitsOf(300s), 1u);
        EXPECT_EQ(road.waitsOf(1800s), 0u);
    }
}

TEST(UpdateRoad, ADownloadCutShortResumesWhereItStopped) {
    Road road;
    road.publishRow(road.signatures());
    road.sim.cutNextDownload(u"0.2.0/application/application.zip"_s, 100);
    ASSERT_FALSE(road.firstPass());
    EXPECT_TRUE(QFileInfo::exists(road.hidden + u"/update/0.2.0/staged.json"_s));
    std::vector<int> statuses;
    for (const auto &request : road.sim.requests()) {
        if (request.at("path") == "/downloads/0.2.0/application/application.zip") {
            statuses.push_back(request.at("status").get<int>());
        }
    }
    // 206 is HTTP's Partial Content, the answer to a request for a byte range. The second attempt
    // thus asked only for the rest, and a restart from zero would show as 200 twice.
    EXPECT_EQ(statuses, (std::vector<int>{200, 206}));
}

TEST(UpdateRoad, NothingNewerOrAStagedUpdateDownloadsNothing) {
    {
        Road road;
        road.publishRow(road.signatures());
        road.appVersion = u"0.2.0"_s;
        test::LogCapture log;
        // With the app at the published version the loop ends instead of waiting, so firstPass
        // returns true and neither wait is counted.
        EXPECT_TRUE(road.firstPass());
        EXPECT_TRUE(log.contains(u"No updates available"_s));
        EXPECT_TRUE(road.downloadPaths().isEmpty());
        EXPECT_EQ(road.waitsOf(300s) + road.waitsOf(1800s), 0u);
    }
    {
        Road road;
        road.publishRow(road.signatures());
        QDir().mkpath(road.hidden + u"/update/0.2.0"_s);
        QFile manifest(road.hidden + u"/update/0.2.0/staged.json"_s);
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        // The manifest stays empty: its presence alone makes the updater take 0.2.0 as staged.
        manifest.close();
        ASSERT_FALSE(road.firstPass());
        EXPECT_EQ(road.waitsOf(1800s), 1u);
        EXPECT_EQ(road.waitsOf(300s), 0u);
        int reads = 0;
        for (const auto &request : road.sim.requests()) {
            // Adds 1 for each match. The method has to be compared as well, because publishRow's
            // insert goes to the same table; the count of 0 shows that a staged update keeps the
            // updater from even asking for the newest version.
            reads += request.at("method") == "GET" && request.at("path") == "/rest/v1/product_versions";
        }
        EXPECT_EQ(reads, 0);
        EXPECT_TRUE(road.downloadPaths().isEmpty());
    }
}

} // namespace
} // namespace kavrin
