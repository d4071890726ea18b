#include "features/batch/batch_sessions.h"
#include "features/batch/batch_sessions_import.h"
#include "features/batch/print_queue.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/daw/batch_boucer.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_reads.h"
#include "features/kit/multi_import.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "ptsl_sim.h"
#include "recording_error_presenter.h"
#include "run_task.h"
#include "screenshot.h"
#include "short_waits_clock.h"
#include "ui/controls/hover_icon_button.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "widget_harness.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QString pathOf(const QString &name) { return u"/Sessions/"_s + name + u"/"_s + name + u".ptx"_s; }

// The first `selected` prints are the selected ones: exportData(3, 2, ...) makes prints 0, 1 and 2
// and selects 0 and 1. Without a location or a mix source the data has none, which the rows show
// as N/A.
std::shared_ptr<ExportDataModel> exportData(int prints, int selected, std::optional<LocationModel> location,
                                            std::optional<QString> mixSource) {
    auto data = ExportDataModel::create();
    for (int i = 0; i < prints; ++i) {
        data->addPrint(PrintModel::create({.index = i, .name = u"Print %1"_s.arg(i), .selected = i < selected}));
    }
    data->location = std::move(location);
    if (mixSource) {
        data->routeOutput = RouteOutput{.name = *mixSource, .type = u"out"_s};
    }
    return data;
}

// A queue panel as a screen holds it: on a page of the module's navigator, the stores in a
// container of their own, time on a manual fake clock.
class QueuePanelTest : public ::testing::Test {
protected:
    // The panel's page goes on the export or the import module's navigator.
    explicit QueuePanelTest(bool exportModule)
        : navigator(exportModule ? &context.exportNavigatorKey : &context.importNavigatorKey) {
        // Set here, before any test calls open(), because batchNeeds() reads the context there and
        // refuses one without a clock.
        context.clock = &clock;
        context.errorPresenter = errors;
        navigator.resize(820, 460);
    }

    // Pushes a new page on every call, so a test may open a second panel over the first or over a
    // screen that a recall brought. The page owns the panel through its layout, and the returned
    // pointer is good for as long as that page lives.
    template <typename Panel>
    Panel *open() {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *panel = new Panel(batchNeeds(context), page);
        // Without the fade a fold takes effect at once, so tests can ask for the rows right after
        // clicking the chevron. The fade tests turn it on again.
        panel->setAnimationsEnabled(false);
        column->addWidget(panel);
        column->addStretch(1);
        navigator.push(page);
        test::showForInput(navigator);
        return panel;
    }

    // The panel's rows as a user reads them; hidden rows (on their way out) left out.
    std::vector<QWidget *> rows(QWidget *panel) const {
        // The rows come in the order findChildren() gives them, and the tests read that as the
        // order of the queue.
        std::vector<QWidget *> found;
        for (QWidget *row : panel->findChildren<QWidget *>(u"queueRow"_s)) {
            if (row->isVisible()) {
                found.push_back(row);
            }
        }
        return found;
    }
    // The elided label is tried first and asked for its full text, as what it shows may be cut.
    // Without a label of that name the result is empty, so a misspelt name looks like an empty
    // text.
    static QString text(QWidget *in, const QString &name) {
        if (auto *elided = in->findChild<ElidedLabel *>(name)) {
            return elided->fullText();
        }
        auto *label = in->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    // The three chips of a row all call their inner label "chipText", so the chip is found first
    // and the label inside it. The chip must exist; nothing here checks for null.
    static QString chip(QWidget *row, const QString &name) {
        return row->findChild<QWidget *>(name)->findChild<ElidedLabel *>(u"chipText"_s)->fullText();
    }
    // A failed assertion leaves this helper alone, and the calling test goes on after it.
    static void click(QWidget *panel, const QString &name) {
        auto *button = panel->findChild<QWidget *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Searches the one row. The rows' buttons share their names, so a search from the panel would
    // find the first row's button whichever row was meant.
    static void clickIn(QWidget *row, const QString &name) { click(row, name); }
    // Lets queued rebuilds, resumed waiters and deletions (routes, snack bars) happen.
    static void settle() {
        // processEvents() leaves deferred deletions waiting when it is called outside a running
        // event loop, so they are sent by hand. Several rounds are needed because one step may
        // queue the next: a resumed coroutine pushes a page, and the page then asks for a rebuild.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The recalling flag stands for 500 ms after the recall and then goes down.
    void expectRecallingClearedAfterHalfASecond() {
        settle();
        EXPECT_TRUE(sessionInfo->isBatchRecalling);
        // The two advances pin the limit: at 499 ms the flag still stands, at 500 ms it is down.
        // This holds if the clock has not been moved since the recall ended.
        clock.advance(499ms);
        settle();
        EXPECT_TRUE(sessionInfo->isBatchRecalling);
        clock.advance(1ms);
        settle();
        EXPECT_FALSE(sessionInfo->isBatchRecalling);
    }
    // The bar over the panel's window.
    QString snackBar() const {
        // No bar gives an empty string, so the tests use isEmpty() to say that none is shown.
        QLabel *bar = shownSnackBar(&navigator);
        return bar ? bar->text() : QString();
    }

    test::InstalledTheme theme;
    // Declared before the navigator and so destroyed after it, as panels on its pages may still
    // have a wait on this clock when the fixture ends.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    std::shared_ptr<test::RecordingErrorPresenter> errors = std::make_shared<test::RecordingErrorPresenter>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer providers{preferences};
    AppContext context{providers};
    // Read from the container the context was built on, so these are the very stores the panel
    // works with, and a change from either side is seen by the other.
    std::shared_ptr<SessionInfoNotifier> sessionInfo = providers.read(sessionInfoProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);
    std::shared_ptr<RouteOutputNotifier> routeOutputs = providers.read(routeOutputProvider);
    // Last, since it is handed a key that lives in the context; being last it is also destroyed
    // first, with its pages and panels.
    Navigator navigator;
};

// --- The export queue ---------------------------------------------------------------------------

class ExportQueueTest : public QueuePanelTest {
protected:
    ExportQueueTest() : QueuePanelTest(true) {
        context.screens.exportMain = [this](AppContext &, std::shared_ptr<ExportDataModel> data, bool,
                                            std::optional<std::vector<RouteOutput>> routes) -> QWidget * {
            recalled.push_back({std::move(data), routes.value_or(std::vector<RouteOutput>{})});
            auto *page = new QWidget;
            page->setObjectName(u"ExportMain"_s);
            return page;
        };
        context.screens.exportedPrints = [this](AppContext &, bool queueMode) -> QWidget * {
            printingPages.push_back(queueMode);
            auto *page = new QWidget;
            page->setObjectName(u"ExportedPrints"_s);
            return page;
        };
    }

    // Puts an entry straight into the store, without the "Print queue" button. The entry is given
    // the data pointer itself and not a copy, so a test can later check that a recall did not hand
    // that same object on.
    void queue(const QString &name, std::shared_ptr<ExportDataModel> data, std::vector<RouteOutput> routes = {}) {
        ZeltaSessionExport entry({.daw = Daw::protools, .data = data, .sessionName = name, .sessionPath = pathOf(name)});
        entry.routeOutputs = std::move(routes);
        queueStore->addSession(std::move(entry));
    }

    // The session open in the DAW, as the stores hold it, with two formats in the print dialog.
    void openSessionInStores(const QString &name) {
        sessionInfo->setSessionName(name);
        sessionInfo->setSessionPath(pathOf(name));
        live = providers.read(exportProvider);
        live->addPrint(PrintModel::create({.name = u"Full mix"_s, .selected = true}));
        formats = providers.read(exportAudioFormatsProvider);
        formats->addAudioF(MultipleAudioFormatModel::create({.audioFormat = AudioFormat::wav, .bitDepth = 24}));
        formats->addAudioF(MultipleAudioFormatModel::create({.bitDepth = 16, .sampleRate = 48000}));
        routeOutputs->setRouteOutputsExport({RouteOutput{.name = u"Active. Out 1-2"_s, .type = u"out"_s}});
    }

    struct Recall {
        std::shared_ptr<ExportDataModel> data;
        std::vector<RouteOutput> routes;
    };
    // Grows by one whenever the export screen is built. recallEnded() waits on it, so a test with
    // several recalls has to clear it between them.
    std::vector<Recall> recalled;
    std::vector<bool> printingPages;
    std::shared_ptr<ExportSessionStateNotifier> queueStore = providers.read(exportSessionStateProvider);
    // Null until openSessionInStores() has run, and so is `formats` below.
    std::shared_ptr<ExportDataModel> live;
    std::shared_ptr<AudioFormatList> formats;
};

TEST_F(ExportQueueTest, TheTitleCountsTheQueueAndEachRowShowsItsChips) {
    auto *panel = open<BatchSessions>();
    EXPECT_FALSE(panel->isVisible());

    // Three prints with two selected, so that a chip counting all of them would read differently
    // from one counting the selection.
    queue(u"Drums"_s, exportData(3, 2, LocationModel{.isSessionFolder = false, .customDirectory = u"/Users/me/Prints/Final Mix"_s},
                                 u"Active. Out 1-2"_s));
    settle();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"1 Queued Session"_s);
    EXPECT_FALSE(panel->expanded());
    EXPECT_TRUE(rows(panel).empty());

    auto *chevron = panel->findChild<QueueChevron *>(u"queueChevron"_s);
    // The turn stands for the fold: 0 when collapsed, 1 when expanded.
    EXPECT_EQ(chevron->turn(), 0);
    click(panel, u"queueChevron"_s);
    EXPECT_EQ(chevron->turn(), 1);
    // A default location, given but empty, reads "Session Folder", whereas the next entry has no
    // location at all and reads N/A.
    queue(u"A session name far too long to stand in one line beside its three chips and its buttons, however wide"_s, exportData(1, 0, LocationModel{}, {}));
    queue(u"Bass"_s, exportData(0, 0, std::nullopt, {}));
    settle();
    // The panel stays expanded through the queue's changes.
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"3 Queued Sessions"_s);
    const auto shown = rows(panel);
    ASSERT_EQ(shown.size(), 3u);
    // Worked out for the first row: two of three prints are selected, so "2 prints"; the custom
    // directory /Users/me/Prints/Final Mix is cut to its last part; and the route "Active. Out
    // 1-2" loses its "Active. " prefix.
    const struct {
        QString badge, name, prints, location, route;
    } expected[] = {
        {u"1"_s, u"Drums"_s, u"2 prints"_s, u"Final Mix"_s, u"Out 1-2"_s},
        {u"2"_s, u"A session name far too long to stand in one line beside its three chips and its buttons, however wide"_s, u"0 prints"_s,
         u"Session Folder"_s, u"N/A"_s},
        {u"3"_s, u"Bass"_s, u"0 prints"_s, u"N/A"_s, u"N/A"_s},
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(shown[i], u"badge"_s), expected[i].badge);
        EXPECT_EQ(text(shown[i], u"sessionName"_s), expected[i].name);
        EXPECT_EQ(chip(shown[i], u"printsChip"_s), expected[i].prints);
        EXPECT_EQ(chip(shown[i], u"locationChip"_s), expected[i].location);
        EXPECT_EQ(chip(shown[i], u"routeChip"_s), expected[i].route);
        for (const char *name : {"printsChip", "locationChip", "routeChip"}) {
            EXPECT_LE(shown[i]->findChild<QWidget *>(QString::fromLatin1(name))->width(), BatchSessions::kChipWidth);
        }
    }
    // The long name is cut, not the row widened.
    EXPECT_TRUE(shown[1]->findChild<ElidedLabel *>(u"sessionName"_s)->text().endsWith(u"…"_s));
    test::saveScreenshot(navigator, u"kavrin-export-queue.png"_s);

    // The delete button turns red under the pointer.
    auto *remove = shown[0]->findChild<HoverIconButton *>(u"delete"_s);
    EXPECT_EQ(remove->iconColor(), appTheme(remove).tertiaryLabel);
    // The colour follows hover events, which need the event loop to turn before the new colour can
    // be read.
    QTest::mouseMove(remove);
    settle();
    EXPECT_EQ(remove->iconColor(), appTheme(remove).errorRed);

    // Collapsed, the rows go and the chevron turns back.
    click(panel, u"queueChevron"_s);
    EXPECT_FALSE(panel->expanded());
    EXPECT_TRUE(rows(panel).empty());
    EXPECT_EQ(chevron->turn(), 0);
    click(panel, u"queueChevron"_s);

    // This button was found before the panel was folded and unfolded, so the click relies on the
    // row widgets outliving a fold.
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_EQ(queueStore->sessions.size(), 2u);
    // The first entry is gone, so what was row 1 now stands at the top.
    EXPECT_EQ(text(rows(panel)[0], u"sessionName"_s), expected[1].name);
    click(panel, u"deleteAll"_s);
    settle();
    EXPECT_TRUE(queueStore->sessions.empty());
    EXPECT_FALSE(panel->isVisible());
}

// A row keeps its chips whole and inside it: on one line where there is room, on further lines
// where there is not.
TEST_F(ExportQueueTest, TheChipsWrapWhenTheRowRunsOutOfRoom) {
    auto *panel = open<BatchSessions>();
    queue(u"Drums"_s, exportData(3, 2, LocationModel{.isSessionFolder = false, .customDirectory = u"/P/Final Mix"_s},
                                 u"Active. Out 1-2"_s));
    settle();
    click(panel, u"queueChevron"_s);
    // The wide size comes again at the end, to show that wrapped chips return to one line when the
    // room is back.
    const struct {
        int width;
        bool oneLine;
    } cases[] = {{820, true}, {440, false}, {820, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        navigator.resize(c.width, 460);
        settle();
        QWidget *row = rows(panel).at(0);
        // Gathers the distinct top edges of the chips; a single value means that all three stand
        // on one line.
        QSet<int> tops;
        // Starts as a null rectangle, which intersects nothing, so the first chip passes the
        // overlap check.
        QRect previous;
        for (const char *name : {"printsChip", "locationChip", "routeChip"}) {
            auto *chipWidget = row->findChild<QWidget *>(QString::fromLatin1(name));
            // Chips may sit in nested layouts, so their position is mapped to the row before it is
            // compared with the row's own rectangle.
            const QRect inRow(chipWidget->mapTo(row, QPoint(0, 0)), chipWidget->size());
            EXPECT_TRUE(row->rect().contains(inRow)) << name;
            EXPECT_FALSE(inRow.intersects(previous)) << name;
            // Whole: the text is not cut.
            auto *chipText = chipWidget->findChild<ElidedLabel *>(u"chipText"_s);
            EXPECT_EQ(chipText->text(), chipText->fullText()) << name;
            tops.insert(inRow.top());
            previous = inRow;
        }
        EXPECT_EQ(tops.size() == 1, c.oneLine);
        // The name keeps a place of its own.
        EXPECT_GT(row->findChild<ElidedLabel *>(u"sessionName"_s)->width(), 0);
    }
    navigator.resize(500, 460);
    settle();
}

// The body fades in and out over 240 ms of the panel's clock, growing and shrinking with it.
TEST_F(ExportQueueTest, TheBodyCrossFadesInAndOutOnTheClock) {
    auto *panel = open<BatchSessions>();
    panel->setAnimationsEnabled(true);
    queue(u"Drums"_s, exportData(1, 1, std::nullopt, {}));
    queue(u"Bass"_s, exportData(1, 1, std::nullopt, {}));
    settle();
    auto *body = panel->findChild<QWidget *>(u"queueBody"_s);
    // Stays 0 until the body has been fully open once. The steps while it grows therefore check
    // just that it has some height, and the steps while it shrinks compare it with the full
    // height.
    int fullHeight = 0;
    // A click step advances by 0 ms and so must find the fade still at its start. At 120 of 240 ms
    // the fade is half way, and the wide band from 0.3 to 0.7 leaves room for an easing curve.
    // Folding is looked at after 60 ms, and the remaining 180 ms bring it to 0.
    const struct {
        bool click;
        std::chrono::milliseconds advance;
        double low, high;
    } steps[] = {
        {true, 0ms, 0.0, 0.0},      {false, 120ms, 0.3, 0.7}, {false, 120ms, 1.0, 1.0},
        {true, 0ms, 1.0, 1.0},      {false, 60ms, 0.6, 0.99}, {false, 180ms, 0.0, 0.0},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].click) {
            click(panel, u"queueChevron"_s);
        }
        clock.advance(steps[i].advance);
        settle();
        const double shown = panel->bodyShown();
        EXPECT_GE(shown, steps[i].low);
        EXPECT_LE(shown, steps[i].high);
        // The body is hidden exactly when nothing of it is shown, so a folded panel takes no
        // clicks on its rows.
        EXPECT_EQ(body->isVisible(), shown > 0);
        if (shown >= 1) {
            fullHeight = body->height();
            EXPECT_EQ(rows(panel).size(), 2u);
        } else if (shown > 0) {
            // Looked for in the middle of a fade, where the effect's opacity must equal the shown
            // part.
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(body->graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_DOUBLE_EQ(effect->opacity(), shown);
            EXPECT_GT(body->height(), 0);
            if (fullHeight > 0) {
                EXPECT_LT(body->height(), fullHeight) << body->maximumHeight() << " " << panel->height();
            }
        }
    }
    EXPECT_FALSE(panel->expanded());
    EXPECT_TRUE(rows(panel).empty());
}

// "Print queue" queues the open session under the DAW the app works with, not the running-DAW
// code: with both DAWs running, a Pro Tools session was queued as Logic Pro.
TEST_F(ExportQueueTest, PrintQueueQueuesTheOpenSessionOnceAndKeepsTheAppBusyWhileThePrintingPageIsUp) {
    // The panel hides while the queue is empty, and its button can be clicked only when visible,
    // so an entry has to be there beforehand.
    queue(u"Earlier"_s, exportData(1, 1, std::nullopt, {}));
    openSessionInStores(u"Song"_s);
    // Both DAWs run, but the app works with Pro Tools: the entry must be queued as Pro Tools, and
    // the Logic project path must not be asked for.
    utility->setCurrentDaw(RunningDaw::both);
    utility->setDawSession(Daw::protools);
    bool askedLogicPath = false;
    context.sessions.getLogicProjectPath = [&]() -> QCoro::Task<> {
        askedLogicPath = true;
        co_return;
    };
    auto *panel = open<BatchSessions>();

    // The second round prints the same session again. It must replace the first round's entry
    // rather than add one, so the queue ends with two entries, "Earlier" and "Song", and the data
    // kept is "take 1".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        live->baseFileName = u"take %1"_s.arg(round);
        click(panel, u"Print queue"_s);
        settle();
        ASSERT_EQ(printingPages.size(), std::size_t(round + 1));
        EXPECT_TRUE(printingPages.back());
        EXPECT_EQ(navigator.top().widget->objectName(), u"ExportedPrints"_s);
        EXPECT_TRUE(utility->busy);
        // Busy ends with the page: the panel's task waits for the page to be popped and then
        // lowers the flag, which settle() lets happen.
        navigator.pop();
        settle();
        EXPECT_FALSE(utility->busy);
    }
    EXPECT_FALSE(askedLogicPath);
    ASSERT_EQ(queueStore->sessions.size(), 2u);
    // Index 0 is "Earlier". The reference stays good because the queue is not changed again in
    // this test.
    const ZeltaSessionExport &entry = queueStore->sessions[1];
    EXPECT_EQ(entry.sessionName, u"Song"_s);
    EXPECT_EQ(entry.sessionPath, pathOf(u"Song"_s));
    EXPECT_EQ(entry.daw, Daw::protools);
    // The later copy, deep: the live data, its formats and outputs go on alone.
    EXPECT_EQ(entry.data->baseFileName, u"take 1"_s);
    EXPECT_NE(entry.data, live);
    ASSERT_EQ(entry.data->multipleAudioFormats.size(), 2u);
    // The live data took the print dialog's formats themselves.
    EXPECT_EQ(live->multipleAudioFormats, formats->formats());
    for (std::size_t i = 0; i < 2; ++i) {
        // Separate objects with equal JSON: the entry holds copies, so an edit in the print dialog
        // cannot reach what is queued.
        EXPECT_NE(entry.data->multipleAudioFormats[i], formats->formats()[i]);
        EXPECT_EQ(entry.data->multipleAudioFormats[i]->toJson(), formats->formats()[i]->toJson());
    }
    ASSERT_EQ(entry.routeOutputs.size(), 1u);
    EXPECT_EQ(entry.routeOutputs[0].name, u"Active. Out 1-2"_s);
    // Changes the live data after queueing, to show that the entry shares nothing with it here.
    live->baseFileName = u"later"_s;
    EXPECT_EQ(entry.data->baseFileName, u"take 1"_s);
}

TEST_F(ExportQueueTest, WithLogicProThePrintQueueTakesTheProjectPathFirst) {
    queue(u"Earlier"_s, exportData(1, 1, std::nullopt, {}));
    openSessionInStores(u"Song"_s);
    utility->setDawSession(Daw::logicpro);
    context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
        sessionInfo->setSessionPath(u"/Projects/Song.logicx"_s);
        co_return;
    };
    auto *panel = open<BatchSessions>();
    click(panel, u"Print queue"_s);
    settle();
    ASSERT_EQ(queueStore->sessions.size(), 2u);
    EXPECT_EQ(queueStore->sessions[1].daw, Daw::logicpro);
    EXPECT_EQ(queueStore->sessions[1].sessionPath, u"/Projects/Song.logicx"_s);
    navigator.pop();
    settle();
    EXPECT_FALSE(utility->busy);
}

TEST_F(ExportQueueTest, BusyIsClearedWhenThePrintingPageCannotCome) {
    queue(u"Earlier"_s, exportData(1, 1, std::nullopt, {}));
    openSessionInStores(u"Song"_s);
    // Taken away before open(), as the panel gets its needs from the context there.
    context.screens.exportedPrints = nullptr;
    auto *panel = open<BatchSessions>();
    click(panel, u"Print queue"_s);
    settle();
    EXPECT_FALSE(utility->busy);
    // The session was queued before the page failed to come, and it stays queued.
    EXPECT_EQ(queueStore->sessions.size(), 2u);
    // The failure goes to the error presenter, with a text that names the screen it could not
    // build.
    ASSERT_EQ(errors->shown.size(), 1u);
    EXPECT_TRUE(errors->shown[0].contains(u"exported prints"_s)) << errors->shown[0].toStdString();
}

// A copy that lost its formats on the way through JSON gets copies of the source's, never the
// objects the print dialog goes on editing.
TEST(PrintQueueCopies, FormatsLostInTheCopyComeBackAsCopies) {
    auto source = exportData(1, 1, std::nullopt, {});
    source->multipleAudioFormats = {MultipleAudioFormatModel::create({.bitDepth = 16}),
                                    MultipleAudioFormatModel::create({.sampleRate = 96000})};
    auto copy = copyExportData(*source);
    // Stands for the loss on the way through JSON; restoreFormatCopies() then finds the list empty
    // and fills it from the source.
    copy->multipleAudioFormats.clear();
    restoreFormatCopies(*copy, *source);
    ASSERT_EQ(copy->multipleAudioFormats.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->multipleAudioFormats[i], source->multipleAudioFormats[i]);
        EXPECT_EQ(copy->multipleAudioFormats[i]->toJson(), source->multipleAudioFormats[i]->toJson());
    }
    // A copy that has formats keeps its own.
    auto own = MultipleAudioFormatModel::create({.bitDepth = 32});
    // One format here against two in the source, so an overwritten list would differ in length as
    // well as in its objects.
    copy->multipleAudioFormats = {own};
    restoreFormatCopies(*copy, *source);
    EXPECT_EQ(copy->multipleAudioFormats, ExportDataModel::Formats{own});
}

// Recalls against ptsl-sim as an older Pro Tools: the open session is saved and closed, the
// queued one opened, and the Export module starts afresh with a copy of the queued data.
class ExportRecallTest : public ExportQueueTest {
protected:
    void startProTools(const nlohmann::ordered_json &script = nlohmann::ordered_json::array()) {
        auto document = test::simSessions(pathOf(u"Song"_s).toStdString(), nlohmann::ordered_json::array(),
                                          {{pathOf(u"Drums"_s).toStdString(), nlohmann::ordered_json::array()}});
        document["script"] = script;
        // Started before the services are put together, since they are given its address.
        sim = std::make_unique<test::PtslSim>(document);
        ASSERT_TRUE(QDir(applications.path()).mkpath(u"Pro Tools.app/Contents"_s));
        // Just creates the file, so that an application is found in the temporary folder; its
        // version comes from the `defaults` answer below.
        QFile plist(applications.path() + u"/Pro Tools.app/Contents/Info.plist"_s);
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        processes.on(u"defaults"_s).result = ProcessResult{0, u"2024.10.2\n"_s, {}};
        processes.on(u"pgrep"_s).result = ProcessResult{0, u"4242\n"_s, {}};
        // Several scripts go through the same program, so each answer is picked by a marker
        // comment in the script's text. Changing a marker in the engine means changing it here
        // too.
        processes.onContaining(u"osascript"_s, u"-- kavrin: opened windows Pro Tools"_s).result =
            ProcessResult{0, {}, u"Edit: Drums\n"_s};
        processes.onContaining(u"osascript"_s, u"-- kavrin: pro tools edit window"_s).result =
            ProcessResult{0, {}, u"true\n"_s};
        processes.onContaining(u"osascript"_s, u"-- kavrin: dismiss blocking window"_s);
        // Put in place before the recall runs, so that the engine code reads these services and
        // not the ones of a real machine.
        providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                        .clock = dawClock,
                                                        .processes = processes,
                                                        .ptslAddress = sim->address(),
                                                        .applications = applications.path()}));
        // The session work of a recall, straight from the engines as the app wires it.
        context.sessions.openSession = [this](QString path, Daw daw) -> QCoro::Task<> {
            co_await BatchBoucer::openSession(providers, std::move(path), daw);
        };
        context.sessions.shownSession = [this](Daw daw) -> QCoro::Task<QString> {
            co_return co_await shownSession(providers, daw);
        };
    }

    // Leaves out the registration of the connection, so the counts and orders that tests compare
    // cover the session work alone.
    std::vector<std::string> commands() const {
        std::vector<std::string> names;
        for (const auto &request : sim->requests()) {
            if (request["command"] != "RegisterConnection") {
                names.push_back(request["command"]);
            }
        }
        return names;
    }

    // "Drums" queued alone and recalled from its row, until the recall is over.
    void recallQueuedDrums() {
        // Queued into an empty store, so row 0 is sure to be "Drums".
        queue(u"Drums"_s, exportData(1, 1, std::nullopt, {}));
        auto *panel = open<BatchSessions>();
        click(panel, u"queueChevron"_s);
        clickIn(rows(panel).at(0), u"recall"_s);
        ASSERT_TRUE(recallEnded());
    }

    // Until the recall is over (a screen came, or the snack bar): PTSL answers over a real socket.
    bool recallEnded() {
        // Waits in real time with the event loop turning, for up to 30 seconds, and returns false
        // if neither outcome came. A leftover entry in `recalled` or a bar still standing would
        // end the wait at once.
        return QTest::qWaitFor([this] { return !recalled.empty() || !snackBar().isEmpty(); }, 30000);
    }

    // The opening's own waits pass at once; PTSL's time limits never fall due.
    test::ShortWaitsClock dawClock{3s};
    test::FakeProcessRunner processes;
    QTemporaryDir applications;
    std::unique_ptr<test::PtslSim> sim;
};

TEST_F(ExportRecallTest, ARecallOpensTheQueuedSessionAndStartsTheExportScreenWithACopyOfItsData) {
    startProTools();
    // The routes come from the first source that has any. The entry's own outputs win over the mix
    // source, so "Bus 3-4" beats "Out 1-2"; without them the mix source becomes the single route;
    // with neither the screen gets none.
    const struct {
        const char *name;
        std::vector<RouteOutput> queuedRoutes;
        std::optional<QString> mixSource;
        QStringList routes;
    } cases[] = {
        {"its own outputs", {RouteOutput{.name = u"Bus 3-4"_s, .type = u"bus"_s}}, u"Out 1-2"_s, {u"Bus 3-4"_s}},
        {"the mix source", {}, u"Out 1-2"_s, {u"Out 1-2"_s}},
        {"nothing", {}, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // recallEnded() would otherwise see the previous round's screen and return before this
        // recall had done anything.
        recalled.clear();
        queueStore->clearSessions();
        // Pro Tools shows another session again: the recall must open the queued one.
        QFile inbox(sim->inbox());
        ASSERT_TRUE(inbox.open(QIODevice::Append));
        // The simulator takes its orders from this file as one JSON object to a line, so the line
        // break is part of the order, and the file is closed to get it written out.
        inbox.write(nlohmann::json{{"open", pathOf(u"Song"_s).toStdString()}}.dump().append("\n").c_str());
        inbox.close();
        const auto data = exportData(2, 1, std::nullopt, c.mixSource);
        // One format is needed in the data, because the copy check below compares the first
        // element of both lists.
        data->multipleAudioFormats = {MultipleAudioFormatModel::create({.bitDepth = 16})};
        queue(u"Drums"_s, data, c.queuedRoutes);
        // Left in the store to prove that a recall clears it. The queued routes travel to the
        // screen as an argument, so the store must end up empty and not hold "Bus 3-4".
        routeOutputs->routeOutputsExport = {RouteOutput{.name = u"Stale"_s}};
        auto *panel = open<BatchSessions>();
        click(panel, u"queueChevron"_s);
        clickIn(rows(panel).at(0), u"recall"_s);
        ASSERT_TRUE(recallEnded());
        EXPECT_TRUE(snackBar().isEmpty()) << snackBar().toStdString();

        ASSERT_EQ(recalled.size(), 1u);
        const Recall &recall = recalled[0];
        // A different object with the same JSON, so edits on the export screen leave the queued
        // entry as it was.
        EXPECT_NE(recall.data, queueStore->sessions[0].data);
        EXPECT_EQ(recall.data->toJson(), queueStore->sessions[0].data->toJson());
        EXPECT_NE(recall.data->multipleAudioFormats[0], queueStore->sessions[0].data->multipleAudioFormats[0]);
        QStringList routes;
        for (const RouteOutput &output : recall.routes) {
            routes << output.name;
        }
        EXPECT_EQ(routes, c.routes);
        EXPECT_TRUE(routeOutputs->routeOutputsExport.empty());
        EXPECT_EQ(navigator.top().widget->objectName(), u"ExportMain"_s);
        expectRecallingClearedAfterHalfASecond();
    }
    const auto sent = commands();
    // One closing and one opening for each of the three rounds.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CloseSession"), 3);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "OpenSession"), 3);
    EXPECT_EQ(sim->state()["sessions"][pathOf(u"Drums"_s).toStdString()]["open"], true);
}

// Pro Tools already shows the queued session: the recall opens it again all the same, saving and
// closing it first as any opening does.
TEST_F(ExportRecallTest, RecallingTheSessionProToolsShowsOpensItAgain) {
    startProTools();
    QFile inbox(sim->inbox());
    ASSERT_TRUE(inbox.open(QIODevice::Append));
    // Makes "Drums" the shown session before the recall, in place of the "Song" the simulator
    // starts with.
    inbox.write(nlohmann::json{{"open", pathOf(u"Drums"_s).toStdString()}}.dump().append("\n").c_str());
    inbox.close();
    // The helper's assertions return from the helper alone; this wrapper ends the test as well
    // when one of them fails.
    ASSERT_NO_FATAL_FAILURE(recallQueuedDrums());
    EXPECT_TRUE(snackBar().isEmpty()) << snackBar().toStdString();
    EXPECT_EQ(recalled.size(), 1u);
    const auto sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CloseSession"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "OpenSession"), 1);
    EXPECT_EQ(sim->state()["sessions"][pathOf(u"Drums"_s).toStdString()]["open"], true);
    expectRecallingClearedAfterHalfASecond();
}

TEST_F(ExportRecallTest, ARefusedCloseSessionIsReportedAndTheRecallingFlagStillGoesDown) {
    // Prepares an error as the answer to CloseSession, so the recall fails after it has read the
    // shown session and before it opens another.
    startProTools(nlohmann::ordered_json::parse(R"([{"command": "CloseSession", "error_json": {"errors": [
        {"command_error_type": "PT_UnknownError", "command_error_message": "Session is busy", "is_warning": false}]}}])"));
    ASSERT_NO_FATAL_FAILURE(recallQueuedDrums());
    EXPECT_TRUE(recalled.empty());
    EXPECT_TRUE(snackBar().startsWith(u"Failed to recall session: "_s)) << snackBar().toStdString();
    // Something must follow the prefix, so the user is told a reason.
    EXPECT_GT(snackBar().size(), QString(u"Failed to recall session: "_s).size());
    // The shown session is read first; nothing is sent after the refused close.
    const auto sent = commands();
    // Takes the commands from the first CloseSession to the end. One element means that nothing
    // followed it, and without any CloseSession the range would be empty and the check would fail.
    EXPECT_EQ(std::vector<std::string>(std::find(sent.begin(), sent.end(), "CloseSession"), sent.end()),
              std::vector<std::string>{"CloseSession"});
    // A failed recall is told in the snack bar; the error presenter must not report it a second
    // time.
    EXPECT_TRUE(errors->shown.empty());
    expectRecallingClearedAfterHalfASecond();
}

// Pro Tools answers the opening but goes on showing the session it had: the recall says so and the
// Export module is not started on the wrong session.
TEST_F(ExportRecallTest, ARecallThatLeavesAnotherSessionShownIsReported) {
    // With "perform" false the simulator answers the command without carrying it out. "Song"
    // therefore stays the shown session, and the recall's comparison with "Drums" fails although
    // no command reported an error.
    startProTools(nlohmann::ordered_json::parse(R"([{"command": "OpenSession", "perform": false}])"));
    ASSERT_NO_FATAL_FAILURE(recallQueuedDrums());
    EXPECT_TRUE(recalled.empty());
    EXPECT_EQ(snackBar(), u"Failed to recall session: Pro Tools did not open \"Drums\""_s);
    expectRecallingClearedAfterHalfASecond();
}

// --- The import queue ---------------------------------------------------------------------------

std::shared_ptr<Instrument> trackNamed(const QString &name) {
    // For example, "Kick" gets the file /stems/Kick.wav and the old name "Kick.wav". The type is
    // "Drums" whatever the name.
    return Instrument::create({.color = 0xFF3A7BD5,
                               .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                               .name = name,
                               .oldName = name + u".wav"_s,
                               .type = u"Drums"_s});
}

class ImportQueueTest : public QueuePanelTest {
protected:
    ImportQueueTest() : QueuePanelTest(false) {
        // Records whether the home screen was asked to open its import dialog, and returns a named
        // blank page.
        context.screens.home = [this](AppContext &, bool needImportDialog) -> QWidget * {
            homes.push_back(needImportDialog);
            auto *page = new QWidget;
            page->setObjectName(u"Home"_s);
            return page;
        };
    }

    // The switches are off unless given. The name goes into both the import data and the entry
    // around it, and the path likewise, so the two agree.
    void queue(const QString &name, const QStringList &tracks, bool stripSilence = false, bool routing = false,
               bool moveTracks = false, std::vector<RouteOutput> routes = {}) {
        MultiTrackImportData data;
        data.name = name;
        data.path = pathOf(name);
        data.stripSilence = stripSilence;
        data.routing = routing;
        data.moveTracks = moveTracks;
        for (const QString &track : tracks) {
            data.tracks.push_back(trackNamed(track));
        }
        ZeltaSessionImport entry(
            {.daw = Daw::protools, .data = std::move(data), .sessionName = name, .sessionPath = pathOf(name)});
        entry.routeOutputs = std::move(routes);
        queueStore->addSession(std::move(entry));
    }

    // Recalls the first row and expects it to fail with `snack`, the list and files as they were.
    void expectRecallFails(const QString &snack);

    QStringList trackNames() const {
        QStringList names;
        for (const auto &track : instruments->tracks) {
            names << track->name;
        }
        return names;
    }

    std::vector<bool> homes;
    std::shared_ptr<ImportSessionStateNotifier> queueStore = providers.read(importSessionStateProvider);
    std::shared_ptr<InstrumentNotifier> instruments = providers.read(instrumentNotifierProvider);
    std::shared_ptr<FileNotifier> files = providers.read(fileProvider);
};

TEST_F(ImportQueueTest, RowsShowNameAndTrackCountAndDeletesSayWhatWentInTheSnackBar) {
    queue(u"Drums"_s, {u"Kick"_s, u"Snare"_s, u"Hat"_s});
    queue(u"Strings"_s, {u"Violins"_s});
    auto *panel = open<BatchSessionsImport>();
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"2 Queued Sessions"_s);
    ASSERT_NE(panel->findChild<ZeltaTextButton *>(u"Import all"_s), nullptr);
    click(panel, u"queueChevron"_s);
    auto shown = rows(panel);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(text(shown[0], u"sessionName"_s), u"Drums"_s);
    EXPECT_EQ(text(shown[0], u"trackCount"_s), u"3 tracks"_s);
    // The row's count keeps the plural for one track, unlike the title, which says "Session" for
    // one.
    EXPECT_EQ(text(shown[1], u"trackCount"_s), u"1 tracks"_s);
    // Import rows have no chips, although both panels are built on the same base.
    EXPECT_EQ(shown[0]->findChild<QWidget *>(u"printsChip"_s), nullptr);
    test::saveScreenshot(navigator, u"kavrin-import-queue.png"_s);

    clickIn(shown[0], u"delete"_s);
    settle();
    // The bar names the deleted session, which is already out of the queue by the time the bar is
    // read.
    EXPECT_EQ(snackBar(), u"Deleted session: Drums"_s);
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"1 Queued Session"_s);
    EXPECT_EQ(text(rows(panel).at(0), u"sessionName"_s), u"Strings"_s);
    EXPECT_TRUE(panel->expanded());

    click(panel, u"deleteAll"_s);
    settle();
    // Replaces the bar of the single delete, which was still standing because the clock has not
    // moved.
    EXPECT_EQ(snackBar(), u"All import sessions cleared"_s);
    EXPECT_TRUE(queueStore->sessions.empty());
    EXPECT_FALSE(panel->isVisible());
    // Each bar stands 2 s.
    clock.advance(1999ms);
    settle();
    EXPECT_EQ(snackBar(), u"All import sessions cleared"_s);
    clock.advance(1ms);
    settle();
    EXPECT_TRUE(snackBar().isEmpty());
}

TEST_F(ImportQueueTest, ImportAllOpensTheBatchImportPageUntilItCloses) {
    queue(u"Drums"_s, {u"Kick"_s});
    sessionInfo->setSessionName(u"Drums"_s);
    SessionServices &sessions = context.sessions;
    // These services return at once, so nothing in the import can hold up the page while the test
    // looks at it.
    sessions.openSession = [](QString, Daw) -> QCoro::Task<> { co_return; };
    sessions.shownSession = [](Daw) -> QCoro::Task<QString> { co_return pathOf(u"Drums"_s); };
    sessions.sessionDialogImport = [](QWidget *, ImportJob, ImportReportSink) -> QCoro::Task<ImportStepOutcomes> {
        co_return {};
    };
    sessions.sessionDialogImportLogic = [](ImportJob, ImportReportSink) -> QCoro::Task<ImportStepOutcomes> {
        co_return {};
    };
    sessions.focusZelta = []() -> QCoro::Task<> { co_return; };
    auto *panel = open<BatchSessionsImport>();
    // Called directly and not by a click, so that the test holds the task and can see it finish.
    auto importing = panel->importAll();
    settle();
    ASSERT_NE(qobject_cast<MultiImport *>(navigator.top().widget), nullptr);
    EXPECT_EQ(queueStore->sessions.size(), 1u);
    // Unlike "Print queue", importing does not raise the busy flag while its page is up.
    EXPECT_FALSE(utility->busy);
    navigator.pop();
    // Ends because the page was popped; a task that went on waiting for the page would show here.
    test::runTask(std::move(importing));
}

// A recall reopens the session and fills the track list with copies of the queued tracks; the
// switches go to the preferences, for the fresh home screen to load, and off in the stores.
TEST_F(ImportQueueTest, ARecallWritesTheSwitchesAndFillsTheListWithCopies) {
    // Strip silence is queued off and routing on, while the stores below start with both on and
    // the preference for strip silence on. The strip silence preference must therefore be
    // overwritten, and the routing store must be switched off even though routing was queued on.
    queue(u"Drums"_s, {u"Kick"_s, u"Snare"_s}, /*stripSilence=*/false, /*routing=*/true, /*moveTracks=*/false,
          {RouteOutput{.name = u"Drum Bus"_s, .type = u"bus"_s}});
    preferences->setValue(u"isStripSilenceActive"_s, true);
    instruments->setStripSilenceActive(true);
    routeOutputs->setRoutingActive(true);
    files->addFiles({ExtendedFile::fromPath(u"/stems/Mine.wav"_s)});
    std::vector<std::pair<QString, Daw>> opened;
    QString shown = pathOf(u"Other"_s);
    context.sessions.openSession = [&](QString path, Daw daw) -> QCoro::Task<> {
        opened.emplace_back(path, daw);
        shown = path;
        co_return;
    };
    context.sessions.shownSession = [&](Daw) -> QCoro::Task<QString> { co_return QString(shown); };
    auto *panel = open<BatchSessionsImport>();
    click(panel, u"queueChevron"_s);
    clickIn(rows(panel).at(0), u"recall"_s);
    settle();

    EXPECT_EQ(opened, (std::vector<std::pair<QString, Daw>>{{pathOf(u"Drums"_s), Daw::protools}}));
    // The recall has read the shown session; the stand-in DAW still shows the one it opened.
    EXPECT_EQ(test::runTask(context.sessions.shownSession(Daw::protools)), pathOf(u"Drums"_s));
    // One home screen, built without its import dialog: the track list is already filled.
    EXPECT_EQ(homes, std::vector<bool>{false});
    EXPECT_EQ(trackNames(), (QStringList{u"Kick"_s, u"Snare"_s}));
    const ZeltaSessionImport &entry = queueStore->sessions.at(0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(instruments->tracks[i], entry.data.tracks[i]);
        // The copies get keys of their own as well, so a track in the list and its queued original
        // can be told apart by key.
        EXPECT_NE(instruments->tracks[i]->key, entry.data.tracks[i]->key);
    }
    instruments->tracks[0]->name = u"Renamed"_s;
    EXPECT_EQ(entry.data.tracks[0]->name, u"Kick"_s);
    EXPECT_EQ(preferences->getBool(u"isStripSilenceActive"_s), false);
    EXPECT_EQ(preferences->getBool(u"isRoutingActive"_s), true);
    EXPECT_EQ(preferences->getBool(u"moveTracks"_s), false);
    EXPECT_FALSE(instruments->isStripSilenceActive);
    // Routing was queued on, yet the store is off: the queued value went to the preferences alone.
    EXPECT_FALSE(routeOutputs->isRoutingActive);
    EXPECT_FALSE(routeOutputs->moveTracksToFolder);
    ASSERT_EQ(routeOutputs->routeOutputs.size(), 1u);
    EXPECT_EQ(routeOutputs->routeOutputs[0].name, u"Drum Bus"_s);
    // The file added before the recall is gone, so it cannot mix with the recalled session's
    // tracks.
    EXPECT_TRUE(files->files.empty());
    EXPECT_EQ(sessionInfo->sessionName, u"Drums"_s);
    EXPECT_EQ(sessionInfo->sessionPath, pathOf(u"Drums"_s));
    EXPECT_TRUE(sessionInfo->isBatchRecalling);
    clock.advance(500ms);
    settle();
    EXPECT_FALSE(sessionInfo->isBatchRecalling);
}

// Pro Tools already shows the queued session: the recall opens it again all the same.
TEST_F(ImportQueueTest, RecallingTheSessionProToolsShowsOpensItAgain) {
    queue(u"Drums"_s, {u"Kick"_s});
    std::vector<QString> opened;
    context.sessions.openSession = [&opened](QString path, Daw) -> QCoro::Task<> {
        opened.push_back(path);
        co_return;
    };
    // Reports "Drums" from the start, before anything was opened, so a recall that skipped the
    // opening for a shown session would leave `opened` empty.
    context.sessions.shownSession = [](Daw) -> QCoro::Task<QString> { co_return pathOf(u"Drums"_s); };
    auto *panel = open<BatchSessionsImport>();
    click(panel, u"queueChevron"_s);
    clickIn(rows(panel).at(0), u"recall"_s);
    settle();
    EXPECT_EQ(opened, std::vector<QString>{pathOf(u"Drums"_s)});
    EXPECT_EQ(homes, std::vector<bool>{false});
    EXPECT_EQ(trackNames(), QStringList{u"Kick"_s});
}

// A second recall 400 ms after the first keeps its recalling flag while its session opens: the
// first one's reset is called off, and the flag goes down 500 ms after the second one ends.
TEST_F(ImportQueueTest, ASecondRecallKeepsItsFlagWhileItsSessionOpens) {
    queue(u"Drums"_s, {u"Kick"_s});
    int openings = 0;
    OneShot<void> secondOpened;
    // The first opening ends at once, and the second waits until the test sets the value. That
    // holds the second recall in the middle of its opening while the clock moves.
    context.sessions.openSession = [&openings, &secondOpened](QString, Daw) -> QCoro::Task<> {
        if (++openings == 2) {
            co_await secondOpened.wait();
        }
    };
    context.sessions.shownSession = [](Daw) -> QCoro::Task<QString> { co_return pathOf(u"Drums"_s); };
    // Opens a new panel each time, since the first recall has put a home screen over the earlier
    // one.
    const auto recall = [this] {
        auto *panel = open<BatchSessionsImport>();
        click(panel, u"queueChevron"_s);
        clickIn(rows(panel).at(0), u"recall"_s);
        settle();
    };
    recall();
    ASSERT_EQ(homes.size(), 1u);
    clock.advance(400ms);
    settle();
    ASSERT_TRUE(sessionInfo->isBatchRecalling);
    recall();
    ASSERT_EQ(openings, 2);
    // Counted from the end of the first recall, its reset was due at 500 ms. The second recall
    // starts at 400 ms, and this brings the clock to 600 ms, past the first reset, with the
    // session still opening.
    clock.advance(200ms);
    settle();
    EXPECT_TRUE(sessionInfo->isBatchRecalling) << "the first recall's timer lowered the second one's flag";
    // The second recall ends at 600 ms, so its own reset is due at 1100 ms.
    secondOpened.setValue();
    settle();
    EXPECT_EQ(homes.size(), 2u);
    expectRecallingClearedAfterHalfASecond();
}

// A session queued while a converted track's stereo source could come in again holds that source
// twice: as the converted track's source and as a track of its own. The recall takes the file in
// once, by the rule every way into the list keeps, so it is not imported twice.
TEST_F(ImportQueueTest, ARecallTakesInTheSourceOfAConvertedTrackOnce) {
    queue(u"Guitars"_s, {u"Ac gtr"_s, u"Ac gtr 2"_s, u"Pad"_s});
    // Edits the queued tracks in place, through a reference into the store's entry.
    auto &tracks = queueStore->sessions.at(0).data.tracks;
    // Track 0 plays the converted one: its file is the mono copy, and its original path is the
    // stereo file in /stems. Track 1 has that same stereo file as its own, so by path it is track
    // 0's source. The recall drops track 1 and keeps the converted track and "Pad", in their
    // order.
    tracks[0]->originalFilePath = u"/stems/Ac gtr.wav"_s;
    tracks[0]->file = ExtendedFile{u"Ac gtr.wav"_s, u"/mono/Ac gtr.wav"_s};
    tracks[0]->hasF2m = true;
    tracks[1]->file = ExtendedFile{u"Ac gtr.wav"_s, u"/stems/Ac gtr.wav"_s};
    context.sessions.openSession = [](QString, Daw) -> QCoro::Task<> { co_return; };
    context.sessions.shownSession = [](Daw) -> QCoro::Task<QString> { co_return pathOf(u"Guitars"_s); };
    auto *panel = open<BatchSessionsImport>();
    click(panel, u"queueChevron"_s);
    clickIn(rows(panel).at(0), u"recall"_s);
    settle();

    EXPECT_EQ(trackNames(), (QStringList{u"Ac gtr"_s, u"Pad"_s}));
}

// An opening that fails, or after which Pro Tools shows another session, recalls nothing.
TEST_F(ImportQueueTest, AFailedOpeningLeavesTheListAsItWasAndSaysWhy) {
    const struct {
        const char *name;
        bool refused;
        QString snack;
    } cases[] = {
        {"refused", true, u"Failed to recall session: Pro Tools refused to close the session"_s},
        {"another session shown", false, u"Failed to recall session: Pro Tools did not open \"Drums\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        queueStore->clearSessions();
        queue(u"Drums"_s, {u"Kick"_s});
        // Filled anew for each case with one track and one file, which is the state
        // expectRecallFails() looks for afterwards.
        instruments->setInstruments({trackNamed(u"Mine"_s)});
        files->clearFiles();
        files->addFiles({ExtendedFile::fromPath(u"/stems/Mine.wav"_s)});
        const bool refused = c.refused;
        context.sessions.openSession = [refused](QString, Daw) -> QCoro::Task<> {
            // The text of the Failure is what the snack bar shows after its prefix.
            if (refused) {
                throw Failure(u"Pro Tools refused to close the session"_s);
            }
            co_return;
        };
        // Both cases show another session. In the refused case the message must still be the
        // refusal, as the opening failed before this was of interest.
        context.sessions.shownSession = [](Daw) -> QCoro::Task<QString> { co_return pathOf(u"Other"_s); };
        expectRecallFails(c.snack);
    }
}

// Expects the list to hold the single track "Mine" and one file, as the caller sets up. Nothing
// may have changed when the bar comes: no home screen, no cleared files, no report to the error
// presenter.
void ImportQueueTest::expectRecallFails(const QString &snack) {
    auto *panel = open<BatchSessionsImport>();
    click(panel, u"queueChevron"_s);
    clickIn(rows(panel).at(0), u"recall"_s);
    settle();
    EXPECT_EQ(snackBar(), snack);
    EXPECT_EQ(trackNames(), QStringList{u"Mine"_s});
    EXPECT_EQ(files->files.size(), 1u);
    EXPECT_TRUE(homes.empty());
    EXPECT_TRUE(errors->shown.empty());
    // Three seconds go past both the bar's time and the 500 ms of the recalling flag, so both must
    // be gone.
    clock.advance(3000ms);
    settle();
    EXPECT_TRUE(snackBar().isEmpty());
    EXPECT_FALSE(sessionInfo->isBatchRecalling);
}

// --- Either queue: the panel's own part, whichever driver fills it -------------------------------

struct EitherQueue {
    // The name becomes the ending of the test's name. The action is the object name of the panel's
    // main button, which differs between the two queues.
    const char *name;
    bool exportModule;
    QString action;
};

class EitherQueueTest : public QueuePanelTest, public ::testing::WithParamInterface<EitherQueue> {
protected:
    // GetParam() is a static function, so it can be read here although the parameter base is built
    // after QueuePanelTest.
    EitherQueueTest() : QueuePanelTest(GetParam().exportModule) {}

    // Returns the common base, as these tests use just what both panels share.
    QueuePanel *openPanel() {
        if (GetParam().exportModule) {
            return open<BatchSessions>();
        }
        return open<BatchSessionsImport>();
    }
    void queue(const QString &name) {
        if (GetParam().exportModule) {
            providers.read(exportSessionStateProvider)
                ->addSession(ZeltaSessionExport({.data = exportData(1, 1, std::nullopt, {}),
                                                 .sessionName = name,
                                                 .sessionPath = pathOf(name)}));
            return;
        }
        MultiTrackImportData data;
        data.tracks.push_back(trackNamed(u"Kick"_s));
        providers.read(importSessionStateProvider)
            ->addSession(ZeltaSessionImport({.data = std::move(data), .sessionName = name, .sessionPath = pathOf(name)}));
    }
    // Reads the names from the store and not from the panel, so a test can compare what is queued
    // with what is shown.
    QStringList queued() {
        QStringList names;
        if (GetParam().exportModule) {
            for (const auto &session : providers.read(exportSessionStateProvider)->sessions) {
                names << session.sessionName;
            }
        } else {
            for (const auto &session : providers.read(importSessionStateProvider)->sessions) {
                names << session.sessionName;
            }
        }
        return names;
    }
    // The rows as "<badge> <name>".
    QStringList shownRows(QWidget *panel) const {
        QStringList shown;
        for (QWidget *row : rows(panel)) {
            shown << text(row, u"badge"_s) + u" "_s + text(row, u"sessionName"_s);
        }
        return shown;
    }
};

TEST_P(EitherQueueTest, ThePanelFollowsTheQueueAndFoldsItsRows) {
    QueuePanel *panel = openPanel();
    EXPECT_FALSE(panel->isVisible()) << "hidden while the queue is empty";

    queue(u"Drums"_s);
    queue(u"Bass"_s);
    settle();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"2 Queued Sessions"_s);
    auto *action = panel->findChild<ZeltaTextButton *>(GetParam().action);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(rows(panel).empty()) << "collapsed at first";

    click(panel, u"queueChevron"_s);
    EXPECT_EQ(shownRows(panel), (QStringList{u"1 Drums"_s, u"2 Bass"_s}));
    queue(u"Keys"_s);
    settle();
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(shownRows(panel), (QStringList{u"1 Drums"_s, u"2 Bass"_s, u"3 Keys"_s}));

    // The middle row goes; the rows after it move up a number.
    clickIn(rows(panel).at(1), u"delete"_s);
    settle();
    EXPECT_EQ(queued(), (QStringList{u"Drums"_s, u"Keys"_s}));
    // The badge is the place in the queue: "Keys" was 3 and becomes 2 once "Bass" is gone.
    EXPECT_EQ(shownRows(panel), (QStringList{u"1 Drums"_s, u"2 Keys"_s}));
    EXPECT_EQ(text(panel, u"queueTitle"_s), u"2 Queued Sessions"_s);

    click(panel, u"queueChevron"_s);
    EXPECT_FALSE(panel->expanded());
    EXPECT_TRUE(rows(panel).empty());
    EXPECT_EQ(panel->findChild<QueueChevron *>(u"queueChevron"_s)->turn(), 0);

    // Clicked while the panel is folded: clearing the queue does not need the rows to be shown.
    click(panel, u"deleteAll"_s);
    settle();
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(panel->isVisible());
}

// The body fades in and out on the panel's clock; a panel gone mid-fade ends its fade.
TEST_P(EitherQueueTest, TheBodyFadesOnTheClockAndEndsWithThePanel) {
    QueuePanel *panel = openPanel();
    panel->setAnimationsEnabled(true);
    queue(u"Drums"_s);
    settle();
    auto *body = panel->findChild<QWidget *>(u"queueBody"_s);
    click(panel, u"queueChevron"_s);
    clock.advance(120ms);
    settle();
    // Strict limits at half of the 240 ms: the fade must have begun and must not be over, whatever
    // its curve.
    EXPECT_GT(panel->bodyShown(), 0);
    EXPECT_LT(panel->bodyShown(), 1);
    EXPECT_TRUE(body->isVisible());
    clock.advance(120ms);
    settle();
    EXPECT_EQ(panel->bodyShown(), 1);
    EXPECT_EQ(shownRows(panel), QStringList{u"1 Drums"_s});

    click(panel, u"queueChevron"_s);
    clock.advance(240ms);
    settle();
    EXPECT_EQ(panel->bodyShown(), 0);
    EXPECT_FALSE(body->isVisible());

    click(panel, u"queueChevron"_s);
    // Stops a quarter of the way into the fade, so the panel is deleted with a step still to come.
    clock.advance(60ms);
    settle();
    // Shows that the fade has a wait on the clock, without which the check after the deletion
    // would pass for nothing.
    ASSERT_TRUE(clock.nextDueIn().has_value());
    delete panel;
    settle();
    EXPECT_FALSE(clock.nextDueIn().has_value()) << "the fade still waits on the clock";
    // Goes past the time at which the fade would have ended; a callback left behind would run on
    // the deleted panel here.
    clock.advance(240ms);
    settle();
}

// Runs the suite once for each queue, with the parameter's name in the test's name so that a
// failure tells which panel it was.
INSTANTIATE_TEST_SUITE_P(QueuePanels, EitherQueueTest,
                         ::testing::Values(EitherQueue{"export", true, u"Print queue"_s},
                                           EitherQueue{"import", false, u"Import all"_s}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
