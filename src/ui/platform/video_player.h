#pragma once

#include "state/provider_container.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

namespace kavrin {

// A network video with sound, as the tour shows it. It reports when the media has loaded, each
// frame to draw, and a failure to load; the view that owns it draws the frames. Deleting it
// releases the media.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    virtual void load(const QUrl &address) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;

signals:
    void loaded();
    void failed(const QString &error);
    void frameChanged(const QImage &frame);
};

// Makes the players; tests hand in one whose players load when told and need no codec.
class VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory() = default;
    virtual std::unique_ptr<VideoPlayer> create() = 0;
};

// Players on the platform's media framework.
std::unique_ptr<VideoPlayerFactory> makeMediaVideoPlayers();

// The run's players, put in by the start-up (or a test); reading it without them fails.
extern const Provider<VideoPlayerFactory> videoPlayersProvider;

} // namespace kavrin
