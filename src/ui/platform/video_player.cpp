#include "ui/platform/video_player.h"

#include "base/async/errors.h"
#include "ui/platform/media_backend.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace kavrin {

namespace {

// A deep copy in the format the raster painter draws fastest; null for a frame without a picture
// (the empty one the decoder sends as it stops).
QImage ownedPicture(const QVideoFrame &frame) {
    if (!frame.isValid()) {
        return {};
    }
    const QImage converted = frame.toImage();
    if (converted.isNull()) {
        return {};
    }
    // A conversion to another format makes new pixels; the same format would share them.
    constexpr QImage::Format drawn = QImage::Format_ARGB32_Premultiplied;
    return converted.format() == drawn ? converted.copy() : converted.convertToFormat(drawn);
}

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
        // The view keeps a frame for as long as it shows it, the player's going included: it gets a
        // picture of its own, converted here on the UI thread, never one whose memory the decoder or
        // Qt Multimedia's converter owns and frees with its own rules.
        connect(&sink_, &QVideoSink::videoFrameChanged, this,
                [this](const QVideoFrame &frame) { emit frameChanged(ownedPicture(frame)); });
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
