/*
 * Drives the print settings dialog through its real widgets and checks what it writes into shared
 * state: the export model, the format list, the session queue and the busy flag. The fixture
 * replaces what lies outside, such as scripts, folder picks, choosers and the printing page, with
 * fakes that record their calls. A test first puts the shared state in place, then open() shows
 * the export screen once and starts the dialog's call without waiting for it. Presses and settle()
 * move it on, and closed() tells whether that call has completed. Most tests loop over a table of
 * cases on one fixture, so state left by one case must be reset before the next.
 */
#include "features/export/internal/print_settings_dialog.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_reads.h"
#include "engines/services/supabase_client.h"
#include "fake_file_dialogs.h"
#include "fake_process_runner.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/print_settings_card.h"
#include "log_capture.h"
#include "popup_calls.h"
#include "platform/secret_store.h"
#include "prints_rig.h"
#include "run_task.h"
#include "screenshot.h"
#include "services_sim.h"
#include "ui/controls/zelta_text_button.h"
#include "state/session_queue_notifier.h"

#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The print settings over an Export screen: the screen's own navigator inside the root one, the
// DAW's scripts answered by a fake runner (the Logic project read finds "/Projects/Song.logicx",
// after `logicGate` opens when a test sets one), folder picks scripted, the choosers and the
// printing page recorded.
class PrintSettingsTest : public test::PrintsRig {
protected:
    // The fakes used here are declared further down the class, but member initialisers run before
    // the constructor body, so they already exist.
    PrintSettingsTest() {
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock, .processes = processes, .applications = applications.path()}));
        // Every script answers the Logic project's address; the I/O reads find nothing in it.
        processes.on(u"osascript"_s).result = ProcessResult{0, {}, u"file:///Projects/Song.logicx/\n"_s};
        // Exit code 1 is how pgrep reports that no process matched.
        processes.on(u"pgrep"_s).result = ProcessResult{1, {}, {}};
        context.fileDialogs = &folders;
        // Records which chooser was asked for and the widget it was given, so a test can tell the
        // export screen's page from the dialog that is closing.
        context.screens.sessionDialogProToolsBatch = [this](QWidget *over, AppContext &) {
            choosers << u"print queue"_s;
            chooserOver = over;
        };
        context.screens.sessionDialogLogicPro = [this](QWidget *over, AppContext &) {
            choosers << u"logic"_s;
            chooserOver = over;
        };
        // The object name carries `queueMode`, which lets a test see from the top page alone which
        // mode was asked for. The throw stands in for a page that cannot be built.
        context.screens.exportedPrints = [this](AppContext &, bool queueMode) -> QWidget * {
            if (pageFails) {
                throw StateError(u"The printing page could not be built"_s);
            }
            auto *page = new QWidget;
            page->setObjectName(queueMode ? u"printingPage"_s : u"singlePrintingPage"_s);
            return page;
        };
        context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
            // Counted before the wait, so a read held at the gate already shows in `logicReads`.
            ++logicReads;
            if (logicGate) {
                co_await logicGate->wait();
            }
            // Past the gate the real read runs over the scripted answer and updates the session
            // path and the model's location, which the Logic Pro print test relies on.
            co_await getLogicProjectPath(providers);
        };
        context.sessions.sendBrevoEvent = [this](QString token, QString name) -> QCoro::Task<> {
            events << token + u' ' + name;
            co_return;
        };
        // Pro Tools with a 32 bit, 48000 Hz session is the starting point; a test that wants Logic
        // Pro calls logic() itself.
        proTools();
        sessionInfo->setSessionName(u"Song"_s);
        sessionInfo->setSessionPath(u"/Volumes/Macintosh HD/Sessions/Song/Song.ptx"_s);
        sessionInfo->setSessionBitDepth(32);
        sessionInfo->setSessionSampleRate(48000);
    }

    // Two separate fields say which DAW is in use, and the dialog's results depend on both, so
    // they are set together here. A case that needs them to disagree sets them by hand.
    void proTools() {
        utility->daw = RunningDaw::proTools;
        utility->currentDaw = Daw::protools;
    }
    void logic() {
        utility->daw = RunningDaw::logic;
        utility->currentDaw = Daw::logicpro;
    }

    // The export screen's navigator inside the root one, the caller on its first page.
    void showScreen() {
        // Cases in a loop call open() repeatedly and share one screen. Setting `exportNavigator`
        // back to null makes the next call build a new one.
        if (exportNavigator != nullptr) {
            return;
        }
        // Carries the context's export key, and the printing page is expected on this navigator
        // rather than on the root one.
        exportNavigator = new Navigator(&context.exportNavigatorKey);
        caller = new QWidget;
        caller->setObjectName(u"exportScreen"_s);
        exportNavigator->push(caller);
        root.push(exportNavigator);
        test::showForInput(root);
        settle();
    }

    // Opens the dialog as "Set parameters" does; `closed()` holds once the call completes.
    PrintSettingsDialog *open() {
        showScreen();
        // The call stays pending while the dialog is up, so it is started and not awaited;
        // settle() then lets the popup appear. The result is null if no dialog came up.
        calls.start(showPrintPreparationDialog(caller, context));
        settle();
        return dialog();
    }
    bool closed() const { return calls.finished(); }

    // Looked up afresh on each call, so it turns null once the dialog has closed. button() and
    // folderText() go through it without a check and need an open dialog.
    PrintSettingsDialog *dialog() const { return popup<PrintSettingsDialog>(); }
    ZeltaTextButton *button(const QString &name) const { return dialog()->findChild<ZeltaTextButton *>(name); }
    QString folderText() const { return dialog()->findChild<QLabel *>(u"outputFolder"_s)->text(); }

    // Read from the same container the dialog uses, so the tests and the dialog share these
    // objects. The container belongs to the base class and exists before these initialisers run.
    std::shared_ptr<AudioFormatList> formats = providers.read(exportAudioFormatsProvider);
    std::shared_ptr<ExportSessionStateNotifier> queue = providers.read(exportSessionStateProvider);
    test::FakeProcessRunner processes;
    QTemporaryDir applications;
    test::FakeFileDialogs folders;
    // Empty means the project read goes straight through. emplace() puts a new closed gate in
    // place, which has to happen before the press that starts the read.
    std::optional<OneShot<void>> logicGate;
    int logicReads = 0;
    bool pageFails = false;
    QStringList choosers;
    QWidget *chooserOver = nullptr;
    QStringList events;
    Navigator *exportNavigator = nullptr;
    QWidget *caller = nullptr;
    // Declared last and therefore destroyed first, before the gate and the fakes that a pending
    // call may still refer to.
    test::PopupCalls calls;
};

// Only Pro Tools running alone gives the new format the session's depth and rate and a route
// output; the other cases get 24 bit, 44100 Hz and none. With both DAWs running, the format gets
// 24 and 44100 although the current DAW is Pro Tools and the session is at 32 and 48000.
TEST_F(PrintSettingsTest, AnEmptyFormatListGetsOneFormatByTheRunningDaw) {
    struct Case {
        const char *name;
        std::optional<RunningDaw> daw;
        Daw currentDaw;
        int sessionBitDepth;  // 0: the session poll has not read it yet
        int bitDepth;
        int sampleRate;
        bool routeOutput;
    };
    const Case cases[] = {
        {"Pro Tools", RunningDaw::proTools, Daw::protools, 32, 32, 48000, true},
        {"Pro Tools before the first poll", RunningDaw::proTools, Daw::protools, 0, 16, 48000, true},
        {"Logic Pro", RunningDaw::logic, Daw::logicpro, 32, 24, 44100, false},
        {"both DAWs", RunningDaw::both, Daw::protools, 32, 24, 44100, false},
        {"none", RunningDaw::none, Daw::logicpro, 32, 24, 44100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog adds a format only to an empty list, so the one left by the previous case has
        // to go first.
        formats->clearQuietly();
        utility->daw = c.daw;
        utility->currentDaw = c.currentDaw;
        // Written straight to the field because an unread depth is an empty string, which the
        // number 0 would not give.
        sessionInfo->sessionBitDepth = c.sessionBitDepth > 0 ? QString::number(c.sessionBitDepth) : QString();
        // Differs from the session's 32, so a depth copied from the session can be told from one
        // left alone. In the unread case this 16 is also what the new format receives.
        model->bitDepth = 16;
        // Set for every case, so a format without a route output shows that the dialog left it
        // out, not that there was none to take.
        model->routeOutput = RouteOutput{.name = u"Mix Bus"_s, .type = u"bus"_s};
        test::LogCapture log;
        ASSERT_NE(open(), nullptr);
        // Stops the test here if the list is empty, since front() on the next line needs an
        // element.
        ASSERT_EQ(formats->formats().size(), 1u);
        const MultipleAudioFormatModel &format = *formats->formats().front();
        EXPECT_EQ(format.audioFormat, AudioFormat::wav);
        EXPECT_FALSE(format.includeMp3);
        EXPECT_EQ(format.mp3Quality, MP3Quality::high);
        EXPECT_EQ(format.normalize, Normalize::off);
        EXPECT_EQ(format.fileFormat, FileFormat::interleaved);
        EXPECT_EQ(format.bitDepth, c.bitDepth);
        EXPECT_EQ(format.sampleRate, c.sampleRate);
        EXPECT_EQ(format.routeOutput.has_value(), c.routeOutput);
        EXPECT_EQ(log.contains(u"No session bit depth yet"_s), c.sessionBitDepth == 0);
        // The model follows the current DAW, while the new format follows the running one. In the
        // "both DAWs" case the model therefore takes 32 and 48000 although the format has 24 and
        // 44100.
        if (c.currentDaw == Daw::protools) {
            EXPECT_EQ(model->bitDepth, c.sessionBitDepth > 0 ? c.sessionBitDepth : 16);
            EXPECT_EQ(model->sampleRate, 48000);
        } else {
            EXPECT_EQ(model->bitDepth, 16);
        }
        // The next case opens its own dialog, so this one has to be gone and its call completed.
        dialog()->reject();
        settle();
        EXPECT_TRUE(closed());
    }
}

TEST_F(PrintSettingsTest, AFormatListFromAnEarlierOpeningStaysAndEachRebuildCopiesItQuietly) {
    logic();
    // Two formats and a chosen index of 1 stand for an earlier opening; a dialog that added its
    // default or reset the choice would change one of them.
    formats->addAudioFormat();
    formats->addAudioFormat();
    providers.read(selectedAudioFormatIndexProvider)->setValue(1);
    int notified = 0;
    // Added after the set-up, so the count holds only what the dialog's opening and rebuilds
    // announce.
    model->addListener([&] { ++notified; });
    open();
    EXPECT_EQ(formats->formats().size(), 2u);
    EXPECT_EQ(providers.read(selectedAudioFormatIndexProvider)->value(), 1);
    // The lists hold pointers, so equality means that the model refers to the very same format
    // objects. The deep copy is made later, when a session is queued.
    EXPECT_EQ(model->multipleAudioFormats, formats->formats());

    // A format added while the dialog is open reaches the model at the next rebuild, unannounced.
    formats->addAudioFormat();
    settle();
    EXPECT_EQ(model->multipleAudioFormats, formats->formats());
    EXPECT_EQ(notified, 0);
}

// With outputs {a, b} and nothing chosen, Pro Tools takes the first, "Out 1-2"; a choice of "Bus
// 3-4" stays. Without outputs the DAW is asked for them, but the scripted answer holds none, so
// the mix source stays empty. Logic Pro neither chooses nor asks.
TEST_F(PrintSettingsTest, OpeningGivesALocationQuietlyAndProToolsTheFirstExportOutputAsMixSource) {
    struct Case {
        const char *name;
        bool proTools;
        std::vector<RouteOutput> outputs;
        std::optional<QString> mixSource;  // before
        std::optional<QString> expected;
        bool readsOutputs;
    };
    const RouteOutput a{.name = u"Out 1-2"_s, .type = u"out"_s};
    const RouteOutput b{.name = u"Bus 3-4"_s, .type = u"bus"_s};
    const Case cases[] = {
        {"Pro Tools, none chosen", true, {a, b}, std::nullopt, u"Out 1-2"_s, false},
        {"Pro Tools, one chosen", true, {a, b}, u"Bus 3-4"_s, u"Bus 3-4"_s, false},
        {"Pro Tools, no outputs yet", true, {}, std::nullopt, std::nullopt, true},
        {"Logic Pro", false, {a, b}, std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.proTools ? proTools() : logic();
        routes->routeOutputsExport = c.outputs;
        // The previous case may have left a mix source, and the dialog keeps one that is already
        // set.
        model->routeOutput.reset();
        if (c.mixSource) {
            model->routeOutput = RouteOutput{.name = *c.mixSource, .type = u"bus"_s};
        }
        model->location.reset();
        int notified = 0;
        const auto id = model->addListener([&] { ++notified; });
        // Counts the scripts run so far; growth after opening means the outputs were read. This
        // local hides the fixture's `calls`, which open() still uses.
        const std::size_t calls = processes.calls().size();
        open();
        // The listener refers to this case's `notified`, which goes out of scope at the end of the
        // pass, so it has to be removed before then.
        model->removeListener(id);
        ASSERT_TRUE(model->location.has_value());
        EXPECT_TRUE(model->location->isSessionFolder);
        EXPECT_TRUE(model->location->customDirectory.isEmpty());
        // Logic Pro's opening changes nothing the model announces: the location came quietly.
        if (!c.proTools) {
            EXPECT_EQ(notified, 0);
        }
        // Compared as an optional name, so a missing mix source does not pass for one with an
        // empty name.
        EXPECT_EQ(model->routeOutput ? std::optional<QString>(model->routeOutput->name) : std::nullopt, c.expected);
        EXPECT_EQ(processes.calls().size() > calls, c.readsOutputs);
        EXPECT_EQ(folderText(), u"Bounced Files"_s);
        dialog()->reject();
        settle();
    }
    // A location already chosen is kept.
    model->location = LocationModel{.isSessionFolder = false, .customDirectory = u"/Mixes"_s};
    open();
    EXPECT_EQ(model->location->customDirectory, u"/Mixes"_s);
    EXPECT_EQ(folderText(), u"/Mixes"_s);
}

// Locked means that the option is switched on and cannot be changed. A Mute print locks it even
// when unselected; otherwise it takes a selected print holding a track that is both ticked and not
// exportable.
TEST_F(PrintSettingsTest, AMutePrintOrANonExportableSelectionLocksBounceInMaster) {
    // Differs from `unticked` only in `selected`, so the pair isolates the effect of the tick.
    const TrackModel blocked({.name = u"Sub"_s, .selected = true, .isExportable = false});
    const TrackModel unticked({.name = u"Sub"_s, .selected = false, .isExportable = false});
    struct Case {
        const char *name;
        test::PrintRow print;
        bool locked;
        bool mute;
    };
    const Case cases[] = {
        {"a Mute print", {.name = u"Mute"_s, .solo = false}, true, true},
        {"an unselected Mute print", {.name = u"Mute"_s, .selected = false, .solo = false}, true, true},
        {"a selected print with a blocked track", {.name = u"Sub"_s, .tracks = {blocked}, .selected = true}, true, false},
        {"an unselected print with a blocked track", {.name = u"Sub"_s, .tracks = {blocked}}, false, false},
        {"a blocked track left unticked", {.name = u"Sub"_s, .tracks = {unticked}, .selected = true}, false, false},
        {"Solo prints of exportable tracks", {.name = u"Mix"_s, .selected = true}, false, false},
    };
    logic();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->clearPrintsQuietly();
        // A print that locks nothing comes first in every case, so a check that looked only at the
        // first print would miss the locking one.
        add({.name = u"Plain"_s, .selected = true});
        add(c.print);
        // Starts off, so finding it on afterwards shows that opening the dialog switched it on.
        model->includeMaster = false;
        test::LogCapture log;
        open();
        EXPECT_EQ(dialog()->flags().canChangeMaster, !c.locked);
        EXPECT_EQ(dialog()->flags().hasMutePrint, c.mute);
        EXPECT_EQ(model->includeMaster, c.locked);
        // The message accompanies every lock, including one caused by a Mute print alone, where no
        // track is blocked.
        EXPECT_EQ(log.contains(u"Not exportable tracks selected in this print."_s), c.locked);
        dialog()->reject();
        settle();
    }
}

TEST_F(PrintSettingsTest, LaysOutTitleCardsAndButtonsAndClosesOnAnOutsideClickLikeCancel) {
    // Makes the Samply button visible, so that the picture includes it.
    context.linkGlobals.isSamplyActive = true;
    add({.name = u"Mix"_s, .selected = true});
    // Room for the whole dialog in the picture.
    root.resize(1000, 880);
    PrintSettingsDialog *shown = open();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->content()->size(), QSize(PrintSettingsDialog::kWidth, PrintSettingsDialog::kHeight));
    EXPECT_EQ(shown->findChild<QLabel *>(u"title"_s)->text(), u"Print settings"_s);
    EXPECT_EQ(shown->findChild<QLabel *>(u"subtitle"_s)->text(),
              u"Configure how your selected prints are bounced and where the files are saved"_s);
    // The cards in a scrolling column, files first, 14 apart.
    auto *column = shown->findChild<QScrollArea *>(u"cards"_s)->widget();
    const auto *file = column->findChild<PrintFileSettingsSection *>();
    const auto *formatCard = column->findChild<PrintAudioFormatSection *>();
    const auto *location = column->findChild<LocationSettingsCard *>();
    // The positions below are read through these pointers, so a missing card has to end the test
    // here.
    ASSERT_TRUE(file && formatCard && location);
    EXPECT_LT(file->y(), formatCard->y());
    // Measured from the bottom edge of the format card to the top of the location card, so the
    // cards' own heights do not matter.
    EXPECT_EQ(location->y() - (formatCard->y() + formatCard->height()), PrintSettingsDialog::kCardGap);
    EXPECT_EQ(location->card()->title(), u"Location"_s);
    // Right-aligned, in this order and look.
    const ZeltaTextButton *cancel = button(u"cancel"_s);
    const ZeltaTextButton *queueButton = button(u"addToQueue"_s);
    const ZeltaTextButton *printButton = button(u"print"_s);
    EXPECT_LT(cancel->x(), queueButton->x());
    EXPECT_LT(queueButton->x(), printButton->x());
    EXPECT_EQ(cancel->variant(), ZeltaTextButtonVariant::secondary);
    EXPECT_EQ(queueButton->variant(), ZeltaTextButtonVariant::ghost);
    EXPECT_EQ(printButton->variant(), ZeltaTextButtonVariant::primary);
    {
        QPixmap shot = root.grab();
        QPainter painter(&shot);
        // The dialog is a window of its own and is not part of the root's grab, so it is painted
        // in at its global offset from the root.
        painter.drawPixmap(shown->mapToGlobal(QPoint()) - root.mapToGlobal(QPoint()), shown->grab());
        // Painting on the pixmap has to be finished before it is saved.
        painter.end();
        test::saveScreenshot(shot, u"export-print-settings.png"_s);
    }

    // A press outside the card, Escape and "Cancel" each close it and undo nothing.
    const std::function<void(PrintSettingsDialog *)> closers[] = {
        [](PrintSettingsDialog *d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); },
        [](PrintSettingsDialog *d) { QTest::keyClick(d, Qt::Key_Escape); },
        [this](PrintSettingsDialog *) { click(button(u"cancel"_s)); },
    };
    for (const auto &close : closers) {
        // The first closer uses the dialog already open from the layout checks; the later ones
        // need a new one.
        PrintSettingsDialog *d = dialog() != nullptr ? dialog() : open();
        ASSERT_NE(d, nullptr);
        close(d);
        settle();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(closed());
        EXPECT_TRUE(queue->sessions.empty());
        EXPECT_FALSE(utility->busy);
        // The format added at the first opening survives closing, and the later openings find it
        // and add no second one.
        EXPECT_EQ(model->multipleAudioFormats.size(), 1u);
    }
}

// Covers the whole path of "print": copy the session into the queue, close the dialog, push the
// printing page, and hold the busy flag until that page is popped.
TEST_F(PrintSettingsTest, PrintQueuesADeepCopyAndKeepsTheAppBusyWhileThePrintingPageShows) {
    routes->routeOutputsExport = {RouteOutput{.name = u"Out 1-2"_s, .type = u"out"_s}};
    formats->addAudioFormat();
    formats->addAudioFormat();
    // Makes the second format differ from the first, so the copy's order and content can be
    // checked.
    formats->formats()[1]->audioFormat = AudioFormat::mp3;
    model->setTimelineRecall(false);
    model->baseFileName = u"first"_s;
    add({.name = u"Mix"_s, .selected = true});
    test::LogCapture log;
    open();
    click(button(u"print"_s));

    ASSERT_EQ(queue->sessions.size(), 1u);
    // Refers to an element inside the queue's own list, so it must not be used after the second
    // print below changes that list.
    const ZeltaSessionExport &entry = queue->sessions.front();
    EXPECT_EQ(entry.daw, Daw::protools);
    EXPECT_EQ(entry.sessionName, u"Song"_s);
    EXPECT_EQ(entry.sessionPath, u"/Volumes/Macintosh HD/Sessions/Song/Song.ptx"_s);
    // Compares addresses: the queued data has to be another object than the live model, and the
    // same goes for its formats and prints below.
    EXPECT_NE(entry.data, model);
    EXPECT_FALSE(entry.data->timelineRecall);
    ASSERT_EQ(entry.data->multipleAudioFormats.size(), 2u);
    EXPECT_EQ(entry.data->multipleAudioFormats[1]->audioFormat, AudioFormat::mp3);
    EXPECT_NE(entry.data->multipleAudioFormats[1], formats->formats()[1]);
    ASSERT_EQ(entry.data->prints().size(), 1u);
    EXPECT_NE(entry.data->prints().front(), model->prints().front());
    ASSERT_EQ(entry.routeOutputs.size(), 1u);
    EXPECT_TRUE(log.contains(u"DEBUG SESSION CREATE DIALOG2: Capturing 1 route outputs for session (deep copies)"_s));
    // Later edits of the open session reach no queued copy.
    routes->routeOutputsExport.front().name = u"Renamed"_s;
    formats->formats()[1]->audioFormat = AudioFormat::aiff;
    EXPECT_EQ(entry.routeOutputs.front().name, u"Out 1-2"_s);
    EXPECT_EQ(entry.data->multipleAudioFormats[1]->audioFormat, AudioFormat::mp3);

    // The dialog gave way to the printing page, pushed on the export screen's navigator.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(closed());
    // Depth 2 is the caller's page with the printing page on top.
    ASSERT_EQ(exportNavigator->depth(), 2);
    EXPECT_EQ(exportNavigator->top().widget->objectName(), u"printingPage"_s);
    EXPECT_TRUE(utility->busy);
    exportNavigator->pop();
    settle();
    EXPECT_FALSE(utility->busy);

    // The same session printed again replaces its entry.
    model->baseFileName = u"second"_s;
    open();
    click(button(u"print"_s));
    ASSERT_EQ(queue->sessions.size(), 1u);
    EXPECT_EQ(queue->sessions.front().data->baseFileName, u"second"_s);
    // Popping the page lets the pending print finish before the fixture is torn down.
    exportNavigator->pop();
    settle();
}

// The session is queued before the page is shown, so either failure leaves it in the queue while
// the busy flag is cleared. Only a page that fails to build is reported to the user; a missing
// navigator ends quietly.
TEST_F(PrintSettingsTest, PrintClearsBusyWhenThePrintingPageCannotShow) {
    struct Case {
        const char *name;
        bool pageFails;
        bool navigatorGone;
        bool shown;
    };
    const Case cases[] = {{"the page fails", true, false, true}, {"no export navigator", false, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pageFails = c.pageFails;
        open();
        if (c.navigatorGone) {
            // The screen's navigator goes while the dialog is open; its caller goes with it.
            delete exportNavigator;
            // `caller` still holds the old page's address, so nothing may use it until
            // showScreen() has built a new one.
            exportNavigator = nullptr;
        }
        // Leaves only errors caused by the coming press, so one from an earlier case cannot count.
        errors->shown.clear();
        click(button(u"print"_s));
        // Still 1 in the second case, because printing the same session replaces its entry.
        EXPECT_EQ(queue->sessions.size(), 1u);
        EXPECT_FALSE(utility->busy);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(!errors->shown.isEmpty(), c.shown);
    }
}

// Logic Pro's project path has to be read before the session can be queued. The gate holds that
// read open so that the waiting state can be examined.
TEST_F(PrintSettingsTest, LogicProPrintWaitsForTheProjectPathOnABusyButtonAndQueuesTheDialogsLocation) {
    logic();
    // An outdated path: finding the project's own path in the queue entry proves that the print
    // waited for the read.
    sessionInfo->setSessionPath(u"/Old/Song.logicx"_s);
    logicGate.emplace();
    open();
    // The answer has to be lined up before the press, since the picker takes it as soon as it
    // opens.
    folders.folderAnswers.push_back(u"/Mixes/Today"_s);
    click(button(u"chooseFolder"_s));
    click(button(u"print"_s));
    EXPECT_TRUE(dialog()->isWorking());
    EXPECT_EQ(button(u"print"_s)->variant(), ZeltaTextButtonVariant::disabled);
    EXPECT_TRUE(dialog()->findChild<QWidget *>(u"working"_s)->isVisible());
    // Neither action takes a second press while the read runs.
    click(button(u"print"_s));
    click(button(u"addToQueue"_s));
    EXPECT_EQ(logicReads, 1);
    EXPECT_TRUE(queue->sessions.empty());

    // Opens the gate; the rest of the read, the queueing and the page all happen during settle().
    logicGate->setValue();
    settle();
    ASSERT_EQ(queue->sessions.size(), 1u);
    const ZeltaSessionExport &entry = queue->sessions.front();
    EXPECT_EQ(entry.daw, Daw::logicpro);
    EXPECT_EQ(entry.sessionPath, u"/Projects/Song.logicx"_s);
    // The copy keeps the folder chosen in the dialog; the live model moved to the project's.
    EXPECT_EQ(entry.data->location->customDirectory, u"/Mixes/Today"_s);
    // The read points the live model at the folder holding the project, so the dialog's location
    // has to be captured before the read can overwrite it.
    EXPECT_EQ(model->location->customDirectory, u"/Projects"_s);
    EXPECT_EQ(exportNavigator->top().widget->objectName(), u"printingPage"_s);
    EXPECT_TRUE(utility->busy);
    exportNavigator->pop();
    settle();
    EXPECT_FALSE(utility->busy);

    // Cancelled while the read runs: the session is still queued, and nothing keeps the app busy.
    logicGate.emplace();
    // The new gate is closed, so this second print stays in its read while "Cancel" closes the
    // dialog.
    open();
    click(button(u"print"_s));
    click(button(u"cancel"_s));
    EXPECT_EQ(dialog(), nullptr);
    logicGate->setValue();
    settle();
    EXPECT_EQ(logicReads, 2);
    // Still one entry, as the same session replaces its earlier one.
    EXPECT_EQ(queue->sessions.size(), 1u);
    EXPECT_FALSE(utility->busy);
    EXPECT_EQ(exportNavigator->depth(), 1);
}

// Adds a simulated service to sign in to. Members are built in the order declared: `backend` reads
// the address from `services` and is given `secrets`, so it has to stay last.
class PrintSettingsQueueTest : public PrintSettingsTest {
protected:
    test::ServicesSim services;
    MemorySecretStore secrets;
    SupabaseClient backend{SupabaseOptions{.url = services.url(), .anonKey = test::ServicesSim::anonKey()}, secrets,
                           clock};
};

// Queueing does not depend on being signed in: without a backend the event fails and is logged,
// yet the session is queued and the chooser still opens.
TEST_F(PrintSettingsQueueTest, AddToQueueQueuesTheSessionAndStartsTheChooserWithoutBusy) {
    struct Case {
        const char *name;
        bool proTools;
        bool signedIn;
        QString chooser;
    };
    const Case cases[] = {{"Pro Tools, signed out", true, false, u"print queue"_s},
                          {"Logic Pro, signed in", false, true, u"logic"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.proTools ? proTools() : logic();
        context.backend = nullptr;
        if (c.signedIn) {
            // Runs the sign-in to its end, because the access token of the resulting session is
            // compared below.
            test::runTask(backend.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
            context.backend = &backend;
        }
        // Emptied for each case, so the single entry found later comes from this press.
        queue->clearSessions();
        choosers.clear();
        events.clear();
        test::LogCapture log;
        open();
        click(button(u"addToQueue"_s));
        ASSERT_EQ(queue->sessions.size(), 1u);
        EXPECT_EQ(queue->sessions.front().daw, c.proTools ? Daw::protools : Daw::logicpro);
        // No outputs were set and the scripted read finds none, hence 0. The wording also tells
        // the two actions apart: "print" logs DIALOG2 here.
        EXPECT_TRUE(log.contains(u"DEBUG SESSION CREATE DIALOG: Capturing 0 route outputs for session (deep copies)"_s));
        EXPECT_EQ(choosers, QStringList{c.chooser});
        // The chooser is placed over the export screen's page, because the dialog that started it
        // is gone by then.
        EXPECT_EQ(chooserOver, caller);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(closed());
        EXPECT_FALSE(utility->busy);
        EXPECT_EQ(exportNavigator->depth(), 1);
        if (c.signedIn) {
            EXPECT_EQ(events, QStringList{backend.currentSession()->accessToken + u" export_add_to_queue_clicked"_s});
            EXPECT_FALSE(log.contains(u"Error event"_s));
        } else {
            EXPECT_TRUE(events.isEmpty());
            EXPECT_TRUE(log.contains(u"Error event"_s));
        }
    }
}

// A pick counts as the session folder only in Pro Tools and only when it is "Bounced Files" beside
// the session file. The picked path is stored in full either way; only the box shortens it.
TEST_F(PrintSettingsTest, ChoosingAFolderSetsTheLocationAndItsBox) {
    const QString session = u"/Volumes/Macintosh HD/Sessions/Song"_s;
    const QString deep = u"/Volumes/Macintosh HD/Users/ana/Music/Clients/2026/December/Final Mixes/Stems"_s;
    struct Case {
        const char *name;
        bool proTools;
        std::optional<QString> pick;
        bool isSessionFolder;
        QString box;
    };
    const Case cases[] = {
        {"the session's Bounced Files", true, session + u"/Bounced Files"_s, true, u"Bounced Files"_s},
        {"another folder on the start-up disk", true, u"/Volumes/Macintosh HD/Mixes"_s, false, u"/Mixes"_s},
        {"a long path, its end kept", true, deep, false, u"...na/Music/Clients/2026/December/Final Mixes/Stems"_s},
        {"Logic Pro: Bounced Files is just a folder", false, session + u"/Bounced Files"_s, false,
         u"/Sessions/Song/Bounced Files"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.proTools ? proTools() : logic();
        // Neither the session folder nor one of the picks, so the result can only come from the
        // picker.
        model->location = LocationModel{.isSessionFolder = false, .customDirectory = u"/Before"_s};
        open();
        // The fake keeps adding to this list, and the check below expects exactly one entry.
        folders.startFolders.clear();
        folders.folderAnswers.push_back(c.pick);
        click(button(u"chooseFolder"_s));
        // Pro Tools starts the picker in the folder holding the session file; Logic Pro passes an
        // empty start folder.
        EXPECT_EQ(folders.startFolders, std::vector<QString>{c.proTools ? session : QString()});
        EXPECT_EQ(model->location->isSessionFolder, c.isSessionFolder);
        EXPECT_EQ(model->location->customDirectory, *c.pick);
        // The long path has 56 characters without its "/Volumes/Macintosh HD" prefix; keeping the
        // last 48 drops "/Users/a", so the box begins "...na/Music".
        EXPECT_EQ(folderText(), c.box);
        dialog()->reject();
        settle();
    }
    // Cancelling the picker changes nothing.
    open();
    folders.folderAnswers.push_back(std::nullopt);
    click(button(u"chooseFolder"_s));
    // This is the last case's pick, which neither the new opening nor the cancelled picker has
    // changed.
    EXPECT_EQ(model->location->customDirectory, session + u"/Bounced Files"_s);
}

// Needs no fixture, since the text depends on the location alone. The session folder wins over a
// custom directory, an empty custom directory counts as missing, and only the start-up disk's
// prefix is cut, so "/Volumes/Backup/Mixes" stays whole.
TEST(PrintSettingsTexts, LocationBoxText) {
    struct Case {
        std::optional<LocationModel> location;
        QString text;
        bool missing;
    };
    const QString longPath = u"/Volumes/Macintosh HD/Users/ana/Music/Clients/2026/December/Final Mixes/Stems"_s;
    const Case cases[] = {
        {std::nullopt, u"No output folder selected"_s, true},
        {LocationModel{.isSessionFolder = true, .customDirectory = u"/x"_s}, u"Bounced Files"_s, false},
        {LocationModel{.isSessionFolder = false, .customDirectory = QString()}, u"No output folder selected"_s, true},
        {LocationModel{.isSessionFolder = false, .customDirectory = u"/Volumes/Macintosh HD/Mixes"_s}, u"/Mixes"_s, false},
        {LocationModel{.isSessionFolder = false, .customDirectory = u"/Volumes/Backup/Mixes"_s}, u"/Volumes/Backup/Mixes"_s,
         false},
        // 48 units kept behind "...".
        {LocationModel{.isSessionFolder = false, .customDirectory = longPath},
         u"..."_s + longPath.right(LocationSettingsCard::kFolderLength), false},
    };
    for (const Case &c : cases) {
        // These cases have no name, so the expected text identifies them in a failure.
        SCOPED_TRACE(c.text.toStdString());
        const LocationText shown = locationText(c.location);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.missing, c.missing);
    }
}

TEST_F(PrintSettingsTest, TheSamplyButtonShowsWhileSamplyIsOnAndNamesTheChosenProject) {
    logic();
    open();
    // The button exists even when Samply is off and is merely hidden, so it can be found and
    // asked.
    EXPECT_FALSE(button(u"samplyButton"_s)->isVisible());
    dialog()->reject();
    settle();

    context.linkGlobals.isSamplyActive = true;
    // No token stored: the library opens on its login panel.
    MemorySecretStore secrets;
    context.secrets = &secrets;
    open();
    ZeltaTextButton *samply = button(u"samplyButton"_s);
    ASSERT_TRUE(samply->isVisible());
    EXPECT_EQ(samply->label(), u"Open library"_s);
    // The library opens over the dialog; a project chosen there shows once it closes.
    const int depth = root.depth();
    click(samply);
    // The library does not open within the press itself, so the test turns the event loop until
    // one more page lies on the root navigator.
    ASSERT_TRUE(test::spinUntil([&] { return root.depth() == depth + 1; }));
    const QString name = u"Winter campaign - final deliverables v3"_s;
    // Sets the project on the model directly, in place of a choice made in the library.
    model->setSamplyProjectID(u"p-1"_s);
    model->setSamplyProjectName(name);
    // The top of the root navigator is now the library, so this closes it and leaves the settings
    // dialog open.
    qobject_cast<QDialog *>(root.top().widget)->reject();
    settle();
    // `samply` belongs to the dialog, so the dialog has to be still open before the label is read.
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(samply->label(), u"..."_s + name.right(LocationSettingsCard::kProjectLength));
    // A project without a name shows an empty label.
    model->setSamplyProjectName(std::nullopt);
    settle();
    EXPECT_EQ(samply->label(), QString());
}

} // namespace
} // namespace kavrin
