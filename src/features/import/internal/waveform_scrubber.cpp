/*
 * Keeps a playhead over a cached waveform picture and lets the mouse seek with it. The card's
 * params, the player's reports and the frame ticks set positionMs_, which is divided by maxMs() to
 * give fraction_; the mouse goes the other way, from a fraction to a position. dragging_ and
 * finished_ hold off ticks and reports, so neither moves the playhead during a drag or away from
 * the end. After activation the ticker waits for the player's first position. Painting copies two
 * ready layers, redrawn when the samples, size or pixel ratio change.
 */
#include "features/import/internal/waveform_scrubber.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kavrin {

WaveformScrubber::WaveformScrubber(std::shared_ptr<AudioPlayer> player, std::unique_ptr<FrameTicker> ticker,
                                   Params params, QWidget *parent)
    : QWidget(parent), player_(std::move(player)), ticker_(std::move(ticker)), params_(std::move(params)) {
    setObjectName(QStringLiteral("waveformScrubber"));
    setFixedSize(std::max(0, params_.width), kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    durationMs_ = params_.durationSeconds * 1000.0;
    positionMs_ = params_.positionMs;
    ticker_->onTick = [this](FrameTicker::Elapsed elapsed) { onTick(elapsed); };
    emitFraction();
    connect(player_.get(), &AudioPlayer::positionChanged, this, &WaveformScrubber::onPosition);
    connect(player_.get(), &AudioPlayer::durationChanged, this, &WaveformScrubber::adoptPlayerDuration);
    // The player is shared, so a completion counts only for the strip whose file it plays. A tick
    // may have reached the end first; finished_ then turns this second notice into nothing.
    connect(player_.get(), &AudioPlayer::completed, this, [this] {
        if (params_.isActive) {
            handleFinished();
        }
    });
    if (params_.isActive) {
        activate();
    }
}

// The tick callback holds a bare `this`, so the ticker is stopped and the callback taken off
// before the members go.
WaveformScrubber::~WaveformScrubber() {
    ticker_->stop();
    ticker_->onTick = nullptr;
}

void WaveformScrubber::setParams(Params params) {
    const Params old = std::exchange(params_, std::move(params));
    if (params_.width != old.width) {
        setFixedSize(std::max(0, params_.width), kHeight);
        layersStale_ = true;
    }
    if (params_.samples != old.samples) {
        layersStale_ = true;
        update();
    }
    // A positive length already held, such as the player's own, is kept; the card's new one fills
    // in only while there is none.
    if (params_.durationSeconds != old.durationSeconds && !(durationMs_ > 0)) {
        durationMs_ = params_.durationSeconds * 1000.0;
    }
    // Only a change of isActive starts or stops following the player. While the strip stays active
    // a new positionMs from the card is ignored, since the player's reports drive the playhead;
    // while it stays inactive the card's position is the only source besides the mouse.
    if (params_.isActive && !old.isActive) {
        activate();
    } else if (!params_.isActive && old.isActive) {
        startOnNextPosition_ = false;
        stopTicker();
        positionMs_ = params_.positionMs;
        emitFraction();
    } else if (!params_.isActive && params_.positionMs != old.positionMs) {
        positionMs_ = params_.positionMs;
        emitFraction();
    }
}

// Can be zero when neither source knows a length, so callers check before dividing.
double WaveformScrubber::maxMs() const { return durationMs_ > 0 ? durationMs_ : params_.durationSeconds * 1000.0; }

// With 30000 ms of 120000 the fraction is 0.25. An unknown length gives 0, and a position past the
// end stops at 1.
void WaveformScrubber::emitFraction() {
    const double max = maxMs();
    setFraction(max > 0 ? std::clamp(positionMs_ / max, 0.0, 1.0) : 0.0);
}

qreal WaveformScrubber::playheadX(double fraction) const { return fraction * width(); }

void WaveformScrubber::setFraction(double fraction) {
    if (fraction == fraction_) {
        return;
    }
    // Only the stretch between the old and the new playhead changes.
    const qreal from = playheadX(fraction_);
    const qreal to = playheadX(fraction);
    fraction_ = fraction;
    // One pixel of margin each side, plus the playhead's own width, then rounded outward. On a 400
    // pixel strip, going from 0.25 to 0.5 repaints from x 99 to 203.
    const qreal left = std::min(from, to) - 1;
    update(QRectF(left, 0, std::abs(to - from) + kPlayheadWidth + 2, height()).toAlignedRect());
}

// A drag may go on outside the strip, so x is held to its two ends.
double WaveformScrubber::fractionFromDx(double x) const {
    return params_.width > 0 ? std::clamp(x / params_.width, 0.0, 1.0) : 0.0;
}

// Moves the playhead alone: the player and onSeek hear nothing until commitFraction(). Clearing
// finished_ lets a strip that had played out be used again.
void WaveformScrubber::previewFraction(double fraction) {
    finished_ = false;
    positionMs_ = maxMs() * fraction;
    setFraction(fraction);
}

void WaveformScrubber::commitFraction(double fraction) {
    finished_ = false;
    positionMs_ = maxMs() * fraction;
    setFraction(fraction);
    // Reaching the end stopped the ticker, so a seek after it has to start it again as well as
    // resume the player.
    if (params_.isActive) {
        player_->seek(std::llround(positionMs_));
        player_->resume();
        startTicker();
    } else {
        // The shared player holds another card's file (or this one, paused): this strip only keeps
        // its own place, which its card plays from next time.
        stopTicker();
    }
    if (onSeek) {
        onSeek(positionMs_);
    }
}

// lastElapsed_ goes back to zero only with a real start. Zeroing it under a running ticker would
// make the next tick add its whole elapsed time to the position.
void WaveformScrubber::startTicker() {
    if (!ticker_->isRunning()) {
        lastElapsed_ = FrameTicker::Elapsed::zero();
        ticker_->start();
    }
}

void WaveformScrubber::stopTicker() {
    if (ticker_->isRunning()) {
        ticker_->stop();
    }
}

void WaveformScrubber::onTick(FrameTicker::Elapsed elapsed) {
    // The time still has to be taken in here, or the first tick after a drag would add the whole
    // drag's length at once.
    if (dragging_ || finished_) {
        lastElapsed_ = elapsed;
        return;
    }
    // Adds only the time since the last tick: elapsed 1016 ms after 1000 ms moves the position by
    // 16 ms.
    const double next = positionMs_ + std::chrono::duration<double, std::milli>(elapsed - lastElapsed_).count();
    lastElapsed_ = elapsed;
    const double max = maxMs();
    if (max > 0 && next >= max) {
        positionMs_ = max;
        emitFraction();
        handleFinished();
        return;
    }
    // With no known length the position stays at 0, as there is nothing to measure it against.
    positionMs_ = max > 0 ? std::clamp(next, 0.0, max) : 0.0;
    emitFraction();
}

void WaveformScrubber::handleFinished() {
    if (finished_) {
        return;
    }
    // Set before the callback, so that an end reported again from inside onFinished is ignored.
    finished_ = true;
    stopTicker();
    if (onFinished) {
        onFinished();
    }
}

void WaveformScrubber::activate() {
    finished_ = false;
    positionMs_ = params_.positionMs;
    emitFraction();
    // The ticker is not started yet: the playhead rests at the card's position until the player
    // reports one, so it doesn't run ahead of the sound.
    startOnNextPosition_ = true;
    // A durationChanged that came while the strip was inactive was ignored, so a length the player
    // already knows is taken now.
    if (const auto known = player_->duration()) {
        adoptPlayerDuration(*known);
    }
}

// The same position means another fraction under a new length: 30 s is 0.25 of 120 s but 0.3 of
// 100 s. Hence the fraction is worked out anew, except during a drag or after the end.
void WaveformScrubber::adoptPlayerDuration(qint64 ms) {
    if (!params_.isActive || ms <= 0) {
        return;
    }
    durationMs_ = double(ms);
    if (!dragging_ && !finished_) {
        emitFraction();
    }
}

void WaveformScrubber::onPosition(qint64 ms) {
    if (!params_.isActive || dragging_ || finished_) {
        return;
    }
    // Each report replaces the position the ticks had estimated, so their drift doesn't add up.
    positionMs_ = double(ms);
    emitFraction();
    if (startOnNextPosition_) {
        startOnNextPosition_ = false;
        startTicker();
    }
}

void WaveformScrubber::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    pressed_ = true;
    pressX_ = event->position().x();
    // A plain click seeks on the press; its release then has nothing left to do.
    commitFraction(fractionFromDx(pressX_));
}

void WaveformScrubber::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const double x = event->position().x();
    // The distance counts only until the drag begins. After that every move previews, even back at
    // the point of the press.
    if (!dragging_ && std::abs(x - pressX_) < QApplication::startDragDistance()) {
        return;
    }
    dragging_ = true;
    previewFraction(fractionFromDx(x));
}

void WaveformScrubber::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    pressed_ = false;
    if (dragging_) {
        // Cleared before the commit, so isDragging() is already false when onSeek runs. The place
        // committed is the last one previewed.
        dragging_ = false;
        commitFraction(fraction_);
    }
}

namespace {

// Narrowed peaks drawn as the line through every peak looked: that line crossed each column many
// times, its translucent strokes building up over the stretch between the column's extremes. So
// each column is filled over that stretch, as densely as the line inked it, and the jump from one
// column's last extreme to the next's first is drawn as the line's own step. The ink was measured
// on the dense line against the stretch's height, in pixels: near one stroke for a flat line,
// about two and a half overlapping strokes for a tall stretch.
void paintColumnSpans(QPainter &painter, const WavePeaks &peaks, const QRectF &box, const QColor &colour) {
    // The size of one device pixel in the painter's units: 0.5 on a screen with ratio 2.
    const double pixel = 1.0 / std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const double loudest = peaks.loudest();
    const double scale = loudest > 0 ? box.height() / 2 / loudest : 0;
    const double middle = box.center().y();
    const double step = box.width() / double(peaks.columns());
    const double pen = colour.alphaF();
    // A column's stretch from top to bottom, on screen.
    const auto stretchOf = [&](int column) {
        const auto [first, second] = peaks.extremesOf(column);
        return std::pair{middle - std::max(first, second) * scale, middle - std::min(first, second) * scale};
    };
    const auto yOf = [&](double value) { return middle - value * scale; };
    QColor fill = colour;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int x = 0; x < peaks.columns(); ++x) {
        const auto [top, bottom] = stretchOf(x);
        const double height = (bottom - top) / pixel;
        // A flat line is a pixel thick; a tall stretch's ends were only grazed by the line's turns.
        const double reach = (0.6 - 0.4 * std::min(1.0, height / 2.5)) * pixel;
        const double strokes = 0.95 + 1.55 * (1 - std::exp(-height / 5));
        const double layers = 1 + height;
        // The ink is spread over thin layers laid on one another, so it nears full opacity without
        // passing it. With a pen alpha of 0.5, a flat column has one layer and gets 0.475; one 20
        // pixels tall has 21 layers and gets about 0.72.
        fill.setAlphaF(float(std::clamp(1 - std::pow(std::max(0.0, 1 - pen * strokes / layers), layers), 0.0, 1.0)));
        const double left = box.left() + double(x) * step;
        painter.fillRect(QRectF(left, top - reach / 2, step, bottom - top + reach), fill);
        if (x + 1 == peaks.columns()) {
            break;
        }
        // The step between the columns, half a pixel each side of their border, where it leaves
        // each column's stretch.
        const double from = yOf(peaks.extremesOf(x).second);
        const double to = yOf(peaks.extremesOf(x + 1).first);
        const double low = std::min(from, to);
        const double high = std::max(from, to);
        // Fills only what the stretch doesn't cover, since translucent paint laid twice would show
        // darker. For stretches 10 to 20 and 30 to 40 with a step from 10 to 30, this column's
        // half gets 20 to 30 and the next one's gets 10 to 30.
        const auto outside = [&](std::pair<double, double> stretch, double edge) {
            if (low < stretch.first) {
                painter.fillRect(QRectF(edge, low, pixel / 2, std::min(high, stretch.first) - low), colour);
            }
            if (high > stretch.second) {
                const double start = std::max(low, stretch.second);
                painter.fillRect(QRectF(edge, start, pixel / 2, high - start), colour);
            }
        };
        const double border = left + step;
        outside({top, bottom}, border - pixel / 2);
        outside(stretchOf(x + 1), border);
    }
    painter.restore();
}

} // namespace

void WaveformScrubber::paintWaveform(QPainter &painter, const WavePeaks &samples, const QRectF &box,
                                     const QColor &colour) {
    if (samples.empty() || box.width() <= 0) {
        return;
    }
    if (samples.columns() > 0) {
        paintColumnSpans(painter, samples, box, colour);
        return;
    }
    const double loudest = samples.loudest();
    // In a box 40 high with a loudest value of 0.5 the scale is 40, so that peak lies 20 above the
    // middle. Silence gives scale 0, a flat line.
    const double scale = loudest > 0 ? box.height() / 2 / loudest : 0;
    const double middle = box.center().y();
    const auto points = samples.linePoints(box.width());
    QPolygonF line;
    line.reserve(qsizetype(points.size()));
    for (const auto &point : points) {
        line << QPointF(box.left() + point.x, middle - point.value * scale);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.restore();
}

void WaveformScrubber::ensureLayers() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Compared in device pixels, so a move to a screen with another ratio redraws the layers even
    // when the widget's size is unchanged.
    if (!layersStale_ && waveLayer_.size() == pixels && playedLayer_.size() == pixels) {
        return;
    }
    layersStale_ = false;
    const auto draw = [&](QPixmap &layer, QRgb colour) {
        layer = QPixmap(pixels);
        layer.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and the strip's background has to show through.
        layer.fill(Qt::transparent);
        QPainter painter(&layer);
        paintWaveform(painter, params_.samples, QRectF(0, 0, width(), height()), QColor::fromRgba(colour));
    };
    draw(waveLayer_, kWaveColour);
    draw(playedLayer_, kPlayedColour);
}

void WaveformScrubber::paintEvent(QPaintEvent *) {
    if (params_.samples.empty()) {
        return;
    }
    ensureLayers();
    QPainter painter(this);
    painter.drawPixmap(0, 0, waveLayer_);
    const qreal played = playheadX(fraction_);
    painter.save();
    // The played layer holds the whole wave too; the clip shows it only up to the playhead, so
    // moving the playhead needs no new drawing of the wave.
    painter.setClipRect(QRectF(0, 0, played, height()));
    painter.drawPixmap(0, 0, playedLayer_);
    painter.restore();
    painter.fillRect(QRectF(played, 0, kPlayheadWidth, height()), QColor::fromRgba(kPlayheadColour));
}

} // namespace kavrin
