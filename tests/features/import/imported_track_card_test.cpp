/*
 * Tests the cards of imported tracks inside the real WaveForms list: playing, opening, scrubbing,
 * the drawn peaks and the line of facts. A test adds tracks to the store, opens the list, presses
 * a card's buttons, and reads the outcome from the track, the widgets and the calls recorded by
 * the fake player. Peaks come from a real local server reading WAV files on disk, so they are
 * waited for in real time, whereas playback moves when a test reports a position or ticks a frame.
 * The table test checks importedTrackFacts by itself, without a list.
 */
#include "features/import/internal/imported_track_card.h"

#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_player.h"
#include "fake_process_runner.h"
#include "features/import/internal/track_facts.h"
#include "features/import/internal/track_row.h"
#include "features/import/internal/wave_forms.h"
#include "features/import/internal/wave_peaks_fetcher.h"
#include "features/import/internal/waveform_scrubber.h"
#include "import_screen_wiring.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "screenshot.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/shell/app_context.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "wav_files.h"
#include "widget_harness.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A real-socket wait that is meant to end: seconds, never milliseconds.
constexpr int kSocketWait = 10000;
// Fixed because the strip's and the name's expected widths are worked out from it.
constexpr int kWindowWidth = 1000;

// The stated duration is 30 seconds whatever the file holds, so positions, which are in
// milliseconds, are measured against 30000. Silence is given as the text "True" or "False", not as
// a JSON boolean.
Json facts(int channels, int rate, int depth, bool silent = false) {
    return Json{{"duration", 30.0},
                {"channels", channels},
                {"sample_rate", rate},
                {"bit_depth", depth},
                {"is_silence", silent ? "True" : "False"}};
}

// The list on the real local server, which reads the peaks of real files, with the fake player
// and hand-ticked frames.
class ImportedCardTest : public ::testing::Test {
protected:
    // The local server is made on demand against the child process's address, with the bounds the
    // caller asks for. The lambda captures the fixture, so it may be called just while the fixture
    // lives.
    ImportedCardTest() {
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock,
                                   .processes = processes,
                                   .makeLocalServer = [this](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                       return std::make_unique<LocalServerRepository>(server.address(), clock, bounds);
                                   },
                               }));
        playback.install(container);
        container.read(importStateFlowProvider)->setConvertingToMono(false);
    }

    // The peaks fetcher is held past the list's end so that requests still under way can be waited
    // for. The server and the clock they use are members, destroyed after this returns.
    void TearDown() override {
        if (list) {
            const auto peaks = list->peaks();
            list.reset();
            (void)QTest::qWaitFor([&] { return peaks->fetching() == 0; }, kSocketWait);
        }
    }

    // A classified track of a one-second stereo tone on disk; with `hits`, four fading hits.
    std::shared_ptr<Instrument> addTrack(const QString &name, Json info = facts(2, 48000, 24), bool hits = false) {
        const QString path = folder.filePath(name + u".wav"_s);
        const auto sample = [hits](int frame) {
            // The phase runs from 0 to 1 over 12000 frames, a quarter of a second at 48000 frames
            // a second, so 48000 frames hold four hits. Within a hit the level falls from 1
            // through about 0.08 at frame 6000 to under 0.01 at the end.
            const double fade = hits ? std::exp(-std::fmod(frame / 12000.0, 1.0) * 5.0) : 1.0;
            return static_cast<std::int16_t>(test::tone(frame) * fade);
        };
        // The file is the same length and stereo whatever `info` claims; the facts on the card
        // come from `info`, so the two need not agree.
        test::writeWav16(path, 2, test::stereoFrames(48000, sample, sample));
        auto track = Instrument::create({.color = 0xFF3A7BD5,
                                         .file = ExtendedFile::fromPath(path),
                                         .info = std::move(info),
                                         .name = name,
                                         .oldName = name + u".wav"_s,
                                         .type = u"drums"_s});
        track->processed = true;
        store->addInstrument(track);
        return track;
    }

    void openList() {
        // Call this after adding the tracks a test needs at the start; cards exist once the list
        // does.
        list = std::make_unique<WaveForms>(test::wireImportNeeds(context, standIns));
        list->resize(kWindowWidth, 700);
        test::showForInput(*list);
    }

    // The card is looked up by key on each call, so after a rebuild a test gets the row the list
    // has now and not an older one.
    ImportedTrackSquare *card(const std::shared_ptr<Instrument> &track) const {
        return list->rowOf(track->key)->importedCard();
    }

    // The list rebuilds at the next turn of the event loop.
    static void settle() {
        // Two turns, so that work queued during the first also gets its chance before a test
        // looks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Clicks and then lets the list rebuild, so the checks that follow see the new state.
    void press(QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // The path as the player's recorded "source" calls spell it.
    static QString pathOf(const std::shared_ptr<Instrument> &track) { return fileDisplayPath(track->file); }

    // Order matters on destruction: the list goes first, and the server and the folder with the
    // files go last.
    QTemporaryDir folder;
    test::LocalServerChild server;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    test::FakePlayback playback;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    std::unique_ptr<WaveForms> list;
};

TEST_F(ImportedCardTest, OpeningBWhileAPlaysClosesAAndStartsBFromItsOwnPosition) {
    const auto a = addTrack(u"A"_s);
    const auto b = addTrack(u"B"_s);
    // Set before the list opens, so B has a place of its own to start from: 4 seconds in.
    b->position = 4000.0;
    openList();
    test::FakePlayer &player = *playback.player;

    press(card(a)->playButton());
    EXPECT_TRUE(a->isplaying);
    EXPECT_TRUE(a->isopened);
    // takeCalls hands over the record and empties it, so a later check sees just what came after.
    // A has no kept place, hence no seek.
    EXPECT_EQ(player.takeCalls(), (QStringList{u"source "_s + pathOf(a), u"resume"_s}));
    EXPECT_EQ(card(a)->height(), ImportedTrackSquare::kOpenHeight);
    EXPECT_EQ(card(a)->playButton()->glyph(), CardGlyphButton::Glyph::pause);
    ASSERT_NE(card(a)->scrubber(), nullptr);
    EXPECT_TRUE(card(a)->scrubber()->params().isActive);
    // Gives A a place while it plays, so the check that it is dropped has something to lose.
    player.reportPosition(2500);

    // Pressing the open button while another card plays hands playback over as well as opening the
    // card.
    press(card(b)->openButton());
    EXPECT_FALSE(a->isopened);
    EXPECT_FALSE(a->isplaying);
    // Another file took the player: A's place is not kept.
    EXPECT_FALSE(a->position.has_value());
    EXPECT_TRUE(b->isopened);
    EXPECT_TRUE(b->isplaying);
    // The seek stands between the source and the resume, so B is heard from its place and not from
    // the start.
    EXPECT_EQ(player.takeCalls(), (QStringList{u"source "_s + pathOf(b), u"seek 4000"_s, u"resume"_s}));
    EXPECT_EQ(card(a)->height(), ImportedTrackSquare::kClosedHeight);
    EXPECT_EQ(card(a)->scrubber(), nullptr);
    EXPECT_EQ(card(a)->playButton()->glyph(), CardGlyphButton::Glyph::play);
    ASSERT_NE(card(b)->scrubber(), nullptr);
    // 4000 ms of the stated 30000 ms, about 0.133 of the strip.
    EXPECT_DOUBLE_EQ(card(b)->scrubber()->fraction(), 4000.0 / 30000.0);
    EXPECT_EQ(card(b)->openButton()->glyph(), CardGlyphButton::Glyph::chevronUp);
}

TEST_F(ImportedCardTest, PauseKeepsThePlaceAndTheEndOfTheFileStartsAgainFromZero) {
    const auto kick = addTrack(u"Kick"_s);
    openList();
    test::FakePlayer &player = *playback.player;
    const QString source = u"source "_s + pathOf(kick);

    press(card(kick)->playButton());
    // The place reported last before the pause is the one the track must keep.
    player.reportPosition(12300);
    press(card(kick)->playButton());
    EXPECT_FALSE(kick->isplaying);
    EXPECT_EQ(kick->position, 12300.0);
    // Paused, the card stays open.
    EXPECT_TRUE(kick->isopened);
    // Drops the calls of the first play and the pause, leaving the next check with the replay
    // alone.
    player.takeCalls();

    press(card(kick)->playButton());
    // Resuming after a pause loads the source again, so the kept place has to be sought anew.
    EXPECT_EQ(player.takeCalls(), (QStringList{source, u"seek 12300"_s, u"resume"_s}));
    WaveformScrubber *strip = card(kick)->scrubber();
    ASSERT_NE(strip, nullptr);
    player.reportPosition(29900);
    // The cast is unchecked: it relies on the fixture's playback having given the strip a
    // hand-ticked ticker.
    auto &ticker = static_cast<test::ManualFrameTicker &>(strip->ticker());
    ticker.tick(60ms);
    ticker.tick(200ms);
    player.reachEnd();
    settle();
    // Reaching the end writes a place of 0 and does not clear it, unlike the handover to another
    // file, where no place is left.
    EXPECT_EQ(kick->position, 0.0);
    EXPECT_FALSE(kick->isplaying);
    EXPECT_EQ(card(kick)->playButton()->glyph(), CardGlyphButton::Glyph::play);
    EXPECT_DOUBLE_EQ(card(kick)->scrubber()->fraction(), 0);

    press(card(kick)->playButton());
    // A place of 0 needs no seek, so the source is followed directly by the resume.
    EXPECT_EQ(player.takeCalls(), (QStringList{source, u"resume"_s}));
}

// A press on an open card that is not playing moves its own place only.
TEST_F(ImportedCardTest, APressOnAStripNotPlayingKeepsItsPlaceForTheNextPlay) {
    const auto a = addTrack(u"A"_s);
    const auto b = addTrack(u"B"_s);
    openList();
    test::FakePlayer &player = *playback.player;
    // A is opened while nothing else plays and B is then started from its play button, which
    // leaves A open but silent. The two asserts guard that setup, since the rest means nothing
    // without it.
    press(card(a)->openButton());
    press(card(b)->playButton());
    ASSERT_TRUE(a->isopened);
    ASSERT_FALSE(a->isplaying);
    player.takeCalls();

    WaveformScrubber *strip = card(a)->scrubber();
    ASSERT_NE(strip, nullptr);
    // A click at half the width means 15000 of 30000 ms. The tolerance below is the time one pixel
    // covers, about 74 ms on a strip 408 pixels wide.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, WaveformScrubber::kHeight / 2));
    settle();
    // No call at all reaches the player: B plays on undisturbed while A's place moves.
    EXPECT_TRUE(player.takeCalls().isEmpty());
    EXPECT_TRUE(b->isplaying);
    EXPECT_NEAR(*a->position, 15000, 30000.0 / strip->width());

    press(card(a)->playButton());
    // The place is a fraction of a millisecond in general, so the expected seek is rounded to a
    // whole number.
    EXPECT_EQ(player.takeCalls(),
              (QStringList{u"source "_s + pathOf(a), u"seek %1"_s.arg(std::llround(*a->position)), u"resume"_s}));
}

TEST_F(ImportedCardTest, AFileThePlayerCannotOpenIsLoggedAndStopsItsCard) {
    test::LogCapture log;
    const auto broken = addTrack(u"Broken"_s);
    openList();
    test::FakePlayer &player = *playback.player;
    // Holds the load back until load() is called, which gives the test a moment between the press
    // and the failure.
    player.loadAtOnce = false;
    player.unreadable << pathOf(broken);

    press(card(broken)->playButton());
    // The card shows pause at once, before it is known whether the file opens.
    EXPECT_EQ(card(broken)->playButton()->glyph(), CardGlyphButton::Glyph::pause);
    player.load();
    settle();
    // The failure arrives after the press, and it must take back the playing state as well as the
    // glyph.
    EXPECT_FALSE(broken->isplaying);
    EXPECT_EQ(card(broken)->playButton()->glyph(), CardGlyphButton::Glyph::play);
    EXPECT_TRUE(log.contains(u"Could not play "_s + pathOf(broken) + u": Could not open file"_s));
}

TEST_F(ImportedCardTest, TheOpenStripDrawsThePeaksTheLocalServerRead) {
    test::InstalledTheme theme;
    const auto kick = addTrack(u"Kick In"_s, facts(1, 48000, 24), true);
    // This row and the next are not checked by the test; they put a selected track and a silent
    // one into the saved picture.
    addTrack(u"Gtr L"_s, facts(2, 44100, 24))->setIsSelected(true);
    addTrack(u"Room"_s, facts(2, 48000, 24, true));
    container.read(sessionInfoProvider)->setSessionSampleRate(48000);
    openList();
    press(card(kick)->playButton());
    // The peaks arrive from another process, so this is a wait on real time, ended when the full
    // count of points is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kick->samples.points() == 30000; }, kSocketWait));
    settle();
    WaveformScrubber *strip = card(kick)->scrubber();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->params().samples, kick->samples);
    // Widths come from half the window's.
    EXPECT_EQ(strip->width(), kWindowWidth / 2 - 92);
    EXPECT_EQ(card(kick)->nameLabel()->width(), kWindowWidth / 2 - 188);
    // The image starts transparent and the strip is rendered without its window background, so
    // what has alpha afterwards was drawn by the strip or its children.
    QImage shot(strip->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    strip->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Counts columns, not pixels: the break leaves a column at its first bright, opaque enough
    // pixel. On a strip 408 wide more than 306 columns must be inked.
    int inked = 0;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x, y).alpha() > 60 && shot.pixelColor(x, y).lightness() > 150) {
                ++inked;
                break;
            }
        }
    }
    EXPECT_GT(inked, shot.width() * 3 / 4);

    // Puts the playhead a little past a third of the way along for the picture; the tick lets the
    // strip take up the new position.
    playback.player->reportPosition(11000);
    static_cast<test::ManualFrameTicker &>(strip->ticker()).tick(0ms);
    test::saveScreenshot(*list, u"kavrin-import-playing-card.png"_s);
}

// Whatever comes first, the session's rate or the list, and whether the row is selected: a rate
// that differs shows in the error colour, as drawn.
TEST_F(ImportedCardTest, ARateThatDiffersFromTheSessionsIsDrawnInTheErrorColour) {
    test::InstalledTheme theme;
    // The session's rate is known before the list opens, so the cards must pick it up when they
    // are built. The later test on an open list covers the other order.
    container.read(sessionInfoProvider)->setSessionSampleRate(48000);
    const auto plain = addTrack(u"Gtr R"_s, facts(2, 44100, 24));
    const auto selected = addTrack(u"Gtr L"_s, facts(2, 44100, 24));
    selected->setIsSelected(true);
    const auto matching = addTrack(u"Kick"_s, facts(1, 48000, 24));
    openList();
    settle();
    const QColor red = AppleHigTheme::defaults().errorRed;
    // The share of the label's inked pixels drawn in the error colour.
    const auto redShare = [&](const std::shared_ptr<Instrument> &track) {
        QLabel *rate = card(track)->rateLabel();
        EXPECT_TRUE(rate->isVisible());
        const QImage shot = rate->grab().toImage();
        int inked = 0;
        int reds = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor seen = shot.pixelColor(x, y);
                // The corner pixel stands for the background, and whatever is within 40 of its
                // lightness is skipped. This works for selected rows too, whose background
                // differs.
                const QColor back = shot.pixelColor(0, 0);
                if (std::abs(seen.lightness() - back.lightness()) < 40) {
                    continue;
                }
                ++inked;
                // The limits are loose because the edges of the letters are blended with the
                // background and are not the exact error colour.
                reds += seen.red() > 180 && seen.green() < 120 && seen.blue() < 120 ? 1 : 0;
            }
        }
        // A label that drew nothing gives 0, which fails the check for more than half and avoids a
        // division by zero.
        return inked > 0 ? double(reds) / inked : 0.0;
    };
    for (const auto &track : {plain, selected}) {
        SCOPED_TRACE(track->oldName.toStdString());
        // The palette alone does not prove what is painted, since a style sheet can override it,
        // so the pixels are counted as well.
        EXPECT_EQ(card(track)->rateLabel()->palette().color(QPalette::WindowText), red);
        EXPECT_GT(redShare(track), 0.5);
    }
    EXPECT_NE(card(matching)->rateLabel()->palette().color(QPalette::WindowText), red);
    EXPECT_LT(redShare(matching), 0.1);
}

TEST(ImportedTrackFactsTable, ChannelsRateAndDepth) {
    // Builds a track from its facts alone. `converted` fills the type in f2m, which takes the
    // place of the channel count: two channels with "Hard Panned Left" read "Hard Panned L".
    const auto track = [](Json info, const char *converted = nullptr) {
        auto made = Instrument::create({.info = std::move(info), .name = u"t"_s});
        if (converted != nullptr) {
            made->f2m = Json{{"type", converted}};
        }
        return made;
    };
    // A mismatch needs a Pro Tools session with a known rate that differs: 44100 against 48000 is
    // flagged here, but not under Logic Pro or when sampleRateHz is left unset.
    const SessionFormat proTools48{.currentDaw = Daw::protools, .sampleRateHz = 48000};
    const SessionFormat logic48{.currentDaw = Daw::logicpro, .sampleRateHz = 48000};
    const SessionFormat noSession{.currentDaw = Daw::protools};
    // The rate keeps at least one decimal, so 48000 gives "48.0 kHz" and 22050 gives "22.05 kHz".
    // Silence replaces the rate's text and empties the depth, and a missing rate leaves its text
    // empty without counting as a mismatch.
    const struct {
        const char *name;
        std::shared_ptr<Instrument> track;
        SessionFormat session;
        ImportedTrackFacts expected;
    } cases[] = {
        {"mono", track(facts(1, 48000, 24)), proTools48, {u"Mono"_s, u"48.0 kHz"_s, false, u"24 bit"_s}},
        {"stereo", track(facts(2, 48000, 16)), proTools48, {u"Stereo"_s, u"48.0 kHz"_s, false, u"16 bit"_s}},
        {"six channels", track(facts(6, 48000, 24)), proTools48, {u"6 ch"_s, u"48.0 kHz"_s, false, u"24 bit"_s}},
        {"eight channels as text", track(Json{{"channels", "8"}, {"sample_rate", 48000}, {"bit_depth", 24}}),
         proTools48, {u"8 ch"_s, u"48.0 kHz"_s, false, u"24 bit"_s}},
        {"hard panned left", track(facts(2, 48000, 24), "Hard Panned Left"), proTools48,
         {u"Hard Panned L"_s, u"48.0 kHz"_s, false, u"24 bit"_s}},
        {"silent", track(facts(2, 48000, 24, true)), proTools48, {u"Stereo"_s, u"Empty audio file"_s, false, {}}},
        {"44.1 in a 48 kHz Pro Tools session", track(facts(2, 44100, 24)), proTools48,
         {u"Stereo"_s, u"44.1 kHz"_s, true, u"24 bit"_s}},
        {"44.1 under Logic Pro", track(facts(2, 44100, 24)), logic48, {u"Stereo"_s, u"44.1 kHz"_s, false, u"24 bit"_s}},
        {"22.05 without a session", track(facts(1, 22050, 8)), noSession,
         {u"Mono"_s, u"22.05 kHz"_s, false, u"8 bit"_s}},
        {"no rate", track(Json{{"channels", 2}, {"bit_depth", 24}}), proTools48, {u"Stereo"_s, {}, false, u"24 bit"_s}},
    };
    for (const auto &c : cases) {
        // The compared fields are checked one by one, so a failure names the fact that is wrong
        // along with the case.
        SCOPED_TRACE(c.name);
        const ImportedTrackFacts got = importedTrackFacts(*c.track, c.session);
        EXPECT_EQ(got.channels, c.expected.channels);
        EXPECT_EQ(got.rate, c.expected.rate);
        EXPECT_EQ(got.rateMismatch, c.expected.rateMismatch);
        EXPECT_EQ(got.depth, c.expected.depth);
    }
}

// The card redraws its facts when the session or the DAW changes, which rebuild no row.
TEST_F(ImportedCardTest, TheRateTakesTheErrorColourOnlyAgainstAnOpenProToolsSession) {
    test::InstalledTheme theme;
    const auto file = addTrack(u"Gtr"_s, facts(2, 44100, 24));
    // Turned into a pending track before the list opens: no facts, the pending type, and not yet
    // processed.
    const auto pending = addTrack(u"Pad"_s, Json::object());
    pending->type = u"pending"_s;
    pending->processed = false;
    const auto silent = addTrack(u"Room"_s, facts(1, 48000, 24, true));
    openList();
    const AppleHigTheme colours = AppleHigTheme::defaults();
    // The pointer is kept through the session changes below, which is sound because they rebuild
    // no row.
    QLabel *rate = card(file)->rateLabel();
    // Compared as rgba values, since QColor's own equality also takes the colour's spec into
    // account.
    const auto rateColour = [&] { return rate->palette().color(QPalette::WindowText).rgba(); };
    ASSERT_TRUE(card(file)->factsLine()->isVisible());
    EXPECT_EQ(rate->text(), u"44.1 kHz"_s);
    // No session rate has been set yet, so there is nothing to differ from.
    EXPECT_EQ(rateColour(), colours.secondaryLabel.rgba());

    const auto session = container.read(sessionInfoProvider);
    const auto utility = container.read(utilityStatesProvider);
    session->setSessionSampleRate(48000);
    // Read without settling: the colour must change as part of the setter's call, not at a later
    // turn of the loop.
    EXPECT_EQ(rateColour(), colours.errorRed.rgba());
    utility->setDawSession(Daw::logicpro);
    EXPECT_EQ(rateColour(), colours.secondaryLabel.rgba());
    utility->setDawSession(Daw::protools);
    // Pro Tools is put back first, so the plain colour that follows comes from the matching rate
    // and not from the other DAW.
    session->setSessionSampleRate(44100);
    EXPECT_EQ(rateColour(), colours.secondaryLabel.rgba());

    // Pending: a spinner and no facts; play already works.
    EXPECT_TRUE(card(pending)->showsSpinner());
    EXPECT_FALSE(card(pending)->factsLine()->isVisible());
    // Silent: grey box, and the rate says why.
    EXPECT_EQ(card(silent)->borderColour().rgba(), ImportedTrackSquare::kSilentBorder);
    EXPECT_EQ(card(silent)->fillColour().rgba(), ImportedTrackSquare::kSilentFill);
    EXPECT_EQ(card(silent)->rateLabel()->text(), u"Empty audio file"_s);
    EXPECT_FALSE(card(silent)->depthLabel()->isVisible());
    // Selected: the light accent border.
    EXPECT_EQ(card(file)->borderColour(), colours.sidebarBackground);
    // Selection too must show at once, with no turn of the event loop in between.
    file->setIsSelected(true);
    EXPECT_EQ(card(file)->borderColour(), colours.brandAccentSoft);
}

} // namespace
} // namespace kavrin
