/*
 * Plays one looping video in a fitted, rounded rectangle, with a spinner until it has loaded. The
 * first show creates the player and starts loading; the loaded signal then sets ready_, on which
 * playing, pausing and painting depend. From then on, showing plays and hiding pauses. Frames
 * arrive by signal, and the latest one is kept for painting.
 */
#include "features/onboarding/internal/onboarding_video.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "features/onboarding/onboarding_needs.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/platform/video_player.h"

#include <QPainter>
#include <QPainterPath>

#include <exception>

using namespace Qt::StringLiterals;

namespace kavrin {

OnboardingVideo::OnboardingVideo(const OnboardingNeeds &needs, QString address, QWidget *parent)
    : QWidget(parent), needs_(needs), address_(std::move(address)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 90);
    spinner_ = new ZeltaSpinner(32, 3, this);
}

OnboardingVideo::~OnboardingVideo() {
    // The frame is the view's own picture; it goes first all the same, and the player after it.
    frame_ = QImage();
    player_.reset();
}

void OnboardingVideo::setUp() {
    // Set before the attempt, so a player that cannot be created is reported once and not tried
    // again at the next show. player_ then stays null, which is why the show and hide handlers
    // test it.
    setUp_ = true;
    try {
        player_ = needs_.providers.read(videoPlayersProvider)->create();
    } catch (...) {
        reportUncaughtError(std::current_exception());
        return;
    }
    connect(player_.get(), &VideoPlayer::loaded, this, [this] {
        player_->setLooping(true);
        ready_ = true;
        spinner_->hide();
        // A page swiped out of view while loading starts when it shows again.
        if (isVisible()) {
            player_->play();
        }
        update();
    });
    // Only reports the error; while ready_ is still false, the spinner remains and no frame is
    // painted.
    connect(player_.get(), &VideoPlayer::failed, this, [this](const QString &error) {
        reportUncaughtError(std::make_exception_ptr(
            Failure(u"The tour video %1 could not be loaded: %2"_s.arg(address_, error))));
    });
    connect(player_.get(), &VideoPlayer::frameChanged, this, [this](const QImage &frame) {
        frame_ = frame;
        update();
    });
    // Comes after the connections, so no signal sent during the call is missed.
    player_->load(QUrl(address_));
}

void OnboardingVideo::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // When the view is shown again while still loading, neither branch runs; the loaded handler
    // starts the video.
    if (!setUp_) {
        setUp();
    } else if (ready_ && player_) {
        player_->play();
    }
}

void OnboardingVideo::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Out of view it would go on playing, sound and all.
    if (ready_ && player_) {
        player_->pause();
    }
}

void OnboardingVideo::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void OnboardingVideo::paintEvent(QPaintEvent *) {
    if (!ready_ || frame_.isNull()) {
        return;
    }
    // A 1920 x 1080 frame in a 640 x 480 view is drawn 640 x 360 at y 60. The corners are cut from
    // this rectangle, not from the view.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(target, kRadius, kRadius);
    painter.setClipPath(corners);
    painter.drawImage(target, frame_);
}

} // namespace kavrin
