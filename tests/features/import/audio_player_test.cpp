#include "features/import/internal/audio_player.h"

#include "fake_clock.h"
#include "run_task.h"
#include "wav_files.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A machine without an audio output whose list the test says has changed.
class NoOutputs final : public AudioOutputs {
public:
    QAudioDevice defaultOutput() const override { return {}; }
    void announceChange() { emit changed(); }
};

// Loads, seeks, plays, stops and takes a second file; a list change comes in the middle of
// playing. Nothing may crash, and each file still reports its duration and takes its seek.
class UnheardPlayback : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // 0.15 s and 0.25 s at 48 kHz.
        test::writeWav16(first, 1, test::monoFrames(7200, test::tone));
        test::writeWav16(second, 1, test::monoFrames(12000, test::tone));
        if (GetParam()) {
            auto outputs = std::make_unique<NoOutputs>();
            noOutputs = outputs.get();
            player = std::make_unique<QtAudioPlayer>(std::move(outputs));
        } else {
            // Whatever this machine has; on a build machine, usually nothing.
            player = std::make_unique<QtAudioPlayer>();
        }
    }

    // What Qt's player says of itself: playing from the moment it took the play.
    bool playing() const {
        const auto *media = player->findChild<QMediaPlayer *>();
        return media != nullptr && media->playbackState() == QMediaPlayer::PlayingState;
    }

    void announceChange() {
        if (noOutputs != nullptr) {
            noOutputs->announceChange();
        }
    }

    QTemporaryDir folder;
    const QString first = folder.filePath(u"kick.wav"_s);
    const QString second = folder.filePath(u"snare.wav"_s);
    NoOutputs *noOutputs = nullptr;
    std::unique_ptr<QtAudioPlayer> player;
};

TEST_P(UnheardPlayback, LoadsSeeksPlaysStopsAndTakesASecondFile) {
    QSignalSpy failures(player.get(), &AudioPlayer::failed);

    player->setSource(first);
    player->seek(100);
    ASSERT_TRUE(test::spinUntil([&] { return player->duration().has_value(); }));
    EXPECT_NEAR(double(*player->duration()), 150.0, 5.0);
    ASSERT_TRUE(test::spinUntil([&] { return player->position() == 100; }));

    player->resume();
    announceChange();
    // Unheard playback need not move on; it must start, and nothing may crash.
    ASSERT_TRUE(test::spinUntil([&] { return playing(); }));
    player->stop();

    player->setSource(second);
    ASSERT_TRUE(test::spinUntil([&] { return player->duration().has_value(); }));
    EXPECT_NEAR(double(*player->duration()), 250.0, 5.0);
    announceChange();
    player->seek(200);
    player->resume();
    ASSERT_TRUE(test::spinUntil([&] { return playing(); }));
    player->stop();
    EXPECT_EQ(failures.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnheardPlayback, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "NoneAtAll" : "TheMachines"; });

// Unheard, the back end's own position crawls: the player goes by the run's clock, so a strip's
// playhead keeps to real time. Pause, seek and the end follow that clock too.
TEST(UnheardPlaybackOnTheClock, ThePositionIsTheTimePlayedOnTheClock) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"pad.wav"_s);
    test::writeWav16(path, 1, test::monoFrames(96000, test::tone));
    test::FakeClock clock(test::FakeClock::Mode::manual);
    QtAudioPlayer player(std::make_unique<NoOutputs>(), clock);
    QSignalSpy ends(&player, &AudioPlayer::completed);
    QSignalSpy reports(&player, &AudioPlayer::positionChanged);
    player.setSource(path);
    ASSERT_TRUE(test::spinUntil([&] { return player.duration().has_value(); }));
    const qint64 length = *player.duration();
    ASSERT_NEAR(double(length), 2000.0, 5.0);

    player.resume();
    // A strip starts following at the first report, which comes at once.
    ASSERT_TRUE(test::spinUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports.first().first().toLongLong(), 0);
    clock.advance(500ms);
    EXPECT_EQ(player.position(), 500);
    player.pause();
    clock.advance(1000ms);
    EXPECT_EQ(player.position(), 500);
    player.seek(1500);
    player.resume();
    clock.advance(300ms);
    EXPECT_EQ(player.position(), 1800);
    EXPECT_EQ(ends.count(), 0);

    clock.advance(std::chrono::milliseconds(length - 1800));
    ASSERT_TRUE(test::spinUntil([&] { return ends.count() == 1; }));
    // As at the end of a heard file: the next play starts from the top.
    EXPECT_EQ(player.position(), 0);
    player.resume();
    clock.advance(250ms);
    EXPECT_EQ(player.position(), 250);
    player.stop();
    EXPECT_EQ(ends.count(), 1);
}

} // namespace
} // namespace kavrin
