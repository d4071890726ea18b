#include "base/async/detached.h"
#include "features/batch/print_queue.h"
#include "features/export/exported_prints.h"
#include "features/export/internal/batch_session_card.h"
#include "features/export/internal/print_run.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "printing_road.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::PrintingRoad;
using PlainJson = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A queued print run on the printing page, each fault as a user meets it: the queue as "Add to
// queue" left it, the run started as the queue's print button starts it, Pro Tools 2025 (which
// opens a session over the one open) played by ptsl-sim. Each case reads what the DAW received
// and what every card and the footer show once the run is over.
class QueueRun {
public:
    explicit QueueRun(const std::function<void(OrderedJson &)> &shape = {}, const PlainJson &rules = PlainJson::array())
        : road([&](PrintingRoad &self, OrderedJson &document) {
              if (shape) {
                  shape(document);
              }
              test::installFakeProTools(self.temp.path());
              self.firstRules = rules;
              for (const PlainJson &rule : test::proToolsRunningRules("2025.6.0")) {
                  if (rule.value("tool", "") == "defaults") {
                      self.firstRules.push_back(rule);
                  }
              }
          }) {}

    // A session as "Add to queue" leaves it: its prints of the given tracks, printed into the
    // user's folder under the session's name.
    void queue(const QString &path, const std::vector<std::pair<QString, QStringList>> &prints,
               Method method = Method::offline) {
        auto data = ExportDataModel::create();
        const QString name = QFileInfo(path).completeBaseName();
        data->baseFileName = QFileInfo(path).dir().dirName() + u"_"_s + name;
        data->location = LocationModel{.isSessionFolder = false, .customDirectory = road.outputFolder};
        data->method = method;
        for (const auto &[printName, tracks] : prints) {
            PrintModel::Args args;
            args.name = printName;
            args.selected = true;
            for (const QString &track : tracks) {
                TrackModel::Args each;
                each.name = track;
                each.selected = true;
                args.tracks.emplace_back(each);
            }
            data->addPrint(PrintModel::create(args));
        }
        road.providers.read(exportSessionStateProvider)
            ->addSession(ZeltaSessionExport({.daw = Daw::protools, .data = data, .sessionName = name, .sessionPath = path}));
    }

    // The printing page over the Export screen, as the queue's print button opens it.
    ExportedPrints *startPrinting(const QString &shownSession) {
        ExportMain *screen = road.waitForExportScreen(shownSession);
        if (screen == nullptr) {
            return nullptr;
        }
        QDir().mkpath(road.outputFolder);
        startDetached(showPrintQueue(screen, batchNeeds(road.context)));
        EXPECT_TRUE(test::spinUntil([&] {
            Navigator *navigator = road.context.exportNavigatorKey.currentState();
            page = navigator == nullptr ? nullptr : qobject_cast<ExportedPrints *>(navigator->top().widget);
            return page != nullptr;
        }));
        return page;
    }

    bool runEnds() {
        const bool ended = test::spinUntil([&] { return page != nullptr && !page->state()->runLive(); }, 120s);
        EXPECT_TRUE(ended) << tail().toStdString();
        // The page draws the run's end on its next turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ended;
    }

    QString tail() const {
        const QStringList lines = road.log.messages();
        return lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(u"\n"_s);
    }

    std::vector<BatchSessionCard *> cards() const {
        std::vector<BatchSessionCard *> found;
        for (BatchSessionCard *card : page->findChildren<BatchSessionCard *>()) {
            if (!card->isHidden()) {
                found.push_back(card);
            }
        }
        return found;
    }
    // Each card's status chip, in queue order.
    QStringList chips() const {
        QStringList texts;
        for (BatchSessionCard *card : cards()) {
            const auto *chip = card->findChild<QLabel *>(u"sessionStatusChip"_s);
            texts << (chip != nullptr ? chip->text() : QString());
        }
        return texts;
    }
    // The reason a card gives for its failed session; empty when it gives none.
    QString reason(std::size_t card) const {
        const auto shown = cards();
        const auto *label = card < shown.size() ? shown[card]->findChild<QLabel *>(u"sessionFailure"_s) : nullptr;
        return label != nullptr ? label->text() : QString();
    }
    QString footer() const {
        const auto *status = page->findChild<QLabel *>(u"footerStatus"_s);
        return status != nullptr ? status->text() : QString();
    }
    // Why the print at `print` of the session at `session` failed, as its row shows it once the
    // user opens the card.
    QString printFailure(std::size_t session) const {
        const auto shown = cards();
        if (session >= shown.size()) {
            return {};
        }
        PrintingRoad::click(shown[session]->findChildren<QAbstractButton *>().value(0));
        QLabel *label = nullptr;
        test::spinUntil([&] {
            const auto now = cards();
            label = session < now.size() ? now[session]->findChild<QLabel *>(u"printFailure"_s) : nullptr;
            return label != nullptr;
        });
        return label != nullptr ? label->text() : QString();
    }

    std::vector<OrderedJson> requests(const std::string &command) const {
        std::vector<OrderedJson> found;
        for (const OrderedJson &request : road.sim->requests()) {
            if (request["command"] == command) {
                found.push_back(request);
            }
        }
        return found;
    }
    // The sessions Pro Tools was asked to open, in order.
    QStringList openings() const {
        QStringList paths;
        for (const OrderedJson &request : requests("OpenSession")) {
            paths << QString::fromStdString(PlainJson::parse(request["body"].get<std::string>()).value("session_path", ""));
        }
        return paths;
    }
    // The session open in Pro Tools at each ExportMix, in order.
    QStringList bouncedIn() const {
        QStringList paths;
        for (const OrderedJson &request : requests("ExportMix")) {
            paths << QString::fromStdString(request["open_session"].get<std::string>());
        }
        return paths;
    }
    QStringList filesWritten() const { return QDir(road.outputFolder).entryList(QDir::Files, QDir::Name); }

    PrintingRoad road;
    ExportedPrints *page = nullptr;
};

OrderedJson kickOnly() { return OrderedJson::array({test::simTrack("Kick", "TT_Audio", true)}); }

// `relative` to the folder of the session the document opens, made clean.
QString besideOpenSession(const OrderedJson &document, const QString &relative) {
    return QDir::cleanPath(
        QFileInfo(QString::fromStdString(document["session"]["path"].get<std::string>())).dir().filePath(relative));
}

// One more session Pro Tools can open, named after its file, with a selected "Kick".
void addSession(OrderedJson &document, const QString &path) {
    document["sessions"][path.toStdString()] =
        test::simSessions(path.toStdString(), kickOnly(), {{path.toStdString(), kickOnly()}})["sessions"][path.toStdString()];
}

// Two sessions named "Mix" in different folders: the second is opened too, never taken for the
// first because their names match, and each prints in its own session.
TEST(QueueFaults, SameNamedSessionsInTwoFolders) {
    QString first;
    QString second;
    QueueRun run([&](OrderedJson &document) {
        first = besideOpenSession(document, u"../One/Mix.ptx"_s);
        second = besideOpenSession(document, u"../Two/Mix.ptx"_s);
        addSession(document, first);
        addSession(document, second);
    });
    run.queue(first, {{u"Drums"_s, {u"Kick"_s}}});
    run.queue(second, {{u"Drums"_s, {u"Kick"_s}}});
    ASSERT_NE(run.startPrinting(u"Alpha"_s), nullptr);
    ASSERT_TRUE(run.runEnds());

    EXPECT_EQ(run.openings(), (QStringList{first, second}));
    EXPECT_EQ(run.bouncedIn(), (QStringList{first, second})) << "each print in its own session";
    EXPECT_EQ(run.chips(), (QStringList{u"Completed"_s, u"Completed"_s}));
    EXPECT_EQ(run.footer(), u"Bounce completed"_s);
    EXPECT_EQ(run.filesWritten(), (QStringList{u"One_Mix_Drums.wav"_s, u"Two_Mix_Drums.wav"_s}));
}

// The queued file was moved since: Pro Tools shows a session of the same name from its new folder.
// The run asks for the queued path, Pro Tools can't find it, and the card says so; nothing is
// printed from the session that merely shares the name.
TEST(QueueFaults, AMovedFile) {
    QString moved;
    QString shown;
    QueueRun run([&](OrderedJson &document) {
        moved = besideOpenSession(document, u"../Old/Song.ptx"_s);
        shown = besideOpenSession(document, u"../New/Song.ptx"_s);
        const OrderedJson alpha = document["session"];
        const OrderedJson alphaTracks = document["tracks"];
        document["sessions"][alpha["path"].get<std::string>()] = {{"session", alpha}, {"tracks", alphaTracks}};
        document["session"] = test::simSessions(shown.toStdString(), kickOnly(), {})["session"];
        document["tracks"] = kickOnly();
    });
    run.queue(moved, {{u"Lead"_s, {u"Kick"_s}}});
    run.queue(run.road.alphaPath, {{u"Drums"_s, {u"Kick"_s}}});
    ASSERT_NE(run.startPrinting(u"Song"_s), nullptr);
    ASSERT_TRUE(run.runEnds());

    EXPECT_EQ(run.openings(), (QStringList{moved, run.road.alphaPath}));
    EXPECT_EQ(run.bouncedIn(), QStringList{run.road.alphaPath}) << "nothing printed from " << shown.toStdString();
    EXPECT_EQ(run.chips(), (QStringList{u"Failed"_s, u"Completed"_s}));
    EXPECT_TRUE(run.reason(0).contains(u"No session at "_s + moved)) << run.reason(0).toStdString();
    EXPECT_EQ(run.footer(), u"Bounce ended with failures"_s);
}

// Pro Tools refuses to open the first queued session: it fails with Pro Tools' own reason, no
// print of it is made in whatever session is open, and the next session is printed.
TEST(QueueFaults, ARefusedOpening) {
    const PlainJson refusal = {{"errors", PlainJson::array({{{"command_error_type", "PT_UnknownError"},
                                                    {"command_error_message", "The session is in use by another user"},
                                                    {"is_warning", false}}})}};
    QueueRun run([&](OrderedJson &document) {
        document["script"] = OrderedJson::array({{{"command", "OpenSession"}, {"body_contains", "Beta"}, {"error_json", refusal}}});
    });
    run.queue(run.road.betaPath, {{u"Keys"_s, {u"Keys"_s}}});
    run.queue(run.road.alphaPath, {{u"Drums"_s, {u"Kick"_s}}});
    ASSERT_NE(run.startPrinting(u"Alpha"_s), nullptr);
    ASSERT_TRUE(run.runEnds());

    EXPECT_EQ(run.openings(), QStringList{run.road.betaPath}) << "Alpha is shown already";
    EXPECT_EQ(run.bouncedIn(), QStringList{run.road.alphaPath}) << "no print of Beta in Alpha";
    EXPECT_EQ(run.chips(), (QStringList{u"Failed"_s, u"Completed"_s}));
    EXPECT_TRUE(run.reason(0).contains(u"The session is in use by another user"_s)) << run.reason(0).toStdString();
    EXPECT_EQ(run.footer(), u"Bounce ended with failures"_s);
    EXPECT_EQ(run.filesWritten(), QStringList{u"Alpha_Alpha_Drums.wav"_s});
}

// I/O Setup lists no output or bus: the run reads the export list, finds no mix source, sends
// Pro Tools no ExportMix and fails the print instead of calling it done.
TEST(QueueFaults, AnEmptyExportOutputList) {
    QueueRun run({}, PlainJson::array({{{"tool", "osascript"}, {"contains", "-- kavrin:ioSetupExport"}, {"stderr", ""}}}));
    run.queue(run.road.alphaPath, {{u"Drums"_s, {u"Kick"_s}}});
    ASSERT_NE(run.startPrinting(u"Alpha"_s), nullptr);
    ASSERT_TRUE(run.runEnds());

    EXPECT_TRUE(run.requests("ExportMix").empty());
    EXPECT_EQ(run.chips(), QStringList{u"Failed"_s});
    EXPECT_NE(run.footer(), u"Bounce completed"_s);
    EXPECT_EQ(run.printFailure(0), u"No file was written: Pro Tools showed no output or bus to print from."_s);
    EXPECT_TRUE(run.filesWritten().isEmpty());
    EXPECT_TRUE(run.road.providers.read(routeOutputProvider)->routeOutputs.empty())
        << "the import list is not the printing page's";
}

// Pro Tools answers the ExportMix but writes no file: the print fails, never "Done".
TEST(QueueFaults, APrintThatWritesNothing) {
    QueueRun run([](OrderedJson &document) {
        document["script"] = OrderedJson::array({{{"command", "ExportMix"}, {"perform", false}}});
    });
    run.queue(run.road.alphaPath, {{u"Drums"_s, {u"Kick"_s}}});
    run.queue(run.road.betaPath, {{u"Keys"_s, {u"Keys"_s}}});
    ASSERT_NE(run.startPrinting(u"Alpha"_s), nullptr);
    ASSERT_TRUE(run.runEnds());

    EXPECT_EQ(run.bouncedIn(), (QStringList{run.road.alphaPath, run.road.betaPath}));
    EXPECT_EQ(run.chips(), (QStringList{u"Failed"_s, u"Failed"_s}));
    EXPECT_NE(run.footer(), u"Bounce completed"_s);
    EXPECT_FALSE(run.printFailure(0).isEmpty());
    EXPECT_TRUE(run.filesWritten().isEmpty());
}

// "Stop printing" while a real-time print runs: Escape goes to the bounce window, the session is
// neither completed nor failed, the next one is never opened, and the page offers to resume.
TEST(QueueFaults, StopMidRun) {
    QueueRun run({}, PlainJson::array({{{"tool", "osascript"}, {"contains", "key code 53"}},
                                  {{"tool", "osascript"}, {"contains", "@@@BOUNCING@@@"},
                                   {"stderr", "@@@BOUNCING@@@ Bouncing Time Remaining 1:30\n"}}}));
    run.queue(run.road.alphaPath, {{u"Drums"_s, {u"Kick"_s}}, {u"Low"_s, {u"Bass"_s}}}, Method::online);
    run.queue(run.road.betaPath, {{u"Keys"_s, {u"Keys"_s}}});
    ExportedPrints *page = run.startPrinting(u"Alpha"_s);
    ASSERT_NE(page, nullptr);
    const auto polled = [&] {
        for (const auto &call : run.road.tools.calls()) {
            if (call.tool == u"osascript"_s && call.args.join(u" "_s).contains(u"@@@BOUNCING@@@"_s)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(test::spinUntil(polled, 60s)) << run.tail().toStdString();
    PrintingRoad::clickNamed(page, u"Stop printing"_s);
    ASSERT_TRUE(run.runEnds());

    bool escaped = false;
    for (const auto &call : run.road.tools.calls()) {
        escaped = escaped || call.args.join(u" "_s).contains(u"key code 53"_s);
    }
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(run.openings().isEmpty()) << "Beta is never opened";
    EXPECT_EQ(run.requests("ExportMix").size(), 1U) << "Low is never bounced";
    const QStringList chips = run.chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_NE(chips[0], u"Completed"_s);
    EXPECT_NE(chips[0], u"Failed"_s);
    EXPECT_TRUE(chips[1].isEmpty()) << chips[1].toStdString();
    EXPECT_EQ(run.footer(), u"Bounce stopped"_s);
    EXPECT_NE(page->findChild<QWidget *>(u"Resume printing"_s), nullptr);
}

} // namespace
} // namespace kavrin
