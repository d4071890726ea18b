#include "ui/platform/video_player.h"

#include "base/async/errors.h"
#include "ui/platform/media_backend.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace kavrin {

namespace {

// Bases are made before members: the back end is chosen before the QMediaPlayer member.
struct MediaBackendChosen {
    MediaBackendChosen() { chooseMediaBackend(); }
};

class MediaVideoPlayer final : public VideoPlayer, private MediaBackendChosen {
public:
    MediaVideoPlayer() {
        // Without an output Qt plays no sound; the tour's videos are meant to be heard.
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia && !loadedSent_) {
                loadedSent_ = true;
                emit loaded();
            }
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { emit failed(text); });
        connect(&sink_, &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame &frame) { emit frameChanged(frame.toImage()); });
    }

    ~MediaVideoPlayer() override {
        player_.stop();
        player_.setVideoSink(nullptr);
    }

    void load(const QUrl &address) override {
        loadedSent_ = false;
        player_.setSource(address);
    }
    void setLooping(bool looping) override { player_.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }

private:
    QAudioOutput audio_;
    QVideoSink sink_;
    QMediaPlayer player_;
    bool loadedSent_ = false;
};

class MediaVideoPlayers final : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlayer> create() override { return std::make_unique<MediaVideoPlayer>(); }
};

} // namespace

std::unique_ptr<VideoPlayerFactory> makeMediaVideoPlayers() { return std::make_unique<MediaVideoPlayers>(); }

const Provider<VideoPlayerFactory> videoPlayersProvider("videoPlayersProvider",
                                                        [](ProviderContainer &) -> std::shared_ptr<VideoPlayerFactory> {
    throw StateError(QStringLiteral("The video players are not available in this run"));
});

} // namespace kavrin
