#include "features/import/internal/wave_forms.h"

#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_player.h"
#include "fake_process_runner.h"
#include "features/import/internal/imported_track_card.h"
#include "features/import/internal/processed_track_card.h"
#include "features/import/internal/track_classification.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_peaks_fetcher.h"
#include "features/import/internal/waveform_scrubber.h"
#include "screenshot.h"
#include "import_screen_wiring.h"
#include "standin_http_server.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_context.h"
#include "ui/theme/readable_text_color.h"
#include "widget_harness.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A real-socket wait that is meant to end: seconds, never milliseconds.
constexpr int kWaveSocketWait = 10000;

// How the stand-in answers /wave for one point count.
enum class WaveAnswer { peaks, serverError, notNumbers };

// The list on a stand-in local server whose /wave answers one peak, the point count / 1000, so
// each answer tells which request it was; one count can be made to fail.
class WaveFormsTest : public ::testing::Test {
protected:
    WaveFormsTest() {
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock,
                                   .processes = processes,
                                   .makeLocalServer = [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                       return std::make_unique<LocalServerRepository>(server.baseUrl(), clock, bounds);
                                   },
                               }));
        // The flow as a finished pass leaves it.
        container.read(importStateFlowProvider)->setConvertingToMono(false);
        test::wireImportNeeds(context, standIns);
    }

    // Lets every answer out and waits for the fetches to end, so no client connection stays open
    // for the server to wait on.
    void TearDown() override {
        server.holdAnswers(false);
        if (list) {
            const auto peaks = list->peaks();
            list.reset();
            (void)QTest::qWaitFor([&] { return peaks->fetching() == 0; }, kWaveSocketWait);
        }
    }

    std::shared_ptr<Instrument> addTrack(const QString &name, std::optional<QString> original = std::nullopt) {
        auto track = Instrument::create({.color = 0xFF3A7BD5,
                                         .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                                         .name = name,
                                         .oldName = name + u".wav"_s,
                                         .type = u"Drums"_s});
        track->originalFilePath = std::move(original);
        store->addInstrument(track);
        return track;
    }

    void openList() {
        list = std::make_unique<WaveForms>(context);
        list->resize(900, 600);
    }

    // The /wave requests so far, as "file:points".
    QStringList waveRequests() {
        QStringList seen;
        for (const auto &request : server.requests()) {
            if (request.path == "/wave") {
                seen << QString::fromStdString(request.query.at("filename") + ":" + request.query.at("num_points"));
            }
        }
        return seen;
    }

    bool waitForRequests(qsizetype count) {
        return QTest::qWaitFor([&] { return waveRequests().size() >= count; }, kWaveSocketWait);
    }
    bool waitForHeld(int count) {
        return QTest::qWaitFor([&] { return server.heldNow() == count; }, kWaveSocketWait);
    }

    std::atomic<int> failingPoints{0};
    // Answers with as many peaks as asked for, not one.
    std::atomic<bool> fullLength{false};
    std::atomic<WaveAnswer> failure{WaveAnswer::serverError};
    test::StandinHttpServer server{[this](test::StandinHttpServer &self, httplib::Server &http) {
        http.Get("/wave", self.recorded([this](const httplib::Request &request, httplib::Response &response) {
            const int points = std::stoi(request.get_param_value("num_points"));
            const WaveAnswer answer = points == failingPoints ? failure.load() : WaveAnswer::peaks;
            if (answer == WaveAnswer::serverError) {
                response.status = 500;
                return;
            }
            const nlohmann::json peak = answer == WaveAnswer::peaks ? nlohmann::json(points / 1000.0) : nlohmann::json("x");
            // At full length the peaks that are no numbers end in one; the rest are numbers.
            const int count = fullLength ? points : 1;
            nlohmann::json wave = nlohmann::json::array();
            for (int i = 1; i < count; ++i) {
                wave.push_back(answer == WaveAnswer::peaks ? peak : nlohmann::json(0.5));
            }
            wave.push_back(peak);
            response.set_content(nlohmann::json{{"wave", std::move(wave)}}.dump(), "application/json");
        }));
    }};
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    // Installed by the tests that play; it outlives the list.
    test::FakePlayback playback;
    std::unique_ptr<WaveForms> list;
};

TEST_F(WaveFormsTest, ATrackAsksOnceForThreeResolutionsInOrderEachReplacingTheSamples) {
    server.holdAnswers(true);
    const auto kick = addTrack(u"Kick"_s);
    openList();
    test::showForInput(*list);

    const std::vector<std::vector<double>> expected{{1.0}, {10.0}, {30.0}};
    for (std::size_t step = 0; step < expected.size(); ++step) {
        ASSERT_TRUE(waitForHeld(1));
        // Repaints and rebuilds while the answer is out ask for nothing more.
        for (int i = 0; i < 5; ++i) {
            list->repaint();
            store->notifyListeners();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(waveRequests().size(), qsizetype(step + 1));
        ASSERT_TRUE(server.releaseNext());
        ASSERT_TRUE(QTest::qWaitFor([&] { return kick->samples == WavePeaks(expected[step]); }, kWaveSocketWait)) << step;
    }
    EXPECT_EQ(waveRequests(),
              (QStringList{u"/stems/Kick.wav:1000"_s, u"/stems/Kick.wav:10000"_s, u"/stems/Kick.wav:30000"_s}));

    // Done: later builds and repaints ask for nothing.
    store->notifyListeners();
    list->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(waveRequests().size(), 3);
}

TEST_F(WaveFormsTest, AConvertedTrackFetchesThePeaksOfItsStereoFile) {
    addTrack(u"Bass"_s, u"/stems/originals/Bass stereo & co.wav"_s);
    openList();
    ASSERT_TRUE(waitForRequests(3));
    // Read back decoded: the path went out percent-encoded and whole.
    EXPECT_EQ(waveRequests(), (QStringList{u"/stems/originals/Bass stereo & co.wav:1000"_s,
                                           u"/stems/originals/Bass stereo & co.wav:10000"_s,
                                           u"/stems/originals/Bass stereo & co.wav:30000"_s}));
}

// A file's peaks are asked for once its classification has read it (the local server then has
// them at hand); a placeholder asks for none. Outside a pass the three resolutions come in a row.
TEST_F(WaveFormsTest, ATrackAsksForItsPeaksOnceClassifiedThenForAllThreeInARow) {
    const auto kick = addTrack(u"Kick"_s);
    kick->type = u"pending"_s;
    addTrack(u"Snare"_s);
    openList();
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->peaks()->fetching() == 0; }, kWaveSocketWait));
    EXPECT_EQ(waveRequests(), (QStringList{u"/stems/Snare.wav:1000"_s, u"/stems/Snare.wav:10000"_s,
                                           u"/stems/Snare.wav:30000"_s}));
    EXPECT_TRUE(kick->samples.empty());

    kick->type = u"drums"_s;
    store->updateInstrument(kick);
    ASSERT_TRUE(waitForRequests(6));
    EXPECT_EQ(waveRequests().mid(3), (QStringList{u"/stems/Kick.wav:1000"_s, u"/stems/Kick.wav:10000"_s,
                                                  u"/stems/Kick.wav:30000"_s}));
}

// While a pass classifies, every track gets its coarse peaks and the finer ones wait, so the
// classification answers never queue behind tens of thousands of peaks.
TEST_F(WaveFormsTest, FinerPeaksWaitUntilThePassHasClassified) {
    const auto flow = container.read(importStateFlowProvider);
    flow->setClassifying(true);
    addTrack(u"Kick"_s);
    addTrack(u"Snare"_s);
    openList();
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->peaks()->heldBack() == 2; }, kWaveSocketWait));
    // Both fetch at once, so the server may hear them in either order.
    QStringList coarse = waveRequests();
    coarse.sort();
    EXPECT_EQ(coarse, (QStringList{u"/stems/Kick.wav:1000"_s, u"/stems/Snare.wav:1000"_s}));

    flow->setClassifying(false);
    ASSERT_TRUE(waitForRequests(6));
    const QStringList requests = waveRequests();
    for (const QString &track : {u"Kick"_s, u"Snare"_s}) {
        const QString file = u"/stems/"_s + track + u".wav:"_s;
        EXPECT_LT(requests.indexOf(file + u"10000"_s), requests.indexOf(file + u"30000"_s)) << track.toStdString();
    }
}

// Whatever goes wrong with the second request, the fetch ends there and the first peaks stay.
TEST_F(WaveFormsTest, AFailedSecondFetchKeepsTheFirstSamples) {
    const struct {
        const char *name;
        std::optional<WaveAnswer> answer; // none: no answer within the request's bound
    } cases[] = {
        {"server error", WaveAnswer::serverError},
        {"peaks that are no numbers", WaveAnswer::notNumbers},
        {"no answer in 30 s", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.reset();
        store->clearInstruments();
        const auto before = waveRequests().size();
        failingPoints = 10000;
        if (c.answer) {
            failure = *c.answer;
        }
        server.holdAnswers(!c.answer);
        const auto snare = addTrack(u"Snare"_s);
        openList();
        const auto peaks = list->peaks();
        if (!c.answer) {
            ASSERT_TRUE(waitForHeld(1));
            server.releaseNext();
            ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().size() == before + 2 && server.heldNow() == 1; },
                                        kWaveSocketWait));
            clock.advance(WavePeaksFetcher::kRequestLimit - 1ms);
            QCoreApplication::processEvents();
            EXPECT_EQ(peaks->fetching(), 1);
            // The bound counts from the moment the client saw the request go out, which the
            // server may see first.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    clock.advance(WavePeaksFetcher::kRequestLimit);
                    return peaks->fetching() == 0;
                },
                kWaveSocketWait));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return peaks->fetching() == 0; }, kWaveSocketWait));
        server.holdAnswers(false);
        EXPECT_EQ(waveRequests().mid(before), (QStringList{u"/stems/Snare.wav:1000"_s, u"/stems/Snare.wav:10000"_s}));
        EXPECT_EQ(snare->samples, WavePeaks{1.0});
    }
}

TEST_F(WaveFormsTest, FullLengthAnswersGiveEveryPeakAndABadOneKeepsThePeaksBefore) {
    fullLength = true;
    failure = WaveAnswer::notNumbers;
    const struct {
        const char *name;
        int failingPoints;
        std::vector<double> samples;
    } cases[] = {
        {"every answer good", 0, std::vector<double>(30000, 30.0)},
        {"a bad peak at the end of the longest", 30000, std::vector<double>(10000, 10.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.reset();
        store->clearInstruments();
        const auto before = waveRequests().size();
        failingPoints = c.failingPoints;
        const auto kick = addTrack(u"Kick"_s);
        openList();
        const auto peaks = list->peaks();
        ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().size() == before + 3 && peaks->fetching() == 0; },
                                    kWaveSocketWait));
        // Narrowed to the rows' width as it came.
        EXPECT_EQ(kick->samples, WavePeaks(c.samples, list->peakColumns()));
        EXPECT_EQ(kick->samples.points(), int(c.samples.size()));
    }
}

// Peaks that failed are not asked for at every layout, but the card asks again when the user
// plays or opens it.
TEST_F(WaveFormsTest, PeaksThatFailedAreAskedForAgainWhenTheCardIsPlayedOrOpened) {
    playback.install(container);
    failingPoints = 1000;
    failure = WaveAnswer::serverError;
    const auto kick = addTrack(u"Kick"_s);
    openList();
    test::showForInput(*list);
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->peaks()->fetching() == 0; }, kWaveSocketWait));
    for (int i = 0; i < 3; ++i) {
        store->notifyListeners();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(waveRequests().size(), 1);
    EXPECT_TRUE(kick->samples.empty());

    ImportedTrackSquare *card = list->rows().at(0)->importedCard();
    const struct {
        const char *action;
        QAbstractButton *button;
        std::vector<double> samples;
    } steps[] = {
        // Still failing: asked again, and again on the next press.
        {"play", card->playButton(), {}},
        {"open", card->openButton(), {}},
        // The server answers now: the coarse peaks and the finer ones come.
        {"open again", card->openButton(), {30.0}},
    };
    qsizetype asked = 1;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.action);
        if (!step.samples.empty()) {
            failingPoints = 0;
        }
        QTest::mouseClick(step.button, Qt::LeftButton);
        ASSERT_TRUE(waitForRequests(asked + 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->peaks()->fetching() == 0; }, kWaveSocketWait));
        asked = waveRequests().size();
        EXPECT_EQ(waveRequests().back(), step.samples.empty() ? u"/stems/Kick.wav:1000"_s : u"/stems/Kick.wav:30000"_s);
        EXPECT_EQ(kick->samples, WavePeaks(step.samples));
    }
    // Fetched: a further press asks for nothing.
    QTest::mouseClick(card->playButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(waveRequests().size(), asked);
}

TEST_F(WaveFormsTest, AtMostFourTracksFetchAtOnceTheRestInTheOrderTheyAsked) {
    server.holdAnswers(true);
    std::vector<std::shared_ptr<Instrument>> tracks;
    for (int i = 1; i <= 6; ++i) {
        tracks.push_back(addTrack(u"Track %1"_s.arg(i)));
    }
    openList();
    ASSERT_TRUE(waitForHeld(4));
    // Four connections: the server may see their first requests in any order.
    QStringList first = waveRequests();
    first.sort();
    EXPECT_EQ(first, (QStringList{u"/stems/Track 1.wav:1000"_s, u"/stems/Track 2.wav:1000"_s,
                                  u"/stems/Track 3.wav:1000"_s, u"/stems/Track 4.wav:1000"_s}));

    // One answer at a time, each once every track in flight has its request at the server: a slot
    // frees only when its track is done, and a fifth request would show up as held.
    const auto done = [&] {
        return int(std::count_if(tracks.begin(), tracks.end(),
                                 [](const auto &track) { return track->samples == WavePeaks{30.0}; }));
    };
    while (done() < 6) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldNow() == std::min(4, 6 - done()); }, kWaveSocketWait));
        if (done() < 6) {
            server.releaseNext();
        }
    }
    EXPECT_EQ(server.mostHeldAtOnce(), 4);
    QStringList firstAsks;
    for (const QString &request : waveRequests()) {
        if (request.endsWith(u":1000"_s)) {
            firstAsks << request.section(u':', 0, 0);
        }
    }
    ASSERT_EQ(firstAsks.size(), 6);
    EXPECT_EQ(firstAsks.mid(4), (QStringList{u"/stems/Track 5.wav"_s, u"/stems/Track 6.wav"_s}));
    EXPECT_EQ(waveRequests().size(), 18);
}

TEST_F(WaveFormsTest, AnAnswerForATrackThatLeftTheListIsDropped) {
    server.holdAnswers(true);
    std::vector<std::shared_ptr<Instrument>> tracks;
    for (int i = 1; i <= 5; ++i) {
        tracks.push_back(addTrack(u"Stem %1"_s.arg(i)));
    }
    openList();
    ASSERT_TRUE(waitForHeld(4));
    store->removeInstrument(u"/stems/Stem 1.wav"_s);
    ASSERT_TRUE(server.releaseNext([](const test::StandinRequest &request) {
        return request.query.at("filename") == "/stems/Stem 1.wav";
    }));
    // Its slot goes to the fifth track only once the dropped answer was handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().contains(u"/stems/Stem 5.wav:1000"_s); }, kWaveSocketWait));
    EXPECT_TRUE(tracks[0]->samples.empty());
    EXPECT_EQ(waveRequests().count(u"/stems/Stem 1.wav:10000"_s), 0);
    EXPECT_EQ(list->rowOf(tracks[0]->key), nullptr);
}

// Peaks are narrowed to the rows' width; when the window grows wider the finest peaks are asked for
// once more, narrowed to the new width, and a narrower window asks for nothing.
TEST_F(WaveFormsTest, AWiderWindowAsksForTheFinestPeaksAgainAtItsWidth) {
    fullLength = true;
    const auto kick = addTrack(u"Kick"_s);
    openList();
    test::showForInput(*list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().size() == 3 && list->peaks()->fetching() == 0; },
                                kWaveSocketWait));
    const int narrow = list->peakColumns();
    EXPECT_EQ(kick->samples.columns(), narrow);

    const struct {
        int windowWidth;
        qsizetype requests;
        int columns;
    } steps[] = {{1400, 4, 1400 / 2 - 92}, {1000, 4, 1400 / 2 - 92}, {1400, 4, 1400 / 2 - 92}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.windowWidth);
        list->resize(step.windowWidth, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().size() == step.requests && list->peaks()->fetching() == 0; },
                                    kWaveSocketWait));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(waveRequests().size(), step.requests);
        EXPECT_EQ(waveRequests().back(), u"/stems/Kick.wav:30000"_s);
        EXPECT_EQ(kick->samples, WavePeaks(std::vector<double>(30000, 30.0), step.columns));
    }
}

// Clearing the list lets go of every track it showed, peaks and all: neither its rows, its fetches,
// its player nor an opened, playing card keeps one.
TEST_F(WaveFormsTest, ClearingTheListLetsGoOfEveryTrack) {
    playback.install(container);
    fullLength = true;
    std::vector<std::weak_ptr<Instrument>> held;
    for (int i = 1; i <= 6; ++i) {
        held.push_back(addTrack(u"Track %1"_s.arg(i)));
    }
    openList();
    test::showForInput(*list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waveRequests().size() == 18 && list->peaks()->fetching() == 0; },
                                kWaveSocketWait));
    ImportedTrackSquare *card = list->rows().at(0)->importedCard();
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(list->rows().at(0)->importedCard()->playButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_NE(list->rows().at(0)->importedCard()->scrubber(), nullptr);

    QTest::mouseClick(list->bottomBar().clearButton(), Qt::LeftButton);
    const auto released = [&] {
        return std::all_of(held.begin(), held.end(), [](const auto &track) { return track.expired(); });
    };
    EXPECT_TRUE(QTest::qWaitFor(released, kWaveSocketWait));
    EXPECT_TRUE(list->rows().isEmpty());
}

TEST_F(WaveFormsTest, AnswersAfterTheListIsGoneAreDroppedAndItsHooksCleared) {
    server.holdAnswers(true);
    const auto vox = addTrack(u"Vox"_s);
    openList();
    const auto files = container.read(fileProvider);
    EXPECT_TRUE(files->onFilesAdded);
    EXPECT_TRUE(list->classification()->rebuild);
    const std::weak_ptr<TrackClassification> classification = list->classification();
    ASSERT_TRUE(waitForHeld(1));

    const auto peaks = list->peaks();
    list.reset();
    EXPECT_FALSE(files->onFilesAdded);
    EXPECT_TRUE(classification.expired() || !classification.lock()->rebuild);
    server.releaseNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peaks->fetching() == 0; }, kWaveSocketWait));
    EXPECT_TRUE(vox->samples.empty());
    EXPECT_EQ(waveRequests().size(), 1);
}

TEST_F(WaveFormsTest, RowsKeepTheirWidgetsThroughAReSortAndGoWithTheirTracks) {
    server.holdAnswers(true);
    const auto a = addTrack(u"A"_s);
    const auto b = addTrack(u"B"_s);
    const auto c = addTrack(u"C"_s);
    openList();
    // The rows come on the turn after the list's build.
    EXPECT_TRUE(list->rows().isEmpty());
    QCoreApplication::processEvents();
    const QList<TrackRow *> before = list->rows();
    ASSERT_EQ(before.size(), 3);

    store->setInstruments({c, a, b});
    QCoreApplication::processEvents();
    EXPECT_EQ(list->rows(), (QList<TrackRow *>{before[2], before[0], before[1]}));
    EXPECT_EQ(list->rowOf(c->key), before[2]);

    const QPointer<TrackRow> gone = before[0];
    store->removeInstrument(u"/stems/A.wav"_s);
    const auto d = addTrack(u"D"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone.isNull());
    ASSERT_EQ(list->rows().size(), 3);
    EXPECT_EQ(list->rows().mid(0, 2), (QList<TrackRow *>{before[2], before[1]}));
    EXPECT_EQ(list->rowOf(d->key), list->rows()[2]);
}

TEST_F(WaveFormsTest, ManyNotificationsInOneTurnMakeOneLayout) {
    server.holdAnswers(true);
    addTrack(u"Kick"_s);
    openList();
    QCoreApplication::processEvents();
    const int passes = list->layoutPasses();
    const auto flow = container.read(importStateFlowProvider);
    const auto files = container.read(fileProvider);
    for (int i = 0; i < 20; ++i) {
        store->notifyListeners();
        flow->setClassifying(i % 2 == 0);
        files->notifyListeners();
        list->classification()->rebuild();
    }
    EXPECT_EQ(list->layoutPasses(), passes);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->layoutPasses(), passes + 1);
    // The pass showed the stores as they ended.
    EXPECT_EQ(list->bottomBar().status().text, u"All 1 files have been processed"_s);
}

// What changes in place shows on the next pass: an answer on its own row, the session's rate and
// the DAW on every row; the rows stay where they were and the selected one stays selected.
TEST_F(WaveFormsTest, ChangesInPlaceShowOnTheirRowsWhichKeepTheirPlaces) {
    server.holdAnswers(true);
    const auto kick = addTrack(u"Kick"_s);
    const auto snare = addTrack(u"Snare"_s);
    for (const auto &track : {kick, snare}) {
        track->processed = true;
        track->info = Json{{"channels", 1}, {"sample_rate", 44100}, {"bit_depth", 16}};
    }
    snare->setIsSelected(true);
    openList();
    QCoreApplication::processEvents();
    const QList<TrackRow *> rows = list->rows();
    ASSERT_EQ(rows.size(), 2);
    const QColor selectedBorder = rows[1]->importedCard()->borderColour();
    ASSERT_NE(selectedBorder, rows[0]->importedCard()->borderColour());

    const auto session = container.read(sessionInfoProvider);
    const struct {
        const char *change;
        std::function<void()> make;
        QStringList names;
        QStringList rates;
    } steps[] = {
        {"an answer renames one track",
         [&] {
             kick->name = u"Kick In"_s;
             kick->nameText = kick->name;
             store->updateInstrument(kick);
         },
         {u"Kick In"_s, u"Snare"_s}, {u"44.1 kHz"_s, u"44.1 kHz"_s}},
        {"the session's rate changes", [&] { session->setSessionSampleRate(48000); },
         {u"Kick In"_s, u"Snare"_s}, {u"48.0 kHz"_s, u"48.0 kHz"_s}},
        {"the DAW becomes Logic Pro, which keeps each file's rate",
         [&] {
             const auto utility = container.read(utilityStatesProvider);
             utility->currentDaw = Daw::logicpro;
             utility->notifyListeners();
         },
         {u"Kick In"_s, u"Snare"_s}, {u"44.1 kHz"_s, u"44.1 kHz"_s}},
    };
    for (const auto &step : steps) {
        step.make();
        QCoreApplication::processEvents();
        EXPECT_EQ(list->rows(), rows) << step.change;
        const QStringList names{rows[0]->nameLabel()->text(), rows[1]->nameLabel()->text()};
        const QStringList rates{rows[0]->processedCard()->rateLabel()->text(),
                                rows[1]->processedCard()->rateLabel()->text()};
        EXPECT_EQ(names, step.names) << step.change;
        EXPECT_EQ(rates, step.rates) << step.change;
        EXPECT_EQ(rows[1]->importedCard()->borderColour(), selectedBorder) << step.change;
    }
}

TEST(ImportBarStatus, FollowsClassificationThenStereoToMonoThenDone) {
    const auto track = [](bool processed, bool hasF2m) {
        auto made = Instrument::create({.name = u"t"_s});
        made->processed = processed;
        made->hasF2m = hasF2m;
        return made;
    };
    const InstrumentNotifier::Tracks three{track(true, true), track(true, false), track(false, false)};
    const struct {
        bool classifying;
        bool converting;
        InstrumentNotifier::Tracks tracks;
        std::size_t files;
        ImportBarStatus expected;
    } cases[] = {
        {true, true, three, 5, {true, u"Processed 2 of 5 tracks..."_s}},
        {true, false, {}, 5, {true, u"Processed 0 of 5 tracks..."_s}},
        {false, true, three, 5, {true, u"Processing Stereo to Mono 1 of 3"_s}},
        {false, false, three, 5, {false, u"All 3 files have been processed"_s}},
        {false, false, {}, 0, {false, u"All 0 files have been processed"_s}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(importBarStatus(c.classifying, c.converting, c.tracks, c.files), c.expected) << c.expected.text.toStdString();
    }
}

// Peaks that look like a stem: a few hits fading out.
std::vector<double> hitsPeaks(int hits, double decay) {
    std::vector<double> peaks;
    for (int i = 0; i < 600; ++i) {
        const double phase = std::fmod(i * hits / 600.0, 1.0);
        peaks.push_back(std::exp(-phase * decay) * (0.55 + 0.45 * std::abs(std::sin(i * 0.37))));
    }
    return peaks;
}

TEST_F(WaveFormsTest, ClassifiedRowsShowNameOnClassColourFactsAndWaveform) {
    test::InstalledTheme theme;
    const auto flow = container.read(importStateFlowProvider);
    const struct {
        QString file;
        QString name;
        QString type;
        quint32 colour;
        Json info;
        int hits;
    } stems[] = {
        {u"KICK_IN.wav"_s, u"Kick In"_s, u"Drums"_s, 0xFFE53935,
         {{"duration", 192.4}, {"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}}, 32},
        {u"snr top.wav"_s, u"Snare Top"_s, u"Drums"_s, 0xFFE53935,
         {{"duration", 192.4}, {"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}}, 16},
        {u"Bass DI.wav"_s, u"Bass DI"_s, u"Bass"_s, 0xFFFDD835,
         {{"duration", 192.4}, {"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24}}, 4},
        {u"GTR L.aif"_s, u"Electric Guitar"_s, u"Guitars"_s, 0xFF43A047,
         {{"duration", 64.0}, {"channels", 2}, {"sample_rate", 44100}, {"bit_depth", 16}}, 8},
        {u"leadvox.wav"_s, u"Lead Vox"_s, u"Vocals"_s, 0xFF8E24AA,
         {{"duration", 185.0}, {"channels", 1}, {"sample_rate", 96000}, {"bit_depth", 32}}, 3},
        {u"pad_wide.mp3"_s, u"pad_wide"_s, u"pending"_s, 0xFF000000, Json::object(), 0},
    };
    for (const auto &stem : stems) {
        auto track = Instrument::create({.color = stem.colour,
                                         .file = ExtendedFile::fromPath(u"/stems/"_s + stem.file),
                                         .info = stem.info,
                                         .name = stem.name,
                                         .oldName = stem.file,
                                         .type = stem.type});
        track->processed = stem.type != u"pending"_s;
        // Open rows show their strip; the pending one has none yet.
        track->isopened = stem.file == u"KICK_IN.wav"_s || stem.type == u"pending"_s;
        if (stem.hits > 0) {
            track->samples = WavePeaks(hitsPeaks(stem.hits, 4.0));
        }
        store->addInstrument(track);
    }
    std::vector<InstrumentFile> files;
    for (const auto &track : store->tracks) {
        files.push_back(track->file);
    }
    container.read(fileProvider)->addFiles(files);
    flow->setClassifying(true);
    server.holdAnswers(true);
    openList();
    list->resize(1000, 640);
    test::showForInput(*list);

    const QList<TrackRow *> rows = list->rows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->nameLabel()->text(), u"Kick In"_s);
    EXPECT_EQ(rows[0]->fileLabel()->text(), u"KICK_IN.wav"_s);
    const auto factsOf = [&](int row) {
        const ImportedTrackSquare *card = rows[row]->importedCard();
        return QStringList{card->channelsLabel()->text(), card->rateLabel()->text(), card->depthLabel()->text()};
    };
    EXPECT_EQ(factsOf(0), (QStringList{u"Mono"_s, u"48.0 kHz"_s, u"24 bit"_s}));
    EXPECT_EQ(factsOf(3), (QStringList{u"Stereo"_s, u"44.1 kHz"_s, u"16 bit"_s}));
    EXPECT_FALSE(rows[0]->isPending());
    EXPECT_TRUE(rows[5]->isPending());
    EXPECT_FALSE(rows[5]->importedCard()->factsLine()->isVisible());
    // The processed card is filled with the class colour at 45 %.
    for (int i : {0, 2}) {
        ProcessedTrackCard *card = rows[i]->processedCard();
        const QColor fill = card->grab().toImage().pixelColor(card->width() / 2, 40);
        const QColor colour = QColor::fromRgba(stems[i].colour);
        // grab() paints the window's background under it.
        const QColor under = card->palette().color(QPalette::Window);
        const auto blend = [](int top, int bottom) { return int(std::lround(top * 0.45 + bottom * 0.55)); };
        EXPECT_NEAR(fill.red(), blend(colour.red(), under.red()), 3);
        EXPECT_NEAR(fill.green(), blend(colour.green(), under.green()), 3);
        EXPECT_NEAR(fill.blue(), blend(colour.blue(), under.blue()), 3);
    }
    // The open row draws its peaks; the pending one, still waiting for its class, draws no strip.
    const auto inkedColumns = [](QWidget *view) {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int lit = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) > 0 && image.pixelColor(x, y).lightness() > 60) {
                    ++lit;
                    break;
                }
            }
        }
        return lit;
    };
    ASSERT_NE(rows[0]->importedCard()->scrubber(), nullptr);
    EXPECT_GT(inkedColumns(rows[0]->importedCard()->scrubber()), rows[0]->importedCard()->scrubber()->width() / 2);
    EXPECT_EQ(rows[5]->importedCard()->scrubber(), nullptr);
    EXPECT_EQ(list->bottomBar().status().text, u"Processed 5 of 6 tracks..."_s);
    test::saveScreenshot(*list, u"kavrin-import-classified.png"_s);

    flow->setClassifying(false);
    flow->setConvertingToMono(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->bottomBar().status(), (ImportBarStatus{false, u"All 6 files have been processed"_s}));
}

} // namespace
} // namespace kavrin
