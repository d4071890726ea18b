#include "features/home/internal/audio_player.h"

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

} // namespace
} // namespace kavrin
