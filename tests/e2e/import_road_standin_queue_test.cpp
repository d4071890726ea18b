// The two-session queue walked on the stand-in run's Pro Tools: fake-osascript with the run's own
// rules and ptsl-sim with its inbox, so the second session is made or opened through the app as a
// user of `scripts/run --standins` would, and the queue imports each set into its own session.

#include "features/import/home.h"
#include "features/kit/multi_import.h"
#include "features/import/internal/import_failed_dialog.h"
#include "features/session/internal/session_chooser_model.h"
#include "log_capture.h"
#include "queue_road.h"
#include "state/session_queue_notifier.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using e2e::QueueRoad;
using e2e::Stem;
using Json = nlohmann::ordered_json;

const std::vector<Stem> firstStems{{u"Kick.wav"_s, std::nullopt}, {u"Bass DI.wav"_s, std::nullopt}};
const std::vector<Stem> secondStems{{u"Snare.wav"_s, std::nullopt}, {u"Pad.wav"_s, false}};

struct SecondSession {
    const char *name;
    // How the user comes to the second session through the app.
    std::function<QCoro::Task<>(QueueRoad &)> reach;
    std::string path;
    QString sessionName;
};

// Imports the queue on the page and waits for the run's end; a failure report fails the test.
void importTheQueue(QueueRoad &road) {
    e2e::press(road.top(), u"Import"_s);
    ASSERT_TRUE(test::spinUntil([&] { return road.page() != nullptr; }));
    const auto state = road.page()->state();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *dialog = qobject_cast<ImportFailedDialog *>(widget); dialog && dialog->isVisible()) {
                    ADD_FAILURE() << dialog->text().toStdString();
                    if (ZeltaTextButton *ok = e2e::pressable(dialog, u"OK"_s)) {
                        QTest::mouseClick(ok, Qt::LeftButton);
                    }
                }
            }
            return !state->runLive();
        },
        120s));
}

TEST(ImportRoad, TwoSessionsOfTheStandInRunAreQueuedAndEachGetsItsOwnStems) {
    const SecondSession cases[] = {
        {"a new session: Close Session, then File > New...",
         [](QueueRoad &road) {
             return SessionChooserModel::create(sessionNeeds(*road.screen.context), SessionChooserKind::proTools)
                 ->run(ChooserAction::createProTools);
         },
         "/Sessions/Untitled/Untitled.ptx", u"Untitled"_s},
        {"an existing session opened from its file",
         [](QueueRoad &road) {
             road.screen.dialogs.answers.push_back(QStringList{QString::fromLatin1(QueueRoad::pathB)});
             return SessionChooserModel::create(sessionNeeds(*road.screen.context), SessionChooserKind::all)
                 ->run(ChooserAction::open);
         },
         QueueRoad::pathB, u"Song B"_s},
    };
    for (const SecondSession &second : cases) {
        SCOPED_TRACE(second.name);
        QueueRoad road(QueueRoad::defaultSessions(Json::array()), Json::array(), {},
                       QueueRoad::UserInProTools::played);
        road.readSession();
        road.dropStems(u"Set A"_s, firstStems);
        const QStringList namesA = road.namesInClassOrder();
        e2e::press(road.top(), u"Add to queue"_s);
        const auto queue = road.screen.providers->read(importSessionStateProvider);
        ASSERT_TRUE(test::spinUntil([&] { return queue->sessions.size() == 1 && qobject_cast<Home *>(road.top()); }));

        test::runTask(second.reach(road), 60s);
        road.readSession();
        const auto session = road.screen.providers->read(sessionInfoProvider);
        ASSERT_EQ(session->sessionPath.toStdString(), second.path);
        EXPECT_EQ(session->sessionName, second.sessionName);
        road.dropStems(u"Set B"_s, secondStems);
        const QStringList namesB = road.namesInClassOrder();

        importTheQueue(road);

        // A kept its own track and took its set; the second session holds the second set alone.
        EXPECT_EQ(road.tracksOf(QueueRoad::pathA), QStringList{u"Click"_s} + namesA);
        EXPECT_EQ(road.tracksOf(second.path.c_str()), namesB);
        ASSERT_EQ(queue->sessions.size(), 2u);
        EXPECT_EQ(queue->sessions[0].sessionPath, QString::fromLatin1(QueueRoad::pathA));
        EXPECT_EQ(queue->sessions[1].sessionPath.toStdString(), second.path);
        for (const ZeltaSessionImport &queued : queue->sessions) {
            EXPECT_EQ(queued.outcome, ZeltaSessionImport::Outcome::done) << queued.sessionPath.toStdString();
        }
    }
}

// A Pro Tools before 2025 has each queued session closed, opened and waited for until its Edit
// window shows. The stand-in run's Pro Tools shows it at once: no session waits out the readiness
// loop (60 passes of a second each).
TEST(ImportRoad, TheStandInRunsOlderProToolsOpensEachQueuedSessionWithoutATimeOut) {
    test::LogCapture log;
    QueueRoad road(QueueRoad::defaultSessions(Json::array()), Json::array(), {}, QueueRoad::UserInProTools::played,
                   "2024.10.2");
    road.readSession();
    road.dropStems(u"Set A"_s, firstStems);
    e2e::press(road.top(), u"Add to queue"_s);
    const auto queue = road.screen.providers->read(importSessionStateProvider);
    ASSERT_TRUE(test::spinUntil([&] { return queue->sessions.size() == 1 && qobject_cast<Home *>(road.top()); }));
    road.screen.dialogs.answers.push_back(QStringList{QString::fromLatin1(QueueRoad::pathB)});
    test::runTask(SessionChooserModel::create(sessionNeeds(*road.screen.context), SessionChooserKind::all)
                      ->run(ChooserAction::open),
                  60s);
    road.readSession();
    ASSERT_EQ(road.screen.providers->read(sessionInfoProvider)->sessionPath, QString::fromLatin1(QueueRoad::pathB));
    road.dropStems(u"Set B"_s, secondStems);

    importTheQueue(road);

    ASSERT_EQ(queue->sessions.size(), 2u);
    for (const ZeltaSessionImport &queued : queue->sessions) {
        EXPECT_EQ(queued.outcome, ZeltaSessionImport::Outcome::done) << queued.sessionPath.toStdString();
    }
    EXPECT_TRUE(log.contains(u"Pro Tools is ready after 0 attempts"_s));
    EXPECT_FALSE(log.contains(u"Timeout reached while waiting for Pro Tools to be ready"_s));
}

} // namespace
} // namespace kavrin
