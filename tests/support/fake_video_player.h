#pragma once

#include "ui/platform/video_player.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace kavrin::test {

// A player that loads only when told: it records what its view asked of it.
// (No Q_OBJECT: it adds no signals, and a header here is not seen by moc.)
class FakeVideoPlayer final : public VideoPlayer {
public:
    void load(const QUrl &address) override { this->address = address; }
    void setLooping(bool looping) override { this->looping = looping; }
    void play() override { playing = true; }
    void pause() override { playing = false; }

    void finishLoading() { emit loaded(); }
    void failLoading(const QString &error) { emit failed(error); }
    void showFrame(const QImage &frame) { emit frameChanged(frame); }

    QUrl address;
    bool looping = false;
    bool playing = false;
};

// Makes fake players and keeps a weak handle on each, so a test sees which ones were released.
class FakeVideoPlayers final : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create() override {
        auto player = std::make_unique<FakeVideoPlayer>();
        made.emplace_back(player.get());
        return player;
    }

    // The players not yet released.
    int live() const {
        int count = 0;
        for (const auto &player : made) {
            count += !player.isNull();
        }
        return count;
    }

    std::vector<QPointer<FakeVideoPlayer>> made;
};

} // namespace kavrin::test
