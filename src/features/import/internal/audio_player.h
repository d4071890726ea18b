#pragma once

#include "base/async/clock.h"
#include "state/provider_container.h"

#include <QAudioDevice>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

namespace kavrin {

// The import list's one player, shared by every imported card. A face over QMediaPlayer small
// enough for a fake: the cards and the scrubber see only these calls and reports.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts loading the file; the one already set is kept as it is (position and all).
    virtual void setSource(const QString &path) = 0;
    virtual QString source() const = 0;
    // A seek asked before the file has loaded is applied once it has.
    virtual void seek(qint64 ms) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // None while no file is set.
    virtual std::optional<qint64> position() const = 0;
    // The loaded file's duration; none until it has loaded.
    virtual std::optional<qint64> duration() const = 0;

signals:
    // While playing, every few milliseconds.
    void positionChanged(qint64 ms);
    // The current file's duration once it has loaded.
    void durationChanged(qint64 ms);
    // Playback reached the end of the file.
    void completed();
    // The file could not be opened or played.
    void failed(const QString &path, const QString &message);
};

// The machine's audio outputs as the player needs them: the default one, and a word when the
// list changes. A test puts in a list of its own.
class AudioOutputs : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Null while the machine has no output.
    virtual QAudioDevice defaultOutput() const = 0;

signals:
    void changed();
};

// Qt's list of the machine's outputs.
class SystemAudioOutputs final : public AudioOutputs {
    Q_OBJECT
public:
    explicit SystemAudioOutputs(QObject *parent = nullptr);
    QAudioDevice defaultOutput() const override;

private:
    QMediaDevices *devices_;
};

// QMediaPlayer on the default audio output, made on the first file: a list that never plays
// costs no multimedia back end. Without an output a file still loads, seeks and plays, unheard:
// Qt's back end must never be handed an output on no device. The output follows the default
// device as it comes, changes and goes. Unheard, the back end's own position crawls, so the
// position is then the time played on `clock`, and the file ends when that reaches its length.
class QtAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    // `outputs`: none, the machine's own, looked at on the first file.
    explicit QtAudioPlayer(std::unique_ptr<AudioOutputs> outputs = nullptr, Clock &clock = systemClock(),
                           QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    void setSource(const QString &path) override;
    QString source() const override { return source_; }
    void seek(qint64 ms) override;
    void resume() override;
    void pause() override;
    void stop() override;
    std::optional<qint64> position() const override;
    std::optional<qint64> duration() const override;

private:
    void ensurePlayer();
    void followDefaultOutput();
    bool unheard() const { return output_ == nullptr; }
    // Unheard playback on the clock: where it is, its start and stop, and its end.
    qint64 clockPosition() const;
    void startOnClock(qint64 fromMs);
    void stopOnClock(qint64 atMs);
    void armEndOnClock();
    void reportClockPosition();

    std::unique_ptr<AudioOutputs> outputs_;
    Clock &clock_;
    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    QString source_;
    bool loaded_ = false;
    // Qt drops a seek asked while the file loads.
    std::optional<qint64> pendingSeek_;
    // Where unheard playback stands while paused, and since when it plays from where.
    qint64 clockAtMs_ = 0;
    std::optional<QDateTime> playingSince_;
    std::unique_ptr<TimeLimit> endOnClock_;
};

// Calls onTick with the time since start() once per display frame, until stop(). Tests tick by
// hand.
class FrameTicker {
public:
    using Elapsed = std::chrono::microseconds;

    virtual ~FrameTicker() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    std::function<void(Elapsed)> onTick;
};

// What playback on the import list is made of. The app takes the real ones; a test puts its fakes
// in the container before the list is built.
struct PlaybackServices {
    // Given the run's clock, which unheard playback goes by.
    std::function<std::shared_ptr<AudioPlayer>(Clock &)> makePlayer;
    std::function<std::unique_ptr<FrameTicker>()> makeTicker;
};

// QtAudioPlayer and a frame ticker on a precise 60 Hz timer, unless a test put in its own.
extern const Provider<PlaybackServices> playbackServicesProvider;

} // namespace kavrin
