/*
 * Plays one local file at a time through Qt Multimedia and keeps the sound on the system's default
 * output. The media objects are created by the first setSource(); before that, the other controls
 * do nothing and the getters return no value. Until a source has loaded, its position and duration
 * signals are held back and a seek is remembered, then applied on loading. The provider at the end
 * hands out factories for players and frame tickers.
 */
#include "features/home/internal/audio_player.h"

#include "ui/platform/media_backend.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace kavrin {

namespace {

// Reports the time since start(), not the time between ticks, so a late or skipped tick adds no
// drift.
class TimerFrameTicker : public FrameTicker {
public:
    TimerFrameTicker() {
        timer_.setTimerType(Qt::PreciseTimer);
        // 16 ms gives about 60 ticks a second.
        timer_.setInterval(16);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTick) {
                onTick(std::chrono::duration_cast<Elapsed>(std::chrono::nanoseconds(started_.nsecsElapsed())));
            }
        });
    }

    void start() override {
        started_.start();
        timer_.start();
    }
    void stop() override { timer_.stop(); }
    bool isRunning() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    QElapsedTimer started_;
};

} // namespace

SystemAudioOutputs::SystemAudioOutputs(QObject *parent) : AudioOutputs(parent), devices_(new QMediaDevices(this)) {
    connect(devices_, &QMediaDevices::audioOutputsChanged, this, &AudioOutputs::changed);
}

QAudioDevice SystemAudioOutputs::defaultOutput() const { return QMediaDevices::defaultAudioOutput(); }

QtAudioPlayer::QtAudioPlayer(std::unique_ptr<AudioOutputs> outputs, QObject *parent)
    : AudioPlayer(parent), outputs_(std::move(outputs)) {}

// Stops playback while the members still exist, as signals raised by stopping can reach handlers
// that read them.
QtAudioPlayer::~QtAudioPlayer() {
    if (player_ != nullptr) {
        player_->stop();
    }
}

void QtAudioPlayer::ensurePlayer() {
    if (player_ != nullptr) {
        return;
    }
    chooseMediaBackend();
    if (!outputs_) {
        outputs_ = std::make_unique<SystemAudioOutputs>();
    }
    player_ = new QMediaPlayer(this);
    // Needs player_ to be set, since it attaches the output to it; the connection below covers
    // later device changes.
    followDefaultOutput();
    connect(outputs_.get(), &AudioOutputs::changed, this, &QtAudioPlayer::followDefaultOutput);
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (loaded_) {
            emit positionChanged(ms);
        }
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (loaded_ && ms > 0) {
            emit durationChanged(ms);
        }
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
            // The loaded status can come again for the same source; only the first one applies the
            // seek and announces the duration.
            if (loaded_) {
                break;
            }
            // Set before the seek so that the position change it causes is passed on.
            loaded_ = true;
            if (pendingSeek_) {
                player_->setPosition(*std::exchange(pendingSeek_, std::nullopt));
            }
            // A duration that arrived before loading was held back by the handler above, so it is
            // announced here.
            if (player_->duration() > 0) {
                emit durationChanged(player_->duration());
            }
            break;
        case QMediaPlayer::EndOfMedia:
            emit completed();
            break;
        default:
            break;
        }
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &message) {
        if (error != QMediaPlayer::NoError) {
            emit failed(source_, message);
        }
    });
}

void QtAudioPlayer::followDefaultOutput() {
    const QAudioDevice device = outputs_->defaultOutput();
    if (device.isNull()) {
        if (output_ != nullptr) {
            // The output is detached before it is deleted, so the player never holds a dangling
            // pointer; a device that appears later gets a new output.
            player_->setAudioOutput(nullptr);
            delete std::exchange(output_, nullptr);
        }
        return;
    }
    if (output_ == nullptr) {
        output_ = new QAudioOutput(device, this);
        player_->setAudioOutput(output_);
    } else if (output_->device() != device) {
        output_->setDevice(device);
    }
}

void QtAudioPlayer::setSource(const QString &path) {
    ensurePlayer();
    // The same path again keeps the current position and any remembered seek.
    if (path == source_) {
        return;
    }
    // The path and flags change before the player is told, so an error raised while opening
    // carries the new path and old positions are not passed on.
    source_ = path;
    loaded_ = false;
    pendingSeek_.reset();
    player_->setSource(QUrl::fromLocalFile(path));
}

void QtAudioPlayer::seek(qint64 ms) {
    if (player_ == nullptr) {
        return;
    }
    if (loaded_) {
        player_->setPosition(ms);
    } else {
        // The latest seek wins: 5000 then 8000 before loading starts at 8000, and position()
        // already returns 8000.
        pendingSeek_ = ms;
    }
}

void QtAudioPlayer::resume() {
    if (player_ != nullptr) {
        player_->play();
    }
}

void QtAudioPlayer::pause() {
    if (player_ != nullptr) {
        player_->pause();
    }
}

void QtAudioPlayer::stop() {
    if (player_ != nullptr) {
        player_->stop();
    }
}

std::optional<qint64> QtAudioPlayer::position() const {
    if (player_ == nullptr || source_.isEmpty()) {
        return std::nullopt;
    }
    return pendingSeek_ ? *pendingSeek_ : player_->position();
}

std::optional<qint64> QtAudioPlayer::duration() const {
    // A length of zero or less counts as unknown.
    if (player_ == nullptr || !loaded_ || player_->duration() <= 0) {
        return std::nullopt;
    }
    return player_->duration();
}

const Provider<PlaybackServices> playbackServicesProvider("playbackServicesProvider", [](ProviderContainer &) {
    return std::make_shared<PlaybackServices>(PlaybackServices{
        .makePlayer = [] { return std::make_shared<QtAudioPlayer>(); },
        .makeTicker = []() -> std::unique_ptr<FrameTicker> { return std::make_unique<TimerFrameTicker>(); },
    });
});

} // namespace kavrin
