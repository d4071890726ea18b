#pragma once

#include "features/onboarding/onboarding_needs.h"
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

namespace kavrin {

class VideoPlayer;
class ZeltaSpinner;

// A tour video: a spinner until the network video has loaded, then the video at its own aspect
// ratio with rounded corners, looping with its sound. The player is made the first time the view
// shows, pauses while the view is hidden (a page out of view), and is released with the view.
class OnboardingVideo : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 10;

    OnboardingVideo(const OnboardingNeeds &needs, QString address, QWidget *parent = nullptr);
    ~OnboardingVideo() override;

    const QString &address() const { return address_; }
    bool ready() const { return ready_; }
    ZeltaSpinner *spinner() const { return spinner_; }
    // Null until the view has first shown.
    VideoPlayer *player() const { return player_.get(); }
    // The frame drawn last; null before the first.
    const QImage &frame() const { return frame_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setUp();

    OnboardingNeeds needs_;
    QString address_;
    std::unique_ptr<VideoPlayer> player_;
    bool setUp_ = false;
    bool ready_ = false;
    ZeltaSpinner *spinner_ = nullptr;
    QImage frame_;
};

} // namespace kavrin
