/*
 * Plays one local file at a time through QMediaPlayer and keeps its own account of playback while
 * the machine has no audio output. With an output, position and end come from the player; without
 * one, the position is clockAtMs_ plus the time since playingSince_, and a TimeLimit stands in for
 * the end of the file. followDefaultOutput() switches between the two and carries the position
 * across. setSource() has to come first: it builds the player, and until then the other controls
 * do nothing. loaded_ holds back position and duration reports until the current file is ready.
 */
#include "features/import/internal/audio_player.h"

#include "ui/platform/media_backend.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace kavrin {

namespace {

// Each tick reports measured time, not a count of 16 ms steps, so a late or skipped timeout
// doesn't make the elapsed time drift.
class TimerFrameTicker : public FrameTicker {
public:
    TimerFrameTicker() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(16);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTick) {
                onTick(std::chrono::duration_cast<Elapsed>(std::chrono::nanoseconds(started_.nsecsElapsed())));
            }
        });
    }

    // A second start() without a stop() counts from zero again.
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

QtAudioPlayer::QtAudioPlayer(std::unique_ptr<AudioOutputs> outputs, Clock &clock, QObject *parent)
    : AudioPlayer(parent), outputs_(std::move(outputs)), clock_(clock) {}

// The player is a child object, deleted by ~QObject after this class's own members are gone, so
// playback is stopped here while they still exist.
QtAudioPlayer::~QtAudioPlayer() {
    if (player_ != nullptr) {
        player_->stop();
    }
}

void QtAudioPlayer::ensurePlayer() {
    if (player_ != nullptr) {
        return;
    }
    // Comes before the first QMediaPlayer is made, because Qt settles on its multimedia back end
    // once, at first use.
    chooseMediaBackend();
    if (!outputs_) {
        outputs_ = std::make_unique<SystemAudioOutputs>();
    }
    player_ = new QMediaPlayer(this);
    // Called once by hand, since the signal connected next tells only of later changes.
    followDefaultOutput();
    connect(outputs_.get(), &AudioOutputs::changed, this, &QtAudioPlayer::followDefaultOutput);
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (loaded_) {
            // Unheard, the back end's report serves only as a beat: its own value is replaced by
            // the clock's.
            emit positionChanged(unheard() ? clockPosition() : ms);
        }
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (loaded_ && ms > 0) {
            armEndOnClock();
            emit durationChanged(ms);
        }
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
            // Only the first LoadedMedia after setSource() counts; a repeat for the same file must
            // not send the duration again.
            if (loaded_) {
                break;
            }
            loaded_ = true;
            if (pendingSeek_) {
                player_->setPosition(*std::exchange(pendingSeek_, std::nullopt));
            }
            // A duration that came before this status was dropped by the handler above, as loaded_
            // was still false, so it is sent now.
            if (player_->duration() > 0) {
                armEndOnClock();
                emit durationChanged(player_->duration());
            }
            break;
        case QMediaPlayer::EndOfMedia:
            // Unheard, the end comes by the clock.
            if (!unheard()) {
                emit completed();
            }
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
            // The player lets go of the output before it is deleted. Clearing output_ is what
            // turns unheard() true, so the clock is started only after that.
            player_->setAudioOutput(nullptr);
            delete std::exchange(output_, nullptr);
            // Playback goes on unheard from where it was heard.
            clockAtMs_ = player_->position();
            if (player_->playbackState() == QMediaPlayer::PlayingState) {
                startOnClock(clockAtMs_);
            }
        }
        return;
    }
    if (output_ == nullptr) {
        // Both are read before stopOnClock() wipes the clock's state, or the switch to a real
        // output would lose where playback stood.
        const bool playing = playingSince_.has_value();
        const qint64 at = clockPosition();
        stopOnClock(at);
        output_ = new QAudioOutput(device, this);
        player_->setAudioOutput(output_);
        // Heard from where it was unheard.
        if (loaded_ && (playing || at > 0)) {
            player_->setPosition(at);
        }
    } else if (output_->device() != device) {
        output_->setDevice(device);
    }
}

void QtAudioPlayer::setSource(const QString &path) {
    ensurePlayer();
    if (path == source_) {
        return;
    }
    // All state of the old file is reset before the player gets the new one, so a signal sent from
    // within its setSource() finds nothing loaded and no old seek to apply.
    source_ = path;
    loaded_ = false;
    pendingSeek_.reset();
    stopOnClock(0);
    player_->setSource(QUrl::fromLocalFile(path));
}

void QtAudioPlayer::seek(qint64 ms) {
    if (player_ == nullptr) {
        return;
    }
    // Playing on the clock, a seek restarts it from the new place, which also moves the end.
    // Otherwise the place is only noted for the next resume().
    if (playingSince_) {
        startOnClock(ms);
    } else {
        clockAtMs_ = ms;
    }
    if (loaded_) {
        player_->setPosition(ms);
    } else {
        pendingSeek_ = ms;
    }
}

void QtAudioPlayer::resume() {
    if (player_ == nullptr) {
        return;
    }
    player_->play();
    // Already playing on the clock, a second resume() must not restart it: that would go back to
    // clockAtMs_ and lose the time played since.
    if (unheard() && !playingSince_) {
        startOnClock(clockAtMs_);
        // A strip follows from the first report; the back end may be slow to give one.
        QMetaObject::invokeMethod(this, [this] { reportClockPosition(); }, Qt::QueuedConnection);
    }
}

void QtAudioPlayer::pause() {
    if (player_ != nullptr) {
        // The argument is worked out before the clock is cleared: started from 2000 and played for
        // 500 ms, it pauses at 2500.
        stopOnClock(clockPosition());
        player_->pause();
    }
}

void QtAudioPlayer::stop() {
    if (player_ != nullptr) {
        stopOnClock(0);
        player_->stop();
    }
}

std::optional<qint64> QtAudioPlayer::position() const {
    if (player_ == nullptr || source_.isEmpty()) {
        return std::nullopt;
    }
    if (unheard()) {
        return clockPosition();
    }
    return pendingSeek_ ? *pendingSeek_ : player_->position();
}

// Started from 2000 with 1500 ms gone by, this gives 3500, or 3000 if the file is only that long.
// A clock set back counts as no time played, and an unknown length sets no cap.
qint64 QtAudioPlayer::clockPosition() const {
    if (!playingSince_) {
        return clockAtMs_;
    }
    const qint64 played = clockAtMs_ + std::max<qint64>(0, playingSince_->msecsTo(clock_.now()));
    const std::optional<qint64> length = duration();
    return length ? std::min(played, *length) : played;
}

void QtAudioPlayer::startOnClock(qint64 fromMs) {
    clockAtMs_ = fromMs;
    playingSince_ = clock_.now();
    armEndOnClock();
}

void QtAudioPlayer::stopOnClock(qint64 atMs) {
    clockAtMs_ = atMs;
    playingSince_.reset();
    endOnClock_.reset();
}

// Replaces the pending end, so at most one is waiting. With a length of 10000 and the position at
// 4000 it fires after 6000 ms. It has to run again whenever the start, the place or the length
// changes.
void QtAudioPlayer::armEndOnClock() {
    endOnClock_.reset();
    const std::optional<qint64> length = duration();
    // Without a length yet, armed once the file has loaded.
    if (!playingSince_ || !length) {
        return;
    }
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, *length - clockPosition()));
    endOnClock_ = std::make_unique<TimeLimit>(clock_, left, [this] {
        // As Qt's player does at the end: stopped, and the next play starts from the top.
        stopOnClock(0);
        player_->stop();
        emit completed();
    });
}

// Runs queued, so a pause or a new source may have come in between; both are checked again here.
void QtAudioPlayer::reportClockPosition() {
    if (loaded_ && playingSince_) {
        emit positionChanged(clockPosition());
    }
}

// A length of zero or less counts as unknown; taken as real, it would hold clockPosition() at zero
// and end the file at once.
std::optional<qint64> QtAudioPlayer::duration() const {
    if (player_ == nullptr || !loaded_ || player_->duration() <= 0) {
        return std::nullopt;
    }
    return player_->duration();
}

const Provider<PlaybackServices> playbackServicesProvider("playbackServicesProvider", [](ProviderContainer &) {
    return std::make_shared<PlaybackServices>(PlaybackServices{
        .makePlayer = [](Clock &clock) { return std::make_shared<QtAudioPlayer>(nullptr, clock); },
        .makeTicker = []() -> std::unique_ptr<FrameTicker> { return std::make_unique<TimerFrameTicker>(); },
    });
});

} // namespace kavrin
