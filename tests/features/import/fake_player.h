#pragma once

// For the Import list's tests and benchmarks: its player and frame ticker, driven by hand.

#include "features/import/internal/audio_player.h"
#include "state/provider_container.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin::test {

// Records what was asked of it as lines ("source /a.wav", "seek 12300", "resume", "pause",
// "stop"). A file loads when the test says so (load()), or at once with loadAtOnce; a seek asked
// before that is applied on load, as the real player does. Reports are sent by the test.
class FakePlayer : public AudioPlayer {
public:
    bool loadAtOnce = true;
    // Files that fail on load with this message.
    QStringList unreadable;
    qint64 fileDuration = 0;

    QStringList calls;
    bool playing = false;

    void setSource(const QString &path) override {
        calls << QStringLiteral("source ") + path;
        if (path == source_) {
            return;
        }
        source_ = path;
        loaded_ = false;
        position_ = 0;
        pendingSeek_.reset();
        if (loadAtOnce) {
            load();
        }
    }
    QString source() const override { return source_; }
    void seek(qint64 ms) override {
        calls << QStringLiteral("seek %1").arg(ms);
        if (loaded_) {
            position_ = ms;
        } else {
            pendingSeek_ = ms;
        }
    }
    void resume() override {
        calls << QStringLiteral("resume");
        playing = true;
    }
    void pause() override {
        calls << QStringLiteral("pause");
        playing = false;
    }
    void stop() override {
        calls << QStringLiteral("stop");
        playing = false;
    }
    std::optional<qint64> position() const override {
        if (source_.isEmpty()) {
            return std::nullopt;
        }
        return pendingSeek_ ? *pendingSeek_ : position_;
    }
    std::optional<qint64> duration() const override {
        return loaded_ && fileDuration > 0 ? std::optional(fileDuration) : std::nullopt;
    }

    // The current file has loaded (or failed to).
    void load() {
        if (unreadable.contains(source_)) {
            playing = false;
            emit failed(source_, QStringLiteral("Could not open file"));
            return;
        }
        loaded_ = true;
        if (pendingSeek_) {
            position_ = *std::exchange(pendingSeek_, std::nullopt);
        }
        if (fileDuration > 0) {
            emit durationChanged(fileDuration);
        }
    }
    // Playback went on to `ms`.
    void reportPosition(qint64 ms) {
        position_ = ms;
        emit positionChanged(ms);
    }
    void reachEnd() {
        playing = false;
        emit completed();
    }
    bool isLoaded() const { return loaded_; }
    qint64 playerPosition() const { return position_; }

    // The calls since the last look, then forgotten.
    QStringList takeCalls() { return std::exchange(calls, {}); }

private:
    QString source_;
    bool loaded_ = false;
    qint64 position_ = 0;
    std::optional<qint64> pendingSeek_;
};

// A frame ticker that ticks when the test says.
class ManualFrameTicker : public FrameTicker {
public:
    void start() override {
        running_ = true;
        ++starts;
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

    // One display frame at `elapsed` since the start; nothing while stopped.
    void tick(Elapsed elapsed) {
        if (running_ && onTick) {
            onTick(elapsed);
        }
    }

    int starts = 0;

private:
    bool running_ = false;
};

// The fakes as the list's playback, put in the container before the list reads it. The tickers it
// makes stay reachable (the newest last) while their strips live.
struct FakePlayback {
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    std::vector<ManualFrameTicker *> tickers;

    void install(ProviderContainer &container) {
        container.overrideWith(playbackServicesProvider,
                               std::make_shared<PlaybackServices>(PlaybackServices{
                                   .makePlayer = [player = player](Clock &) { return player; },
                                   .makeTicker = [this]() -> std::unique_ptr<FrameTicker> {
                                       auto ticker = std::make_unique<ManualFrameTicker>();
                                       tickers.push_back(ticker.get());
                                       return ticker;
                                   },
                               }));
    }
};

} // namespace kavrin::test
