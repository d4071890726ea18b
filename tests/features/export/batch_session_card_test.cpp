/*
 * Checks the card that stands for one session in a batch export queue, by building it from a run's
 * state and reading back its texts, chips, colours and buttons. CardRig holds the session store,
 * the app-wide formats, a recording URL opener and the host widget. A test queues sessions, fills
 * a PrintRunView with indexes and print states that refer to that queue, then builds the card, so
 * queueing has to come first. The free helpers find child widgets by object name and turn them
 * into plain values to compare. Changing an object name or a visible text in the card therefore
 * breaks these tests.
 */
#include "features/export/internal/batch_session_card.h"

#include "log_capture.h"
#include "models/batch/zelta_session.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "screenshot.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "widget_harness.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using State = BatchSessionCard::State;

// One print to queue, in short form. Unselected prints stay in the session's data but get no row
// and no place in the count; `individual` decides between the "Individual" and "Grouped" chip.
struct QueuedPrint {
    QString name;
    bool selected = true;
    bool individual = false;
};

// A queue of sessions in the store, the app-wide formats, and one card at a time on a themed host.
struct CardRig {
    CardRig() {
        // Set before any card exists, so that a click on a folder button reaches the recorder.
        context.urlOpener = &opener;
        host.resize(720, 600);
        setZeltaTheme(&host, buildZeltaTheme());
        // A layout constructed with a widget installs itself there, which is what lets card() and
        // the screenshot test call host.layout() without a null check.
        new QVBoxLayout(&host);
    }

    // Appends one session, so its index is the number of queue() calls made before it. An empty
    // path is replaced by one made from the name: "Song" gives "/Users/a/Song.ptx".
    ZeltaSessionExport &queue(const QString &name, const std::vector<QueuedPrint> &prints,
                              std::optional<RouteOutput> mix = std::nullopt,
                              std::optional<LocationModel> location = std::nullopt, QString path = {}) {
        auto data = ExportDataModel::create();
        for (const QueuedPrint &queued : prints) {
            PrintModel::Args args;
            args.name = queued.name;
            args.selected = queued.selected;
            args.format.individualTracks = queued.individual;
            data->addPrint(PrintModel::create(args));
        }
        data->routeOutput = std::move(mix);
        data->location = std::move(location);
        const auto store = container.read(exportSessionStateProvider);
        store->addSession(ZeltaSessionExport({.data = data,
                                              .sessionName = name,
                                              .sessionPath = path.isEmpty() ? u"/Users/a/"_s + name + u".ptx"_s
                                                                            : path}));
        return store->sessions.back();
    }

    ZeltaSessionExport &session(int index) { return container.read(exportSessionStateProvider)->sessions.at(index); }

    // The session's print as the queue holds it, for the page's print states.
    std::shared_ptr<PrintModel> print(int session, int position) {
        // The position counts unselected prints too: with A, an unselected B, and C, the print C
        // is at position 2, although it is the second row on the card.
        return this->session(session).data->prints().at(position);
    }

    // Replaces the app-wide format list instead of adding to it, so an empty argument leaves no
    // formats at all. Each pair is a sample rate in Hz and a bit depth.
    void formats(const std::vector<std::pair<int, int>> &ratesAndDepths) {
        auto &list = container.read(exportProvider)->multipleAudioFormats;
        list.clear();
        for (auto [rate, depth] : ratesAndDepths) {
            MultipleAudioFormatModel::Args args;
            args.sampleRate = rate;
            args.bitDepth = depth;
            list.push_back(MultipleAudioFormatModel::create(args));
        }
    }

    BatchSessionCard *card(int index, const PrintRunView &run) {
        // Deleting the old card also takes it out of the host and its layout, and does nothing on
        // the first call, when the pointer is null. Pointers to the earlier card or its children
        // dangle after this.
        delete shown;
        // The toggle callback counts into the rig itself, so the rig must outlive the card. The
        // count carries on across cards, since nothing here resets it.
        shown = new BatchSessionCard(context, index, session(index), run, [this] { ++toggles; }, &host);
        host.layout()->addWidget(shown);
        return shown;
    }

    // The order of these members matters. The context is built from the container, and members are
    // destroyed in reverse, so the host deletes its child card while the opener, context and
    // container still exist.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::RecordingUrlOpener opener;
    QWidget host;
    // Owned by the host as its child; card() deletes it early only to replace it.
    BatchSessionCard *shown = nullptr;
    int toggles = 0;
};

// Gives the text of the first label of that name at any depth below the scope. A missing label
// gives an empty string, so an expected empty text means either no label or a blank one.
QString textOf(QWidget *scope, const QString &name) {
    auto *label = scope->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

// What a print's row shows. An empty failure stands for a row without a failure text, following
// textOf().
struct Row {
    QString name;
    QString chip;
    QString failure;
    bool operator==(const Row &) const = default;
};

// Lets GoogleTest print rows as readable text when a comparison fails, instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Row &row) {
    return out << '{' << row.name.toStdString() << ", " << row.chip.toStdString() << ", "
               << row.failure.toStdString() << '}';
}

// Collects the rows in the order of the card's widget tree, so comparing the result checks the
// order of the prints as well as their texts. A folded card gives an empty list.
std::vector<Row> rowsOf(BatchSessionCard *card) {
    std::vector<Row> rows;
    for (QWidget *row : card->findChildren<QWidget *>(u"printRow"_s)) {
        rows.push_back({textOf(row, u"printName"_s), textOf(row, u"printStatusChip"_s), textOf(row, u"printFailure"_s)});
    }
    return rows;
}

QStringList chipTexts(QWidget *row, const QString &name) {
    QStringList texts;
    for (QWidget *chip : row->findChildren<QWidget *>(name)) {
        // The named widget is the chip's frame, and the text is in a label inside it: findChild()
        // searches descendants and not the widget itself.
        texts << chip->findChild<QLabel *>()->text();
    }
    return texts;
}

// The flags are positional and may be true together, as when a print is bouncing and uploading.
// Tests that need an upload outcome set `upload` on the result.
PrintStates progress(std::shared_ptr<PrintModel> print, bool bouncing, bool done, bool uploading = false,
                     QString failure = {}) {
    return PrintStates{std::move(print), bouncing, done, uploading, std::move(failure), std::nullopt};
}

TEST(BatchSessionCard, HeaderShowsHowTheSessionStands) {
    const struct {
        const char *name;
        int index;
        // Done and failed sessions both count as finished, and the active session is the first
        // unfinished one. With session 0 in either set, session 1 is active and session 2 has no
        // chip yet.
        std::set<int> done;
        std::set<int> failed;
        // Opening outranks an earlier failure in the chip and the badge but not in the colours: a
        // failed session 0 that is opened again reads "Opening..." while its color state stays
        // failed.
        std::optional<int> opening;
        const char *chip;  // "" for none
        // The badge shows the position counted from one, so index 2 gives "3", until a word for
        // opening, failed or completed replaces it.
        const char *badge;
        State colors;
        bool folder;
    } cases[] = {
        {"not reached", 2, {0}, {}, std::nullopt, "", "3", State::none, false},
        {"active", 1, {0}, {}, std::nullopt, "Active", "2", State::active, false},
        {"active after a failed one", 1, {}, {0}, std::nullopt, "Active", "2", State::active, false},
        {"opening", 1, {0}, {}, 1, "Opening...", "Opening", State::opening, false},
        {"failed", 0, {}, {0}, 1, "Failed", "Failed", State::failed, false},
        {"completed", 0, {0}, {}, 1, "Completed", "Completed", State::completed, true},
        {"opened again after it failed", 0, {}, {0}, 0, "Opening...", "Opening", State::failed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        for (const char *name : {"Song", "Demo", "Live"}) {
            rig.queue(QString::fromUtf8(name), {{u"Print 1"_s}});
        }
        PrintRunView run;
        run.doneSessions = c.done;
        run.failedSessions = c.failed;
        run.openingSessionIndex = c.opening;
        BatchSessionCard *card = rig.card(c.index, run);
        EXPECT_EQ(textOf(card, u"sessionStatusChip"_s), QString::fromUtf8(c.chip));
        EXPECT_EQ(card->findChild<QWidget *>(u"sessionBadge"_s)->accessibleName(), QString::fromUtf8(c.badge));
        EXPECT_EQ(card->colorState(), c.colors);
        // Of these cases, only the completed session has the folder button, so its mere presence
        // is part of the state.
        EXPECT_EQ(card->findChild<QAbstractButton *>(u"openSessionFolder"_s) != nullptr, c.folder);
    }
}

// No session is active once every one of them has finished, whichever positions they hold.
TEST(BatchSessionCard, NoCardIsActiveOnceTheQueueIsDone) {
    CardRig rig;
    rig.queue(u"Song"_s, {{u"Print 1"_s}});
    rig.queue(u"Demo"_s, {{u"Print 1"_s}});
    PrintRunView run;
    // One session in each set, so the test would fail if only done sessions, or only failed ones,
    // were passed over in the search for the active one.
    run.doneSessions = {0};
    run.failedSessions = {1};
    for (int index : {0, 1}) {
        EXPECT_NE(textOf(rig.card(index, run), u"sessionStatusChip"_s), u"Active"_s);
        EXPECT_NE(rig.shown->colorState(), State::active);
    }
}

// A session that failed as a whole says why under its name, as plain text; a session whose print
// failed keeps the reason on that print's row, and one resumed to completion shows none.
TEST(BatchSessionCard, AFailedSessionShowsWhy) {
    // The angle brackets are deliberate: a label left to detect rich text could take <Song> for a
    // tag and drop it from view.
    const QString reason = u"Pro Tools did not open \"<Song>\""_s;
    const struct {
        const char *name;
        std::set<int> done;
        std::set<int> failed;
        // Keyed by session index. In the last case the reason is still in the map while the
        // session is in the done set, and the done set wins, so no reason is shown.
        std::map<int, QString> reasons;
        QString shown;
    } cases[] = {
        {"failed at its opening", {}, {0}, {{0, reason}}, reason},
        {"failed on a print", {}, {0}, {}, {}},
        {"completed once resumed", {0}, {}, {{0, reason}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        rig.queue(u"Song"_s, {{u"Print 1"_s}});
        PrintRunView run;
        run.doneSessions = c.done;
        run.failedSessions = c.failed;
        run.sessionFailures = c.reasons;
        BatchSessionCard *card = rig.card(0, run);
        // Looked up directly instead of through textOf(), because the label's text format is
        // checked too and there may be no label.
        auto *label = card->findChild<QLabel *>(u"sessionFailure"_s);
        EXPECT_EQ(label != nullptr ? label->text() : QString(), c.shown);
        if (label != nullptr) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST(BatchSessionCard, DetailsCountTheSelectedPrintsAndNameTheMixSource) {
    CardRig rig;
    // The source's name loses its "Active. " prefix on the card and reads "Mix Bus". Two of the
    // three prints are selected, hence "2 prints".
    rig.queue(u"Song"_s, {{u"A"_s}, {u"B"_s, false}, {u"C"_s}}, RouteOutput{u"Active. Mix Bus"_s, u"bus"_s});
    // Covers both empty values at once: no selected print gives "0 prints", and no mix source
    // gives "N/A".
    rig.queue(u"Demo"_s, {{u"A"_s, false}});
    EXPECT_EQ(textOf(rig.card(0, {}), u"sessionName"_s), u"Song"_s);
    EXPECT_EQ(textOf(rig.shown, u"sessionDetails"_s), u"2 prints \u2022 Mix Bus"_s);
    EXPECT_EQ(textOf(rig.card(1, {}), u"sessionDetails"_s), u"0 prints \u2022 N/A"_s);
}

// The small texts a new user reads on a card: the count's plural, a stopped session that is not
// "Active", an MP3 without a bit depth, and where a finished print's files went on Samply.
TEST(BatchSessionCard, SmallTextsReadAsAUserExpects) {
    // One outcome of each kind: done, failed and skipped. The row is expected to show the
    // outcome's text word for word in each case.
    const StepOutcome uploaded = StepOutcome::done(u"Uploaded to Samply project Demos"_s);
    const StepOutcome uploadFailed = StepOutcome::failed(u"Samply upload to Demos failed: Bad response: 500"_s);
    const StepOutcome notLoggedIn = StepOutcome::skipped(u"Not uploaded to Samply: you are not logged in to Samply"_s);
    const struct {
        const char *name;
        std::vector<QueuedPrint> prints;
        bool stopped;
        bool completed;
        // Also decides whether the print is done: the loop below marks it done exactly when an
        // outcome is given.
        std::optional<StepOutcome> upload;
        bool mp3;
        QString details;
        QString chip;
        QString format;
        QString uploadText;
    } cases[] = {
        {"one print", {{u"A"_s}}, false, false, std::nullopt, false, u"1 print \u2022 N/A"_s, u"Active"_s,
         u"44.1kHz  24Bit"_s, {}},
        {"two prints, one of three unselected", {{u"A"_s}, {u"B"_s, false}, {u"C"_s}}, false, false, std::nullopt,
         false, u"2 prints \u2022 N/A"_s, u"Active"_s, u"44.1kHz  24Bit"_s, {}},
        {"stopped", {{u"A"_s}}, true, false, std::nullopt, false, u"1 print \u2022 N/A"_s, u"Stopped"_s,
         u"44.1kHz  24Bit"_s, {}},
        {"an MP3 has no bit depth", {{u"A"_s}}, false, false, std::nullopt, true, u"1 print \u2022 N/A"_s,
         u"Active"_s, u"44.1kHz  MP3"_s, {}},
        {"done and uploaded", {{u"A"_s}}, false, false, uploaded, false, u"1 print \u2022 N/A"_s, u"Active"_s,
         u"44.1kHz  24Bit"_s, uploaded.text},
        {"completed and uploaded", {{u"A"_s}}, false, true, uploaded, false, u"1 print \u2022 N/A"_s,
         u"Completed"_s, u"44.1kHz  24Bit"_s, uploaded.text},
        {"the upload failed", {{u"A"_s}}, false, true, uploadFailed, false, u"1 print \u2022 N/A"_s,
         u"Completed"_s, u"44.1kHz  24Bit"_s, uploadFailed.text},
        {"not logged in", {{u"A"_s}}, false, true, notLoggedIn, false, u"1 print \u2022 N/A"_s, u"Completed"_s,
         u"44.1kHz  24Bit"_s, notLoggedIn.text},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        rig.formats({{44100, 24}});
        if (c.mp3) {
            // Only the audio format changes; the bit depth of 24 stays in the model. The chip must
            // therefore leave it out by itself and read "44.1kHz  MP3".
            rig.container.read(exportProvider)->multipleAudioFormats.front()->audioFormat = AudioFormat::mp3;
        }
        rig.queue(u"Song"_s, c.prints);
        PrintRunView run;
        PrintStates first = progress(rig.print(0, 0), false, c.upload.has_value());
        first.upload = c.upload;
        run.printStates = {first};
        // A finished session has its print states kept under its own index, apart from the states
        // of the session at work. Both get the same state here, so the upload text is expected
        // before and after completion.
        if (c.completed) {
            run.doneSessions = {0};
            run.finishedPrintStates[0] = {first};
        }
        run.stopped = c.stopped;
        // Rows exist only on an expanded card, so without this there would be no format or upload
        // text to read.
        run.expandedSessions = {0};
        BatchSessionCard *card = rig.card(0, run);
        EXPECT_EQ(textOf(card, u"sessionDetails"_s), c.details);
        EXPECT_EQ(textOf(card, u"sessionStatusChip"_s), c.chip);
        const auto rows = card->findChildren<QWidget *>(u"printRow"_s);
        // Stops the case here if there are no rows, because the lines below index the first one.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(chipTexts(rows[0], u"formatChip"_s), QStringList{c.format});
        EXPECT_EQ(textOf(rows[0], u"printUpload"_s), c.uploadText);
    }
}

TEST(BatchSessionCard, RowsShowEachSelectedPrintsProgress) {
    // Session 0 ("Song": A, unselected B, C, D) is the one the page works on unless a case says
    // otherwise; session 1 ("Demo") holds prints of the same names.
    const struct {
        const char *name;
        int index;
        std::set<int> done;
        std::set<int> failed;
        std::optional<int> opening;
        bool stopped;
        // Fills the kept print states of session 0. Without them a failed session shows each print
        // as "Queued", even though the current states say that A is done.
        bool keepOutcome;
        std::vector<Row> rows;
    } cases[] = {
        {"bouncing",
         0, {}, {}, std::nullopt, false, false,
         {{u"A"_s, u"Done"_s, {}}, {u"C"_s, u"Bouncing..."_s, {}}, {u"D"_s, u"Uploading..."_s, {}}}},
        {"stopped: the print at work waits again",
         0, {}, {}, std::nullopt, true, false,
         {{u"A"_s, u"Done"_s, {}}, {u"C"_s, u"Queued"_s, {}}, {u"D"_s, u"Queued"_s, {}}}},
        {"being opened: no progress yet",
         0, {}, {}, 0, false, false,
         {{u"A"_s, u"Queued"_s, {}}, {u"C"_s, u"Queued"_s, {}}, {u"D"_s, u"Queued"_s, {}}}},
        {"completed",
         0, {0}, {}, std::nullopt, false, false,
         {{u"A"_s, u"Completed"_s, {}}, {u"C"_s, u"Completed"_s, {}}, {u"D"_s, u"Completed"_s, {}}}},
        {"failed, its outcome kept",
         0, {}, {0}, std::nullopt, true, true,
         {{u"A"_s, u"Done"_s, {}}, {u"C"_s, u"Failed"_s, u"Disk full"_s}, {u"D"_s, u"Queued"_s, {}}}},
        {"failed before any print",
         0, {}, {0}, std::nullopt, true, false,
         {{u"A"_s, u"Queued"_s, {}}, {u"C"_s, u"Queued"_s, {}}, {u"D"_s, u"Queued"_s, {}}}},
        {"a later session shows none of the current progress",
         1, {}, {}, std::nullopt, false, false,
         {{u"A"_s, u"Queued"_s, {}}, {u"C"_s, u"Queued"_s, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        rig.queue(u"Song"_s, {{u"A"_s}, {u"B"_s, false}, {u"C"_s}, {u"D"_s}});
        rig.queue(u"Demo"_s, {{u"A"_s}, {u"C"_s}});
        PrintRunView run;
        // The overlapping flags test which one wins: A is bouncing and done and reads "Done", D is
        // bouncing and uploading and reads "Uploading...", and C is only bouncing. The positions
        // are 0, 2 and 3 because the unselected B holds 1.
        run.printStates = {progress(rig.print(0, 0), true, true), progress(rig.print(0, 2), true, false),
                           progress(rig.print(0, 3), true, false, true)};
        if (c.keepOutcome) {
            // These differ from the current states, so the rows reveal which set was used: C now
            // carries a failure and D has no flag, giving "Failed" with "Disk full" and "Queued".
            run.finishedPrintStates[0] = {progress(rig.print(0, 0), true, true),
                                          progress(rig.print(0, 2), false, false, false, u"Disk full"_s),
                                          progress(rig.print(0, 3), false, false)};
        }
        // Completion overrides the single states: with session 0 done, C and D read "Completed"
        // although their current states are unfinished.
        run.doneSessions = c.done;
        run.failedSessions = c.failed;
        run.openingSessionIndex = c.opening;
        run.stopped = c.stopped;
        run.expandedSessions = {c.index};
        EXPECT_EQ(rowsOf(rig.card(c.index, run)), c.rows);
    }
}

TEST(BatchSessionCard, PrintsOfOneNameShareTheFirstProgressAndAFoldedCardHasNoRows) {
    CardRig rig;
    rig.queue(u"Song"_s, {{u"Take"_s}, {u"Take"_s}});
    PrintRunView run;
    // The two states differ while the names are equal. Both rows read "Done", which shows that a
    // row finds its state by print name and takes the first match.
    run.printStates = {progress(rig.print(0, 0), true, true), progress(rig.print(0, 1), true, false)};
    run.expandedSessions = {0};
    EXPECT_EQ(rowsOf(rig.card(0, run)),
              (std::vector<Row>{{u"Take"_s, u"Done"_s, {}}, {u"Take"_s, u"Done"_s, {}}}));
    run.expandedSessions.clear();
    EXPECT_TRUE(rowsOf(rig.card(0, run)).empty());
    // The arrow's accessible name tells what a tap will do, so a folded card says "Expand".
    EXPECT_EQ(rig.shown->findChild<QWidget *>(u"expandArrow"_s)->accessibleName(), u"Expand"_s);
}

TEST(BatchSessionCard, EachRowNamesItsKindAndTheFirstThreeFormats) {
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> formats;
        // Rates are shown in kHz with one decimal, so 48000 gives "48.0kHz" and 22050, which is
        // 22.05, gives "22.1kHz".
        QStringList chips;
        // Counts the formats beyond the first three: five formats give "+2", while exactly three
        // give no extra chip.
        QStringList more;
    } cases[] = {
        {"five formats",
         {{44100, 24}, {48000, 16}, {96000, 32}, {88200, 24}, {192000, 24}},
         {u"44.1kHz  24Bit"_s, u"48.0kHz  16Bit"_s, u"96.0kHz  32Bit"_s},
         {u"+2"_s}},
        {"three formats", {{44100, 24}, {22050, 16}, {176400, 32}},
         {u"44.1kHz  24Bit"_s, u"22.1kHz  16Bit"_s, u"176.4kHz  32Bit"_s}, {}},
        {"none", {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        rig.formats(c.formats);
        rig.queue(u"Song"_s, {{u"Stems"_s, true, true}, {u"Mix"_s, true, false}});
        PrintRunView run;
        run.expandedSessions = {0};
        const auto rows = rig.card(0, run)->findChildren<QWidget *>(u"printRow"_s);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(chipTexts(rows[0], u"printKindChip"_s), QStringList{u"Individual"_s});
        EXPECT_EQ(chipTexts(rows[1], u"printKindChip"_s), QStringList{u"Grouped"_s});
        // The formats are app-wide, so both rows must show the same chips whatever their kind.
        for (QWidget *row : rows) {
            EXPECT_EQ(chipTexts(row, u"formatChip"_s), c.chips);
            EXPECT_EQ(chipTexts(row, u"moreFormatsChip"_s), c.more);
        }
    }
}

TEST(BatchSessionCard, ATapOnTheHeaderTogglesAndTheFolderButtonDoesNot) {
    QTemporaryDir folder;
    CardRig rig;
    // A location of false plus a path means a custom directory. It is a real temporary folder
    // because the button refuses one that does not exist.
    rig.queue(u"Song"_s, {{u"Print 1"_s}}, std::nullopt, LocationModel{false, folder.path()});
    PrintRunView run;
    run.doneSessions = {0};
    BatchSessionCard *card = rig.card(0, run);
    test::showForInput(rig.host);

    // The clicks go to children of the header, not to the card, so this also checks that a tap on
    // the name or the arrow still reaches the toggle, once per click.
    QTest::mouseClick(card->findChild<QLabel *>(u"sessionName"_s), Qt::LeftButton);
    QTest::mouseClick(card->findChild<QWidget *>(u"expandArrow"_s), Qt::LeftButton);
    EXPECT_EQ(rig.toggles, 2);

    auto *button = card->findChild<QAbstractButton *>(u"openSessionFolder"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), u"Open session folder"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    // Runs the event loop until the opener has been asked, so the test does not rely on the click
    // opening the folder at once.
    EXPECT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
    // Checked after the wait, so a toggle that arrived late from the button's click would be
    // noticed as well.
    EXPECT_EQ(rig.toggles, 2);
    EXPECT_EQ(rig.opener.opened, QStringList{QUrl::fromLocalFile(folder.path()).toString()});
}

// The folder button opens only one existing folder given by its full path: the custom
// directory, or else the "Bounced Files" folder beside the session file.
TEST(BatchSessionCard, OpenSessionFolderOpensTheBounceFolderOnly) {
    QTemporaryDir temp;
    const QString song = temp.filePath(u"Song"_s);
    const QString prints = temp.filePath(u"Prints"_s);
    ASSERT_TRUE(QDir().mkpath(song + u"/Bounced Files"_s));
    ASSERT_TRUE(QDir().mkpath(prints));
    const QString bounced = song + u"/Bounced Files"_s;
    const QString sessionFile = song + u"/Song.ptx"_s;
    const struct {
        const char *name;
        // The flag set to true means the session's own folder and leads to the same "Bounced
        // Files" path as having no location at all.
        std::optional<LocationModel> location;
        QString sessionPath;
        bool openerAnswers;
        QString opened;  // empty: nothing opened, an error logged
    } cases[] = {
        {"custom directory", LocationModel{false, prints}, sessionFile, true, prints},
        {"no location", std::nullopt, sessionFile, true, bounced},
        {"the session folder", LocationModel{true, {}}, sessionFile, true, bounced},
        {"no Bounced Files yet", std::nullopt, temp.filePath(u"Other/Other.ptx"_s), true, {}},
        {"a relative directory", LocationModel{false, u"Prints"_s}, sessionFile, true, {}},
        {"a relative session path", std::nullopt, u"Song.ptx"_s, true, {}},
        {"a file, not a folder", LocationModel{false, sessionFile}, sessionFile, true, {}},
        {"the opener fails", std::nullopt, sessionFile, false, {}},
    };
    // The session file must exist on disk, so that the case using it as a directory is refused for
    // being a file and not for being absent.
    QFile file(sessionFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        rig.opener.answer = c.openerAnswers;
        rig.queue(u"Song"_s, {{u"Print 1"_s}}, std::nullopt, c.location, c.sessionPath);
        PrintRunView run;
        // The folder button appears on a completed card, so without this the lookup below would
        // find nothing to click.
        run.doneSessions = {0};
        // Created before the click, so that an error logged straight away is captured.
        test::LogCapture log;
        auto *button = rig.card(0, run)->findChild<QAbstractButton *>(u"openSessionFolder"_s);
        button->click();
        const bool opensSomething = c.openerAnswers && !c.opened.isEmpty();
        EXPECT_TRUE(test::spinUntil([&] {
            // Waits for the signal that fits the case: a recorded URL on success, a logged error
            // otherwise. Waiting for a URL in a refused case would just run into the timeout.
            return opensSomething ? !rig.opener.opened.isEmpty() : log.contains(u"error opening folder: "_s);
        }));
        if (opensSomething) {
            EXPECT_EQ(rig.opener.opened, QStringList{QUrl::fromLocalFile(c.opened).toString()});
            EXPECT_FALSE(log.contains(u"error opening folder"_s));
        } else {
            EXPECT_TRUE(log.contains(u"error opening folder: "_s));
            // With a willing opener, a bad folder must be refused before the opener is asked, so
            // nothing may be recorded. When the opener itself refuses, one attempt is allowed.
            EXPECT_LE(rig.opener.opened.size(), c.openerAnswers ? 0 : 1);
        }
    }
}

// The cards of a run as the printing page stacks them, for docs/.
TEST(BatchSessionCard, Screenshot) {
    CardRig rig;
    rig.host.resize(720, 720);
    rig.formats({{48000, 24}, {44100, 16}, {96000, 24}, {48000, 32}});
    const RouteOutput mix{u"Mix Bus"_s, u"bus"_s};
    rig.queue(u"Midnight Drive"_s, {{u"Full Mix"_s}, {u"Stems"_s, true, true}}, mix);
    rig.queue(u"Old Demo"_s, {{u"Full Mix"_s}}, mix);
    rig.queue(u"Harbour Lights"_s, {{u"Full Mix"_s}, {u"Instrumental"_s}, {u"A Cappella"_s}}, mix);
    rig.queue(u"Paper Planes"_s, {{u"Full Mix"_s}, {u"TV Mix"_s}, {u"Stems"_s, true, true}}, mix);
    rig.queue(u"Northern Line"_s, {{u"Full Mix"_s}}, mix);
    PrintRunView run;
    run.doneSessions = {0};
    // Two kinds of failure: session 1 failed as a whole and has a reason of its own, session 2
    // failed on a print. With 0, 1 and 2 finished, session 3 is the active one.
    run.failedSessions = {1, 2};
    run.sessionFailures[1] = u"Pro Tools refused to open the session: The session is in use by another user"_s;
    run.expandedSessions = {2, 3};
    run.finishedPrintStates[2] = {progress(rig.print(2, 0), true, true),
                                  progress(rig.print(2, 1), false, false, false,
                                           u"PTSL timeout after 3600s for command ExportMix"_s),
                                  progress(rig.print(2, 2), false, false)};
    // The print still reads "Done" below: a failed upload does not turn a finished print into a
    // failed one.
    run.finishedPrintStates[2][0].upload =
        StepOutcome::failed(u"Samply upload to Harbour Lights failed: Bad response: 503"_s);
    // These belong to session 3, the one at work; the finished session 2 takes its rows from the
    // kept states above.
    run.printStates = {progress(rig.print(3, 0), true, true), progress(rig.print(3, 1), true, false, true),
                       progress(rig.print(3, 2), true, false)};
    run.printStates[0].upload = StepOutcome::done(u"Uploaded to Samply project Paper Planes"_s);
    for (int index = 0; index < 5; ++index) {
        // Built directly because rig.card() would delete the previous card each time. The host
        // owns them, and `shown` stays null.
        rig.host.layout()->addWidget(
            new BatchSessionCard(rig.context, index, rig.session(index), run, [] {}, &rig.host));
    }
    // Takes up the spare height below the last card, so the cards are not stretched to fill the
    // host.
    static_cast<QVBoxLayout *>(rig.host.layout())->addStretch();
    QPalette palette = rig.host.palette();
    palette.setColor(QPalette::Window, AppleHigTheme::defaults().windowBackground);
    rig.host.setPalette(palette);
    rig.host.setAutoFillBackground(true);
    test::showForInput(rig.host);
    // Children are listed in the order they were created, which is the queue's order here, so the
    // index of a card is also the index of its session.
    const QList<BatchSessionCard *> cards = rig.host.findChildren<BatchSessionCard *>();
    ASSERT_EQ(cards.size(), 5);
    // Every way a card can stand, each card whole and stacked in the queue's order.
    const QStringList chips{u"Completed"_s, u"Failed"_s, u"Failed"_s, u"Active"_s, u""_s};
    const std::vector<Row> rows[] = {
        {},
        {},
        {{u"Full Mix"_s, u"Done"_s, {}},
         {u"Instrumental"_s, u"Failed"_s, u"PTSL timeout after 3600s for command ExportMix"_s},
         {u"A Cappella"_s, u"Queued"_s, {}}},
        {{u"Full Mix"_s, u"Done"_s, {}}, {u"TV Mix"_s, u"Uploading..."_s, {}}, {u"Stems"_s, u"Bouncing..."_s, {}}},
        {},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(cards[i], u"sessionStatusChip"_s), chips[i]);
        // Sessions 0, 1 and 4 are not expanded, so their expected row lists are empty.
        EXPECT_EQ(rowsOf(cards[i]), rows[i]);
        EXPECT_TRUE(cards[i]->isVisible());
        // A card cut off by the host's edge would be cut off in the image too; adding content to
        // the cards may call for a taller host.
        EXPECT_TRUE(rig.host.rect().contains(cards[i]->geometry()));
        if (i > 0) {
            EXPECT_GE(cards[i]->geometry().top(), cards[i - 1]->geometry().bottom());
        }
    }
    EXPECT_EQ(textOf(cards[1], u"sessionDetails"_s), u"1 print \u2022 Mix Bus"_s);
    EXPECT_EQ(textOf(cards[3], u"printUpload"_s), u"Uploaded to Samply project Paper Planes"_s);
    // Session 1 is folded, so this also shows that a session's failure reason is visible without
    // expanding the card.
    EXPECT_EQ(textOf(cards[1], u"sessionFailure"_s),
              u"Pro Tools refused to open the session: The session is in use by another user"_s);
    test::saveScreenshot(rig.host, u"printing-session-cards.png"_s);
}

} // namespace
} // namespace kavrin
