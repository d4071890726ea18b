/*
 * Drives the updater's loop with its clock, processes, version and backend row replaced, then
 * judges it by the delays it asked for, the tables it read and the lines it logged. LoopRun holds
 * those replacements. Tests change its fields first and then start the loop, either with runTask
 * when it should end by itself or with runFor when it should keep waiting. By default the row
 * offers 0.2.0 to a running 0.1.0, so an update is due unless a test says otherwise.
 */
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "engines/services/update_signature.h"
#include "engines/services/updater.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// The loop with its seams faked: the row it reads, the version it runs, its folders.
struct LoopRun {
    QTemporaryDir home;
    // Built from `home`, so it has to be declared after it.
    QString hidden = home.filePath(u".zelta"_s);
    test::FakeClock clock;
    test::FakeProcessRunner processes;
    ordered_json row{{"version", "0.2.0"}, {"download_base_url", "https://downloads.kavrin.app"}};
    QString version = u"0.1.0"_s;
    QStringList tablesRead;
    bool failQuery = false;
    std::shared_ptr<ZeltaUpdater> updater;

    explicit LoopRun(QString key = QString::fromLatin1(generateUpdateKeys().publicKeyBase64)) {
        QDir().mkpath(hidden);
        // The callbacks capture `this` and read the fields when called, so a test can still change
        // `row`, `version` or `failQuery` after construction. The object must stay where it is for
        // as long as the loop may call them.
        updater = ZeltaUpdater::create(UpdaterServices{
            .clock = clock,
            .processes = processes,
            .newestVersionRow = [this](QString table) -> QCoro::Task<ordered_json> {
                // Recorded before the failure below, so a query that fails is counted too.
                tablesRead << table;
                if (failQuery) {
                    throw Failure(u"The backend could not be reached"_s);
                }
                co_return row;
            },
            .currentVersion = [this] { return version; },
            .hiddenFolder = hidden,
            .executablePath = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s,
            .publicKey = std::move(key),
        });
    }

    void stage(const QString &relative) {
        // Creates the folders in between and then an empty file, since these tests depend on which
        // files exist and not on what they hold.
        QDir().mkpath(QFileInfo(hidden + u'/' + relative).path());
        QFile file(hidden + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Runs the loop until it stops, or until it waits past `delays` delays.
    void runFor(std::size_t delays) {
        // Has to be set before the loop starts. With 3, three delays pass and the fourth is held,
        // so four are recorded when runFor returns.
        clock.holdAfter(delays);
        bool stopped = false;
        // The updater and the flag are parameters, not captures: the lambda object is gone after
        // this statement, while a coroutine's parameters live in its own frame and keep the
        // updater alive.
        startDetached([](std::shared_ptr<ZeltaUpdater> u, bool &done) -> QCoro::Task<> {
            co_await u->init();
            done = true;
        }(updater, stopped));
        test::spinUntil([&] { return stopped || clock.delays().size() > delays; });
    }
};

TEST(Updater, StopsForTheRunWhenThereIsNothingToDo) {
    struct Case {
        const char *what;
        QString key;
        QString version;
        const char *line;
        int queries;
    };
    const QString key = QString::fromLatin1(generateUpdateKeys().publicKeyBase64);
    // Versions compare number by number: 0.10.0 is newer than 0.2.0, although as text it would
    // sort first. Without a key the loop ends before the backend is asked; an unknown version is
    // noticed only after the query.
    for (const Case &c : {Case{"no key built in", u""_s, u"0.1.0"_s, "Updates are off", 0},
                          Case{"the same version", key, u"0.2.0"_s, "No updates available", 1},
                          Case{"a newer version runs", key, u"0.10.0"_s, "No updates available", 1},
                          Case{"an unknown version", key, u""_s, "Current version unknown; skipping update check", 1}}) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        LoopRun run(c.key);
        run.version = c.version;
        // Waits for init() itself, so returning at all shows that the loop ended instead of going
        // into a delay.
        test::runTask(run.updater->init());
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line)));
        EXPECT_EQ(run.tablesRead.size(), c.queries);
        EXPECT_TRUE(run.clock.delays().empty());
        EXPECT_TRUE(run.processes.calls().empty());
        EXPECT_FALSE(QFileInfo::exists(run.hidden + u"/update/.download"_s));
    }
}

TEST(Updater, AStagedUpdateHoldsTheLoopWithoutAskingTheBackend) {
    test::LogCapture log;
    LoopRun run;
    run.stage(u"update/0.2.0/staged.json"_s);
    run.runFor(3);
    // Half an hour between looks, and the wait repeats for as long as the staged update is there.
    EXPECT_EQ(run.clock.delays(), (std::vector<std::chrono::milliseconds>{1800s, 1800s, 1800s, 1800s}));
    EXPECT_TRUE(run.tablesRead.isEmpty());
    EXPECT_TRUE(log.contains(u"Update already downloaded, skipping check"_s));
}

TEST(Updater, OnlyAFinishedStagingCounts) {
    struct Case {
        const char *what;
        QString file;
        bool staged;
    };
    // Staging goes on in a dot-prefixed folder, and a version folder counts only once it holds
    // staged.json, so an interrupted staging is never taken for a finished one.
    for (const Case &c : {Case{"no update folder", u""_s, false},
                          Case{"a staging under way", u"update/.staging-0.2.0/staged.json"_s, false},
                          Case{"a version without its manifest", u"update/0.2.0/companions/main"_s, false},
                          Case{"a finished staging", u"update/0.2.0/staged.json"_s, true}}) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        LoopRun run;
        if (!c.file.isEmpty()) {
            run.stage(c.file);
        }
        EXPECT_EQ(run.updater->hasAlredyDownloadedUpdate(), c.staged);
        // stage() creates the update folder as a side effect, so this line is logged only in the
        // case that stages nothing.
        EXPECT_EQ(log.contains(u"No update directory found"_s), c.file.isEmpty());
    }
    LoopRun run;
    // A missing update folder simply means no update, but a missing hidden folder is an error.
    QDir(run.hidden).removeRecursively();
    EXPECT_THROW(run.updater->hasAlredyDownloadedUpdate(), Failure);
}

TEST(Updater, AFailedPassIsPrintedAndTriedAgainAfter300Seconds) {
    struct Case {
        const char *what;
        std::function<void(LoopRun &)> arrange;
        const char *error;
    };
    // The number 2.10 would turn into 2.1 as text, so a version must arrive as a string. It also
    // names a folder, which is why one with "../" parts is refused.
    const std::vector<Case> cases = {
        {"no hidden folder", [](LoopRun &run) { QDir(run.hidden).removeRecursively(); }, "does not exist"},
        {"no row", [](LoopRun &run) { run.failQuery = true; }, "could not be reached"},
        {"a version that is a number", [](LoopRun &run) { run.row["version"] = 2.10; }, "has no version text"},
        {"a version that climbs", [](LoopRun &run) { run.row["version"] = "../../9.0"; }, "cannot name a folder"},
        {"plain http from afar",
         [](LoopRun &run) { run.row["download_base_url"] = "http://downloads.kavrin.app"; },
         "is not https"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        LoopRun run;
        // Runs after construction because the constructor creates the hidden folder that the first
        // case removes.
        c.arrange(run);
        run.runFor(1);
        // Two delays mean that a second pass ran and failed as well, so an error doesn't end the
        // loop.
        EXPECT_EQ(run.clock.delays(), (std::vector<std::chrono::milliseconds>{300s, 300s}));
        EXPECT_TRUE(log.contains(u"Error checking for updates: "_s));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.error))) << log.lines().join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(run.hidden + u"/update/.download"_s));
    }
}

TEST(Updater, TheBetaAppReadsTheBetaTable) {
    struct Case {
        const char *executable;
        const char *table;
    };
    // The last two names show that the match is exact: neither a longer name that contains the
    // beta name nor one in lower case selects the beta table.
    for (const Case &c : {Case{"/Applications/Kavrin Beta.app/Contents/MacOS/Kavrin Beta", "product_versions_beta"},
                          Case{"/Applications/Kavrin.app/Contents/MacOS/Kavrin", "product_versions"},
                          Case{"Kavrin Beta 2", "product_versions"},
                          Case{"kavrin beta", "product_versions"}}) {
        EXPECT_EQ(ZeltaUpdater::versionTable(QString::fromUtf8(c.executable)), QString::fromLatin1(c.table))
            << c.executable;
    }
}

} // namespace
} // namespace kavrin
