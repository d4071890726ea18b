#include "features/import/home.h"

#include "base/async/one_shot.h"
#include "features/kit/home_preferences.h"
#include "features/import/internal/home_empty_state.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms.h"
#include "home_rig.h"
#include "wav_files.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "models/import/extended_file.h"
#include "recording_error_presenter.h"
#include "screenshot.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/zelta_theme.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QString displayPath(const InstrumentFile &file) { return fileDisplayPath(file); }

QStringList filePaths(const FileNotifier &files) {
    QStringList paths;
    for (const InstrumentFile &file : files.files) {
        paths << displayPath(file);
    }
    return paths;
}

void touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

ZeltaTextButton *button(QWidget *home, const QString &name) { return test::shownChild<ZeltaTextButton>(home, name); }

// The screen on the real local server, past its first run.
class HomeTest : public ::testing::Test {
protected:
    HomeTest() { rig.preferences->setValue(QString::fromLatin1(homePreferenceKey::isPreferencesSet), true); }

    Home *openRunning(bool needImportDialog = false) {
        Home *home = rig.open(needImportDialog);
        // The rebuilt layers show one event-loop turn after the flag.
        EXPECT_TRUE(test::spinUntil([&] {
            return home->isServerRunning() && test::shownChild<ZeltaAppBar>(home) != nullptr &&
                   button(home, u"Import audio files"_s) != nullptr;
        }));
        return home;
    }

    std::shared_ptr<FileNotifier> files() { return rig.container.read(fileProvider); }

    // Counts the calls that grew the file list (onFilesAdded belongs to the track list once it
    // shows).
    void countAdds(int &added) {
        auto last = std::make_shared<std::size_t>(files()->files.size());
        addsWatch.listen(files(), [this, &added, last] {
            added += files()->files.size() > *last ? 1 : 0;
            *last = files()->files.size();
        });
    }

    test::LocalServerChild server;
    test::HomeRig rig{server.port()};
    Subscriptions addsWatch;
};

TEST_F(HomeTest, TheEmptyScreenInvitesToImportOnceTheServerAnswers) {
    test::InstalledTheme theme;
    Home *home = openRunning();
    ASSERT_NE(button(home, u"Import audio files"_s), nullptr);
    EXPECT_NE(test::shownChild<QLabel>(home, u"dragHint"_s), nullptr);
    EXPECT_EQ(test::shownChild<QLabel>(home, u"dragHint"_s)->text(), u"or drag your files here"_s);
    EXPECT_EQ(test::shownChild<QLabel>(home, u"notEnglishWarning"_s), nullptr);
    EXPECT_EQ(test::shownChild<QLabel>(home, u"loading"_s), nullptr);
    EXPECT_NE(home->findChild<QWidget *>(u"skeleton"_s), nullptr);
    EXPECT_EQ(test::shownChild<QLabel>(home, u"importingStatus"_s)->text(), u"Ready to process audio files"_s);
    EXPECT_FALSE(button(home, u"Import"_s)->isActionable());
    EXPECT_FALSE(home->findChild<QWidget *>(u"batchSessionsImport"_s)->isVisible());
    EXPECT_EQ(test::shownChild<WaveForms>(home), nullptr);
    ASSERT_NE(test::shownChild<ZeltaAppBar>(home), nullptr);
    EXPECT_EQ(test::shownChild<ZeltaAppBar>(home)->rows().settingsLabel, u"Import settings"_s);
    QCoreApplication::processEvents();

    // Nothing of the placeholder rows shows through the call to action: the space between the
    // button and its hint, and beside the hint, is the plain backdrop (an arrow ran through them).
    QWidget *importButton = button(home, u"Import audio files"_s);
    QLabel *hint = test::shownChild<QLabel>(home, u"dragHint"_s);
    const QImage shot = rig.navigator.grab().toImage();
    const QRect buttonBox(importButton->mapTo(&rig.navigator, QPoint()), importButton->size());
    const QRect hintBox(hint->mapTo(&rig.navigator, QPoint()), hint->size());
    const QFontMetrics hintMetrics(hint->font());
    const int hintText = hintMetrics.horizontalAdvance(hint->text());
    const QColor backdrop = themeOf(home).scaffoldBackground;
    int stray = 0;
    for (int y = buttonBox.bottom() + 1; y <= hintBox.bottom(); ++y) {
        for (int x = buttonBox.left(); x <= buttonBox.right(); ++x) {
            const bool onHintText = y >= hintBox.top() && std::abs(x - hintBox.center().x()) <= hintText / 2 + 2;
            if (!onHintText && shot.pixelColor(x, y).rgb() != backdrop.rgb()) {
                ++stray;
            }
        }
    }
    EXPECT_EQ(stray, 0) << "pixels of the placeholder rows around the hint";
    test::saveScreenshot(rig.navigator, u"kavrin-import-empty.png"_s);
}

// The settings button's icon, the session line and the list (its placeholder rows before a drop,
// its track rows after) start on one line.
TEST_F(HomeTest, TheSettingsButtonTheSessionLineAndTheListStartOnOneLeftEdge) {
    test::InstalledTheme theme;
    Home *home = openRunning();
    const auto leftOf = [home](QWidget *widget) { return widget->mapTo(home, QPoint(0, 0)).x(); };
    QWidget *settings = test::shownChild<QWidget>(home, u"settingsButton"_s);
    QWidget *session = test::shownChild<QWidget>(home, u"sessionLabel"_s);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(session, nullptr);
    const int edge = leftOf(settings) + ZeltaAppBar::kLeadingInset;
    EXPECT_EQ(leftOf(session), edge);
    QWidget *skeleton = test::shownChild<QWidget>(home, u"skeleton"_s);
    ASSERT_NE(skeleton, nullptr);
    QWidget *firstPlaceholder = qobject_cast<QScrollArea *>(skeleton)->widget()->layout()->itemAt(0)->widget();
    EXPECT_EQ(leftOf(firstPlaceholder), edge);

    files()->addFiles({ExtendedFile::fromPath(u"/music/a.wav"_s)});
    ASSERT_TRUE(test::spinUntil([&] {
        auto *list = test::shownChild<WaveForms>(home);
        return list != nullptr && !list->rows().isEmpty() && list->rows().at(0)->isVisible();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(leftOf(test::shownChild<WaveForms>(home)->rows().at(0)), edge);
}

TEST_F(HomeTest, DroppedFilesAndFoldersAddEachAudioFileOnceDepthFirst) {
    const QString root = rig.folder.filePath(u"stems"_s);
    for (const QString &name : {u"a.WAV"_s, u"b.aiff"_s, u"c.flac"_s, u"notes.txt"_s, u"drums/d.mp3"_s,
                               u"drums/deeper/e.aif"_s, u"drums/deeper/f.Wav"_s}) {
        touch(root + u'/' + name);
    }
    // A link back up the tree: the walk must not go round it.
    ASSERT_TRUE(QFile::link(root, root + u"/drums/deeper/loop"_s));
    Home *home = openRunning();
    int added = 0;
    countAdds(added);

    struct Case {
        QStringList dropped;
        QStringList expected; // relative to root, in any order for folders
    };
    // One drop after another on the same list.
    const std::vector<Case> drops{
        {{root + u"/a.WAV"_s, root + u"/b.aiff"_s, root + u"/c.flac"_s, root + u"/a.WAV"_s},
         {u"a.WAV"_s, u"b.aiff"_s}},
        {{root + u"/b.aiff"_s}, {u"a.WAV"_s, u"b.aiff"_s}},
        {{root}, {u"a.WAV"_s, u"b.aiff"_s, u"drums/d.mp3"_s, u"drums/deeper/e.aif"_s, u"drums/deeper/f.Wav"_s}},
        {{root, root + u"/missing.wav"_s},
         {u"a.WAV"_s, u"b.aiff"_s, u"drums/d.mp3"_s, u"drums/deeper/e.aif"_s, u"drums/deeper/f.Wav"_s}},
    };
    for (const Case &drop : drops) {
        SCOPED_TRACE(drop.dropped.join(u", "_s).toStdString());
        rig.dragAndDrop(home, drop.dropped);
        QStringList expected;
        for (const QString &name : drop.expected) {
            expected << root + u'/' + name;
        }
        QStringList got = filePaths(*files());
        EXPECT_EQ(added, got.size()) << "one add per file";
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
    const QStringList order = filePaths(*files());
    // Depth first: the deeper folder's two files come together, right after their folder's turn.
    const auto e = order.indexOf(root + u"/drums/deeper/e.aif"_s);
    const auto f = order.indexOf(root + u"/drums/deeper/f.Wav"_s);
    EXPECT_EQ(std::abs(e - f), 1);
    // A dropped file keeps the dropped path and is named by its last segment.
    const auto *first = std::get_if<ExtendedFile>(&files()->files.front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, u"a.WAV"_s);
    EXPECT_NE(test::shownChild<WaveForms>(home), nullptr);
    EXPECT_EQ(test::shownChild<QWidget>(home, u"skeleton"_s), nullptr);
    // No settings page: the first run was done before.
    EXPECT_EQ(rig.navigator.depth(), 1);
}

// The user hears which files a drop left out and why; files already in the list and a file
// manager's hidden records inside a folder are passed over without a word.
TEST_F(HomeTest, FilesLeftOutOfADropAreNamedToTheUser) {
    const auto shown = std::make_shared<test::RecordingErrorPresenter>();
    rig.context.errorPresenter = shown;
    const QString root = rig.folder.filePath(u"left"_s);
    for (const QString &name : {u"kick.wav"_s, u"notes.txt"_s, u"stems/pad.flac"_s, u"stems/.DS_Store"_s,
                               u"stems/bass.aif"_s, u"a.mid"_s, u"b.mid"_s, u"c.mid"_s}) {
        touch(root + u'/' + name);
    }
    Home *home = openRunning();
    struct Case {
        QStringList dropped;
        QStringList shown;
    };
    const std::vector<Case> drops{
        {{root + u"/kick.wav"_s, root + u"/notes.txt"_s, root + u"/stems"_s, root + u"/gone.wav"_s},
         {u"Left out of the import: notes.txt (not audio), pad.flac (not audio), gone.wav (unreadable)"_s}},
        {{root + u"/kick.wav"_s, root + u"/stems/bass.aif"_s}, {}},
        {{root + u"/a.mid"_s, root + u"/b.mid"_s, root + u"/c.mid"_s, root + u"/notes.txt"_s, root + u"/x.doc"_s},
         {u"Left out of the import: a.mid (not audio), b.mid (not audio), c.mid (not audio) and 2 more"_s}},
    };
    for (const Case &drop : drops) {
        SCOPED_TRACE(drop.dropped.join(u", "_s).toStdString());
        shown->shown.clear();
        rig.dragAndDrop(home, drop.dropped);
        EXPECT_EQ(shown->shown, drop.shown);
    }
    // What could be read was taken all the same.
    EXPECT_EQ(filePaths(*files()), (QStringList{root + u"/kick.wav"_s, root + u"/stems/bass.aif"_s}));
}

TEST_F(HomeTest, AFolderThatCannotBeListedEndsOnlyItsOwnWalk) {
    const QString root = rig.folder.filePath(u"stems"_s);
    touch(root + u"/locked/hidden.wav"_s);
    touch(root + u"/open/seen.wav"_s);
    touch(root + u"/x.mp3"_s);
    QFile::setPermissions(root + u"/locked"_s, QFileDevice::Permissions());
    const bool locked = QDir(root + u"/locked"_s).entryList(QDir::Files).isEmpty();
    Home *home = openRunning();

    rig.dragAndDrop(home, {root, root + u"/x.mp3"_s});
    QFile::setPermissions(root + u"/locked"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList got = filePaths(*files());
    EXPECT_TRUE(got.contains(root + u"/open/seen.wav"_s));
    EXPECT_TRUE(got.contains(root + u"/x.mp3"_s));
    if (locked) {
        EXPECT_FALSE(got.contains(root + u"/locked/hidden.wav"_s));
    }
}

TEST_F(HomeTest, DraggingOverTheScreenTintsItUntilTheDragLeaves) {
    Home *home = openRunning();
    QWidget *zone = rig.dropZone(home);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(u"/tmp/x.wav"_s)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QWidget *tint = test::shownChild<QWidget>(home, u"dragTint"_s);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->geometry(), zone->rect());
    // White at 24 % over what lies below.
    const QColor below = tint->palette().color(QPalette::Window);
    const QColor shown = tint->grab().toImage().pixelColor(1, 1);
    const auto over = [](int channel) { return channel + (255 - channel) * 0x3D / 255.0; };
    EXPECT_NEAR(shown.red(), over(below.red()), 1.0);
    EXPECT_NEAR(shown.blue(), over(below.blue()), 1.0);
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(home->isDragging());
    EXPECT_EQ(test::shownChild<QWidget>(home, u"dragTint"_s), nullptr);
}

// A pop-up that comes up over the screen as files are dragged in, as the session chooser does
// once the DAW reads end, hands them on to the list below instead of swallowing them.
TEST_F(HomeTest, FilesDroppedOnAPopUpOverTheScreenReachTheList) {
    const QString root = rig.folder.filePath(u"dropped"_s);
    touch(root + u"/kick.wav"_s);
    touch(root + u"/snare.wav"_s);
    Home *home = openRunning();
    QPointer<PopupBackdrop> popup = new PopupBackdrop(new DialogCard(12), &rig.navigator);
    popup->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root)});
    // Over a corner of the dimmed window, outside the card.
    const QPoint corner(10, popup->height() - 10);
    QDragEnterEvent enter(corner, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(home->isDragging()) << "the screen below tints as it does without a pop-up";
    QDropEvent drop(QPointF(corner), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(home->isDragging());
    QStringList got = filePaths(*files());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{root + u"/kick.wav"_s, root + u"/snare.wav"_s}));
    EXPECT_TRUE(popup->isVisible()) << "the pop-up stays for its own answer";
    popup->reject();
    delete popup.data();
}

TEST_F(HomeTest, TheOpenDialogAddsAllChosenFilesInOneGo) {
    Home *home = openRunning();
    int added = 0;
    countAdds(added);
    rig.dialogs.answers = {QStringList{u"/music/a.wav"_s, u"/music/b.mp3"_s}, std::nullopt,
                           QStringList{u"/music/a.wav"_s}};

    // Three clicks in one turn: once the classification's first tracks show, the list replaces the
    // button.
    for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(button(home, u"Import audio files"_s), Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    // Cancelling adds nothing; choosing a file again adds it again.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(filePaths(*files()), (QStringList{u"/music/a.wav"_s, u"/music/b.mp3"_s, u"/music/a.wav"_s}));
    const auto *picked = std::get_if<PickedFile>(&files()->files[1]);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->name, u"b.mp3"_s);
    ASSERT_EQ(rig.dialogs.askedExtensions.size(), 3u);
    EXPECT_EQ(rig.dialogs.askedExtensions[0], (QStringList{u"wav"_s, u"aif"_s, u"aiff"_s, u"mp3"_s}));
}

// kv's mono copy stands in the list in place of its stereo source. However the source comes back
// (dropped, or chosen in the open dialog that "Import audio files" and "Import more tracks" open),
// the source never becomes a second track. (A queued session's recall: ImportQueueTest.)
TEST_F(HomeTest, TheSourceOfAConvertedTrackIsKnownWhicheverWayItComesBack) {
    const struct {
        const char *name;
        std::function<void(test::HomeRig &, Home *, const QStringList &)> bring;
    } entries[] = {
        {"dropped", [](test::HomeRig &rig, Home *home, const QStringList &paths) { rig.dragAndDrop(home, paths); }},
        {"chosen through \"Import more tracks\"",
         [](test::HomeRig &rig, Home *home, const QStringList &paths) {
             rig.dialogs.answers = {paths};
             QWidget *footer = test::shownChild<QWidget>(home, u"importMoreFooter"_s);
             ASSERT_NE(footer, nullptr);
             QTest::mouseClick(footer, Qt::LeftButton);
             QCoreApplication::processEvents();
         }},
        {"chosen in the open dialog",
         [](test::HomeRig &rig, Home *home, const QStringList &paths) {
             rig.dialogs.answers = {paths};
             test::runTask(home->handleFilePicker());
         }},
    };
    Home *home = openRunning();
    const auto store = rig.container.read(instrumentNotifierProvider);
    const auto flow = rig.container.read(importStateFlowProvider);
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.name);
        QTemporaryDir folder;
        const QString source = folder.filePath(u"Set/Ac gtr.wav"_s);
        const QString mono = folder.filePath(u"mono/Ac gtr.wav"_s);
        const QString snare = folder.filePath(u"Set/Snare.wav"_s);
        ASSERT_TRUE(QDir().mkpath(folder.filePath(u"Set"_s)) && QDir().mkpath(folder.filePath(u"mono"_s)));
        test::writeWav16(source, 2, test::stereoFrames(4800, test::tone, test::tone));
        test::writeWav16(mono, 1, test::monoFrames(4800, test::tone));
        test::writeWav16(snare, 1, test::monoFrames(4800, test::tone));
        store->clearInstruments();
        files()->setFiles({ExtendedFile{u"Ac gtr.wav"_s, mono}});
        auto converted = Instrument::create({.file = ExtendedFile{u"Ac gtr.wav"_s, mono},
                                             .name = u"Ac Gtr"_s,
                                             .oldName = u"Ac gtr.wav"_s,
                                             .type = u"others"_s});
        converted->originalFilePath = source;
        converted->hasF2m = true;
        converted->f2m = Json{{"type", "Fake Stereo"}};
        converted->processed = true;
        store->addInstrument(converted);
        ASSERT_TRUE(test::spinUntil([&] { return test::shownChild<QWidget>(home, u"importMoreFooter"_s) != nullptr; }));

        entry.bring(rig, home, {source, snare});

        EXPECT_EQ(filePaths(*files()), (QStringList{mono, snare}));
        // The snare's pass ends before the next case empties the list.
        ASSERT_TRUE(test::spinUntil(
            [&] {
                return store->tracks.size() == 2 && !flow->isClassifying &&
                       std::all_of(store->tracks.begin(), store->tracks.end(),
                                   [](const auto &track) { return track->processed; });
            },
            30s));
    }
}

TEST_F(HomeTest, TheSessionChangedCardDismissesOrReadsTheOutputsAgain) {
    Home *home = openRunning();
    auto session = rig.container.read(sessionInfoProvider);
    auto routes = rig.container.read(routeOutputProvider);
    std::optional<std::size_t> outputsWhenRead;
    OneShot<void> outputsRead;
    rig.context.getOutputs = [&](QWidget *) -> QCoro::Task<> {
        outputsWhenRead = routes->routeOutputs.size();
        co_await outputsRead.wait();
    };
    const auto card = [&] { return home->findChild<QWidget *>(u"sessionChangedCard"_s); };

    for (const QString &choice : {u"Dismiss"_s, u"Refresh routing"_s}) {
        SCOPED_TRACE(choice.toStdString());
        routes->routeOutputs = {RouteOutput{u"Out 1-2"_s, u"out"_s}};
        session->setChangedSession(true);
        ASSERT_TRUE(test::spinUntil([&] { return card() != nullptr && card()->isVisible(); }));
        EXPECT_EQ(card()->findChild<QLabel *>(u"title"_s)->text(), u"Session Changed"_s);
        EXPECT_EQ(card()->findChild<QLabel *>(u"message"_s)->text(),
                  u"Your DAW session has been updated.\nWould you like to refresh the routing outputs?\n\n"
                  u"Make sure your session is fully loaded.\n\nThis will restore routing outputs for import."_s);
        QTest::mouseClick(button(card(), choice), Qt::LeftButton);
        EXPECT_FALSE(session->changedSession);
        EXPECT_TRUE(test::spinUntil([&] { return card() == nullptr || !card()->isVisible(); }));
    }
    // Only the refresh read them, after emptying the list.
    EXPECT_EQ(outputsWhenRead, std::optional<std::size_t>(0));
    outputsRead.setValue();
    QCoreApplication::processEvents();
}

TEST_F(HomeTest, TheScreenIsRebuiltEmptyWhenItsFilesGo) {
    Home *home = openRunning();
    files()->addFiles({ExtendedFile::fromPath(u"/music/a.wav"_s)});
    ASSERT_TRUE(test::spinUntil([&] { return test::shownChild<WaveForms>(home) != nullptr; }));
    EXPECT_EQ(test::shownChild<WaveForms>(home)->geometry(), rig.dropZone(home)->rect().adjusted(10, 0, -10, 0));
    // The call to action stays while the track list is empty; the classification's first track
    // takes its place, on a later turn.
    const auto tracks = rig.container.read(instrumentNotifierProvider);
    if (tracks->tracks.empty()) {
        EXPECT_NE(button(home, u"Import audio files"_s), nullptr);
    }
    // The rig gives the pass no local server: its placeholder stays, its retry waits on the clock.
    ASSERT_TRUE(test::spinUntil([&] { return !tracks->tracks.empty(); }));
    EXPECT_TRUE(test::spinUntil([&] { return button(home, u"Import audio files"_s) == nullptr; }));
    files()->clearFiles();
    // The tracks still hold it.
    QCoreApplication::processEvents();
    EXPECT_NE(test::shownChild<WaveForms>(home), nullptr);
    tracks->clearInstruments();
    EXPECT_TRUE(test::spinUntil([&] { return test::shownChild<WaveForms>(home) == nullptr; }));
    EXPECT_NE(test::shownChild<QWidget>(home, u"skeleton"_s), nullptr);
}

// checkimport by the running DAW, with and without the chooser asked for.
TEST(HomeCheckImport, OpensTheChooserOfTheDetectedDaw) {
    struct Case {
        bool proTools;
        bool logic;
        RunningDaw daw;
        QString chooser;
    };
    const std::vector<Case> cases{
        {true, false, RunningDaw::proTools, u"batchImport"_s},
        {false, false, RunningDaw::none, u"all"_s},
        {true, true, RunningDaw::both, u"all"_s},
        {false, true, RunningDaw::logic, u"logic"_s},
    };
    test::LocalServerChild server;
    for (const Case &c : cases) {
        for (const bool needImportDialog : {true, false}) {
            SCOPED_TRACE((runningDawCode(c.daw) + (needImportDialog ? u" asked"_s : u" not asked"_s)).toStdString());
            test::HomeRig rig(server.port());
            rig.runningDaws(c.proTools, c.logic);
            rig.open(needImportDialog);
            auto utility = rig.container.read(utilityStatesProvider);
            ASSERT_TRUE(test::spinUntil([&] { return utility->daw == c.daw; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(rig.choosers, needImportDialog ? QStringList{c.chooser} : QStringList{});
        }
    }
}

// A fresh Import screen that was asked for the chooser while the user works on Export: nothing
// stands over the Export screen; the chooser comes once the user is back on Import.
TEST(HomeCheckImport, OnExportTheChooserWaitsUntilImportIsBack) {
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    rig.runningDaws(true, false);
    switchModule(rig.container, AppModule::export_);
    rig.open(true);
    auto utility = rig.container.read(utilityStatesProvider);
    ASSERT_TRUE(test::spinUntil([&] { return utility->daw == RunningDaw::proTools; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(rig.choosers, QStringList{});

    switchModule(rig.container, AppModule::import);
    EXPECT_EQ(rig.choosers, QStringList{u"batchImport"_s});
    switchModule(rig.container, AppModule::export_);
    switchModule(rig.container, AppModule::import);
    EXPECT_EQ(rig.choosers, QStringList{u"batchImport"_s});
}

} // namespace
} // namespace kavrin
