// A queued import run on the stand-ins, walked through the faults a run must not hide: each case
// checks what Pro Tools (ptsl-sim) received and what every card of the import page shows.

#include "features/batch/batch_sessions_import.h"
#include "features/import/internal/cant_control_logic_dialog.h"
#include "features/import/internal/import_failed_dialog.h"
#include "queue_road.h"
#include "state/session_queue_notifier.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using e2e::QueueRoad;
using Outcome = ZeltaSessionImport::Outcome;

// One stem of a queued session: its file (under the run's folder), class and name in the list.
struct QueuedStem {
    QString file;
    QString type;
    QString name;
};

// What a card of the import page shows.
struct Card {
    QString name;
    QString chip;
    QString reason;

    bool operator==(const Card &) const = default;
};

void PrintTo(const Card &card, std::ostream *out) {
    *out << card.name.toStdString() << " [" << card.chip.toStdString() << "] " << card.reason.toStdString();
}

// The queue road over a Pro Tools of our own: `openPath` open, `others` ready to open (each
// empty), and ptsl-sim's `script`.
struct FaultRoad {
    // `firstRules` and `wire` as QueueRoad takes them.
    FaultRoad(const std::string &openPath, const std::vector<std::string> &others, const Json &script = Json::array(),
              const Json &firstRules = Json::array(), const std::function<void(AppContext &)> &wire = {})
        : road(
              [&] {
                  std::vector<std::pair<std::string, Json>> openable;
                  for (const std::string &path : others) {
                      openable.emplace_back(path, Json::array());
                  }
                  Json document = test::simSessions(openPath, Json::array(), openable);
                  document["script"] = script;
                  return document;
              }(),
              firstRules, wire) {
        road.readSession();
    }

    // Queues the session at `path` as "Add to queue" would, with its stems written as short WAVs.
    // `view`: what the list's view left on each track (an opened card, a drawn waveform).
    void queue(const QString &path, const std::vector<QueuedStem> &stems,
               const std::function<void(Instrument &)> &view = {}, Daw daw = Daw::protools) {
        MultiTrackImportData data;
        data.path = path;
        data.name = QFileInfo(path).completeBaseName();
        for (const QueuedStem &stem : stems) {
            const QString file = road.folder.filePath(stem.file);
            QDir().mkpath(QFileInfo(file).absolutePath());
            test::writeWav16(file, 1, test::monoFrames(4800, test::tone));
            auto track = Instrument::create({.color = 0xFFE53935,
                                             .file = ExtendedFile::fromPath(file),
                                             .info = nlohmann::json{{"duration", 0.1}, {"channels", 1}},
                                             .name = stem.name,
                                             .oldName = QFileInfo(file).fileName(),
                                             .type = stem.type});
            track->nameText = stem.name;
            track->processed = true;
            if (view) {
                view(*track);
            }
            data.tracks.push_back(track);
        }
        road.screen.providers->read(importSessionStateProvider)
            ->addSession(ZeltaSessionImport({.daw = daw,
                                             .data = std::move(data),
                                             .sessionName = QFileInfo(path).completeBaseName(),
                                             .sessionPath = path}));
    }

    // Presses "Import all" on the Import screen's queue panel; returns the import page it opens.
    MultiImport *importAll() {
        auto *panel = road.top()->findChild<BatchSessionsImport *>();
        EXPECT_NE(panel, nullptr);
        if (panel == nullptr) {
            return nullptr;
        }
        e2e::press(panel, u"Import all"_s);
        EXPECT_TRUE(test::spinUntil([&] { return road.page() != nullptr; }));
        return road.page();
    }

    // Until the page's run has ended, answering each import report with "OK"; then lets the
    // page's last rebuild happen.
    bool runToEnd(MultiImport *page) {
        const auto state = page->state();
        const bool ended = test::spinUntil(
            [&] {
                for (QWidget *widget : QApplication::allWidgets()) {
                    if (auto *dialog = qobject_cast<ImportFailedDialog *>(widget); dialog && dialog->isVisible()) {
                        if (ZeltaTextButton *ok = e2e::pressable(dialog, u"OK"_s)) {
                            reports << dialog->text();
                            QTest::mouseClick(ok, Qt::LeftButton);
                        }
                    }
                }
                return !state->runLive();
            },
            120s);
        QCoreApplication::processEvents();
        return ended;
    }

    // Every card of the page, in queue order.
    static std::vector<Card> cards(MultiImport *page) {
        std::vector<Card> shown;
        for (QWidget *card : page->findChildren<QWidget *>(u"sessionCard"_s)) {
            if (!card->isVisible()) {
                continue;
            }
            const auto text = [card](const QString &name) {
                const auto *label = card->findChild<QLabel *>(name);
                return label != nullptr && label->isVisible() ? label->text() : QString();
            };
            shown.push_back({text(u"sessionName"_s), text(u"statusChip"_s), text(u"failureReason"_s)});
        }
        return shown;
    }

    // The cards once the page has been rebuilt to show `expected` (it is rebuilt on a later turn).
    static std::vector<Card> cardsSettled(MultiImport *page, const std::vector<Card> &expected) {
        test::spinUntil([&] { return cards(page) == expected; }, 10s);
        return cards(page);
    }

    // The paths Pro Tools was asked to open, in order.
    std::vector<std::string> opened() const {
        std::vector<std::string> paths;
        for (const Json &request : road.requestsOf("OpenSession")) {
            paths.push_back(Json::parse(request["body"].get<std::string>())["session_path"]);
        }
        return paths;
    }

    // The files imported into the session at `path`, in order.
    std::vector<std::string> importedInto(const char *path) const {
        std::vector<std::string> files;
        // Kept whole: a loop over a part of the temporary would read freed memory.
        Json state = road.sim.state();
        for (const Json &track : state["sessions"][path]["tracks"]) {
            if (track.contains("source_file")) {
                files.push_back(QFileInfo(QString::fromStdString(track["source_file"].get<std::string>()))
                                    .fileName()
                                    .toStdString());
            }
        }
        return files;
    }

    QStringList shownTexts(MultiImport *page) const { return QueueRoad::shownTexts(page); }

    QueueRoad road;
    QStringList reports;
};

constexpr const char *mixOne = "/Sessions/One/Mix.ptx";
constexpr const char *mixTwo = "/Sessions/Two/Mix.ptx";
constexpr const char *songA = "/Sessions/Song A/Song A.ptx";
constexpr const char *songB = "/Sessions/Song B/Song B.ptx";

Card completed(const char *name) { return {QString::fromLatin1(name), u"Completed"_s, {}}; }

// Two sessions named "Mix" in two folders, the first one open: each is opened by its path and
// gets its own stems; the name alone never stands for a session.
TEST(QueueFaults, SameNamedSessionsInTwoFoldersEachGetTheirOwnStems) {
    FaultRoad road(mixOne, {mixTwo});
    road.queue(QString::fromLatin1(mixTwo), {{u"two/Kick.wav"_s, u"Drums"_s, u"Kick"_s}});
    road.queue(QString::fromLatin1(mixOne), {{u"one/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_EQ(road.opened(), (std::vector<std::string>{mixTwo, mixOne}));
    EXPECT_EQ(road.importedInto(mixTwo), std::vector<std::string>{"Kick.wav"});
    EXPECT_EQ(road.importedInto(mixOne), std::vector<std::string>{"Bass.wav"});
    EXPECT_EQ(FaultRoad::cardsSettled(page, {completed("Mix"), completed("Mix")}),
              (std::vector<Card>{completed("Mix"), completed("Mix")}));
}

// The queued file has moved away while a session of the same name is open: nothing goes into the
// open one, and the card says why.
TEST(QueueFaults, AMovedFileFailsItsCardAndTheOpenSessionOfItsNameStaysAsItWas) {
    const char *moved = "/Sessions/Old/Song.ptx";
    const char *open = "/Sessions/New/Song.ptx";
    FaultRoad road(open, {});
    road.queue(QString::fromLatin1(moved), {{u"Kick.wav"_s, u"Drums"_s, u"Kick"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_EQ(road.opened(), std::vector<std::string>{moved});
    EXPECT_TRUE(road.road.requestsOf("Import").empty());
    EXPECT_TRUE(road.importedInto(open).empty());
    const Card failed{u"Song"_s, u"Failed"_s, u"Pro Tools refused to open the session: No session at "_s + moved};
    EXPECT_EQ(FaultRoad::cardsSettled(page, {failed}), std::vector<Card>{failed});
    EXPECT_FALSE(road.shownTexts(page).contains(u"Import completed"_s));
}

// Pro Tools refuses to open the first session: it fails with Pro Tools' reason and nothing of it
// goes into the session that stays open; the second one is still imported.
TEST(QueueFaults, ARefusedOpeningFailsWithProToolsReasonAndTheQueueGoesOn) {
    const Json refusal = {{"command", "OpenSession"},
                          {"body_contains", "Song B"},
                          {"error_json",
                           {{"errors", Json::array({{{"command_error_type", "PT_UnknownError"},
                                                     {"command_error_message", "Session is in use by another user"},
                                                     {"is_warning", false}}})}}}};
    FaultRoad road(songA, {songB}, Json::array({refusal}));
    road.queue(QString::fromLatin1(songB), {{u"b/Kick.wav"_s, u"Drums"_s, u"Kick"_s}});
    road.queue(QString::fromLatin1(songA), {{u"a/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_EQ(road.opened(), std::vector<std::string>{songB});
    EXPECT_EQ(road.importedInto(songA), std::vector<std::string>{"Bass.wav"});
    EXPECT_TRUE(road.importedInto(songB).empty());
    const std::vector<Card> expected{
        {u"Song B"_s, u"Failed"_s, u"Pro Tools refused to open the session: Session is in use by another user"_s},
        completed("Song A")};
    EXPECT_EQ(FaultRoad::cardsSettled(page, expected), expected);
    EXPECT_FALSE(road.shownTexts(page).contains(u"Import completed"_s));
}

// The first session's import is refused, the second goes in: while the second runs it is the
// active card and the first already shows "Failed"; at the end each card keeps what happened.
TEST(QueueFaults, AFailingFirstSessionKeepsItsCardWhileTheSecondSucceeds) {
    const Json diskFull = {{"command", "Import"},
                           {"body_contains", "/a/"},
                           {"error_json", {{"errors", Json::array({{{"command_error_type", "PT_UnknownError"},
                                                                    {"command_error_message", "Disk is full"},
                                                                    {"is_warning", false}}})}}}};
    FaultRoad road(songA, {songB}, Json::array({diskFull}));
    road.queue(QString::fromLatin1(songA), {{u"a/Kick.wav"_s, u"Drums"_s, u"Kick"_s}});
    road.queue(QString::fromLatin1(songB), {{u"b/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    const auto state = page->state();
    // The card states at the moment the second session's stems reach the workspace.
    std::vector<SessionCardState> whileSecondRuns;
    const auto store = road.road.screen.providers->read(instrumentNotifierProvider);
    std::optional<ChangeNotifier::ListenerId> watcher;
    watcher = store->addListener([&] {
        if (watcher && state->runningSessionIndex == 1) {
            store->removeListener(*std::exchange(watcher, std::nullopt));
            whileSecondRuns = {state->cardState(0), state->cardState(1)};
        }
    });
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_EQ(whileSecondRuns, (std::vector<SessionCardState>{SessionCardState::failed, SessionCardState::active}));
    const QString reason = u"Pro Tools could not complete the import: Disk is full. Close any open Pro Tools "
                           u"dialog/window, then try again."_s;
    ASSERT_EQ(road.reports.size(), 1);
    EXPECT_TRUE(road.reports[0].endsWith(reason)) << road.reports[0].toStdString();
    EXPECT_TRUE(road.importedInto(songA).empty());
    EXPECT_EQ(road.importedInto(songB), std::vector<std::string>{"Bass.wav"});
    const std::vector<Card> expected{{u"Song A"_s, u"Failed"_s, reason}, completed("Song B")};
    EXPECT_EQ(FaultRoad::cardsSettled(page, expected), expected);
    EXPECT_FALSE(road.shownTexts(page).contains(u"Import completed"_s));
}

// After a finished run, "Back" and then "Import all" again: the page shows both sessions done
// and Pro Tools receives no second import of either.
TEST(QueueFaults, BackThenImportAllAgainNeverImportsAFinishedSessionTwice) {
    FaultRoad road(songA, {songB});
    road.queue(QString::fromLatin1(songA), {{u"a/Kick.wav"_s, u"Drums"_s, u"Kick"_s}});
    road.queue(QString::fromLatin1(songB), {{u"b/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));
    const std::vector<Card> done{completed("Song A"), completed("Song B")};
    ASSERT_EQ(FaultRoad::cardsSettled(page, done), done);
    const std::size_t imports = road.road.requestsOf("Import").size();
    const std::size_t openings = road.opened().size();

    e2e::press(page, u"Back"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<Home *>(road.road.top()) != nullptr; }));
    page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_EQ(road.road.requestsOf("Import").size(), imports);
    EXPECT_EQ(road.opened().size(), openings);
    EXPECT_EQ(road.importedInto(songA), std::vector<std::string>{"Kick.wav"});
    EXPECT_EQ(road.importedInto(songB), std::vector<std::string>{"Bass.wav"});
    EXPECT_EQ(FaultRoad::cardsSettled(page, done), done);
}

// After a finished run and "Back", the same stems queued again: what the list's view showed of
// them (an opened card, a drawn waveform) doesn't make them new work, so the card shows
// "Completed" and Pro Tools gets no second import.
TEST(QueueFaults, TheSameStemsQueuedAgainAfterBackAreNotImportedTwice) {
    const struct {
        const char *name;
        std::function<void(Instrument &)> view;
    } cases[] = {
        {"a card opened and playing",
         [](Instrument &track) {
             track.isopened = true;
             track.isplaying = true;
         }},
        {"a waveform drawn and a row selected",
         [](Instrument &track) {
             track.samples = {0.2, 0.5, 0.1};
             track.selected = true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FaultRoad road(songA, {});
        const std::vector<QueuedStem> stems{{u"a/Kick.wav"_s, u"Drums"_s, u"Kick"_s}};
        road.queue(QString::fromLatin1(songA), stems);
        MultiImport *page = road.importAll();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(road.runToEnd(page));
        ASSERT_EQ(road.importedInto(songA), std::vector<std::string>{"Kick.wav"});
        const std::size_t imports = road.road.requestsOf("Import").size();

        e2e::press(page, u"Back"_s);
        ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<Home *>(road.road.top()) != nullptr; }));
        road.queue(QString::fromLatin1(songA), stems, c.view);
        page = road.importAll();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(road.runToEnd(page));

        EXPECT_EQ(road.road.requestsOf("Import").size(), imports);
        EXPECT_EQ(road.importedInto(songA), std::vector<std::string>{"Kick.wav"});
        EXPECT_EQ(FaultRoad::cardsSettled(page, {completed("Song A")}), std::vector<Card>{completed("Song A")});
    }
}

// A queued Logic Pro project whose import fails (Logic Pro can't be driven): its card says
// "Failed" with Logic's reason, never "Completed", and the Pro Tools session after it still goes in.
TEST(QueueFaults, AFailedLogicImportFailsItsCardWithItsReason) {
    const QString logicProject = u"/Projects/Song L.logicx"_s;
    // Logic Pro itself can't run here: the project opens at once and its window names it.
    const auto logicOpens = [](AppContext &context) {
        context.sessions.openSession = [open = context.sessions.openSession](QString path, Daw daw) -> QCoro::Task<> {
            if (daw != Daw::logicpro) {
                co_await open(std::move(path), daw);
            }
        };
        context.sessions.shownSession = [shown = context.sessions.shownSession](Daw daw) -> QCoro::Task<QString> {
            if (daw == Daw::logicpro) {
                co_return u"Song L"_s;
            }
            co_return co_await shown(daw);
        };
    };
    const Json logicNotRunning = Json::array(
        {{{"tool", "osascript"}, {"contains", "kavrin:probeLogicAutomation"}, {"stdout", "NO_LOGIC\n"}}});
    FaultRoad road(songA, {}, Json::array(), logicNotRunning, logicOpens);
    road.queue(logicProject, {{u"l/Keys.wav"_s, u"Keyboards"_s, u"Keys"_s}}, {}, Daw::logicpro);
    road.queue(QString::fromLatin1(songA), {{u"a/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    // The engine tells the user first; its dialog is closed as the user would.
    const auto state = page->state();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *dialog = qobject_cast<CantControlLogicDialog *>(widget); dialog && dialog->isVisible()) {
                    if (ZeltaTextButton *ok = e2e::pressable(dialog, u"OK"_s)) {
                        QTest::mouseClick(ok, Qt::LeftButton);
                    }
                }
            }
            return !state->runLive();
        },
        120s));
    QCoreApplication::processEvents();

    const QString reason = u"Logic Pro isn't running.\n\nOpen Logic Pro with a project, then try the import again."_s;
    const std::vector<Card> expected{{u"Song L"_s, u"Failed"_s, reason}, completed("Song A")};
    EXPECT_EQ(FaultRoad::cardsSettled(page, expected), expected);
    EXPECT_EQ(road.importedInto(songA), std::vector<std::string>{"Bass.wav"});
    EXPECT_FALSE(road.shownTexts(page).contains(u"Import completed"_s));
}

// "Stop import" while the first session's stems go in: the second is never opened, and no card
// claims a finished import.
TEST(QueueFaults, StopMidRunLeavesNoCardCompletedForWorkNotDone) {
    FaultRoad road(songA, {songB});
    road.queue(QString::fromLatin1(songA),
               {{u"a/Kick.wav"_s, u"Drums"_s, u"Kick"_s}, {u"a/Bass.wav"_s, u"Bass"_s, u"Bass"_s}});
    road.queue(QString::fromLatin1(songB), {{u"b/Keys.wav"_s, u"Keyboards"_s, u"Keys"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    // Stopped at the first change to the list once the first Import went out.
    const auto store = road.road.screen.providers->read(instrumentNotifierProvider);
    std::optional<ChangeNotifier::ListenerId> stopper;
    stopper = store->addListener([&] {
        if (stopper && !road.road.requestsOf("Import").empty()) {
            store->removeListener(*std::exchange(stopper, std::nullopt));
            ZeltaTextButton *stop = e2e::pressable(page, u"Stop import"_s);
            ASSERT_NE(stop, nullptr);
            QTest::mouseClick(stop, Qt::LeftButton);
        }
    });
    ASSERT_TRUE(road.runToEnd(page));

    EXPECT_TRUE(road.opened().empty());
    EXPECT_EQ(road.road.requestsOf("Import").size(), 1u);
    EXPECT_TRUE(road.importedInto(songB).empty());
    const std::vector<Card> expected{{u"Song A"_s, u"Active"_s, {}}, {u"Song B"_s, {}, {}}};
    EXPECT_EQ(FaultRoad::cardsSettled(page, expected), expected);
    const QStringList texts = road.shownTexts(page);
    EXPECT_FALSE(texts.contains(u"Completed"_s));
    EXPECT_FALSE(texts.contains(u"Import completed"_s));
    EXPECT_TRUE(texts.contains(u"Resume import"_s));
}

// Two classes want the same track name: each track in the list ends up under the name of the
// track Pro Tools made from its own file.
TEST(QueueFaults, RepeatedTrackNamesAcrossGroupsFollowTheirOwnFiles) {
    FaultRoad road(songA, {});
    road.queue(QString::fromLatin1(songA),
               {{u"drums/Lead.wav"_s, u"Drums"_s, u"Lead"_s}, {u"bass/Lead.wav"_s, u"Bass"_s, u"Lead"_s}});
    MultiImport *page = road.importAll();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(road.runToEnd(page));

    std::map<QString, QString> sessionNameOf;
    Json state = road.road.sim.state();
    for (const Json &track : state["sessions"][songA]["tracks"]) {
        if (track.contains("source_file")) {
            sessionNameOf[QString::fromStdString(track["source_file"].get<std::string>())] =
                QString::fromStdString(track["name"].get<std::string>());
        }
    }
    ASSERT_EQ(sessionNameOf.size(), 2u);
    const auto workspace = road.road.screen.providers->read(instrumentNotifierProvider);
    ASSERT_EQ(workspace->tracks.size(), 2u);
    QStringList names;
    for (const auto &track : workspace->tracks) {
        const QString file = fileDisplayPath(track->file);
        EXPECT_EQ(track->name, sessionNameOf[file]) << file.toStdString();
        names << track->name;
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(FaultRoad::cardsSettled(page, {completed("Song A")}), std::vector<Card>{completed("Song A")});
}

} // namespace
} // namespace kavrin
