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
    connect(player_.get(), &AudioPlayer::completed, this, [this] {
        if (params_.isActive) {
            handleFinished();
        }
    });
    if (params_.isActive) {
        activate();
    }
}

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
    if (params_.durationSeconds != old.durationSeconds && !(durationMs_ > 0)) {
        durationMs_ = params_.durationSeconds * 1000.0;
    }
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

double WaveformScrubber::maxMs() const { return durationMs_ > 0 ? durationMs_ : params_.durationSeconds * 1000.0; }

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
    const qreal left = std::min(from, to) - 1;
    update(QRectF(left, 0, std::abs(to - from) + kPlayheadWidth + 2, height()).toAlignedRect());
}

double WaveformScrubber::fractionFromDx(double x) const {
    return params_.width > 0 ? std::clamp(x / params_.width, 0.0, 1.0) : 0.0;
}

void WaveformScrubber::previewFraction(double fraction) {
    finished_ = false;
    positionMs_ = maxMs() * fraction;
    setFraction(fraction);
}

void WaveformScrubber::commitFraction(double fraction) {
    finished_ = false;
    positionMs_ = maxMs() * fraction;
    setFraction(fraction);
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
    if (dragging_ || finished_) {
        lastElapsed_ = elapsed;
        return;
    }
    const double next = positionMs_ + std::chrono::duration<double, std::milli>(elapsed - lastElapsed_).count();
    lastElapsed_ = elapsed;
    const double max = maxMs();
    if (max > 0 && next >= max) {
        positionMs_ = max;
        emitFraction();
        handleFinished();
        return;
    }
    positionMs_ = max > 0 ? std::clamp(next, 0.0, max) : 0.0;
    emitFraction();
}

void WaveformScrubber::handleFinished() {
    if (finished_) {
        return;
    }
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
    startOnNextPosition_ = true;
    if (const auto known = player_->duration()) {
        adoptPlayerDuration(*known);
    }
}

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
    commitFraction(fractionFromDx(pressX_));
}

void WaveformScrubber::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const double x = event->position().x();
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
        dragging_ = false;
        commitFraction(fraction_);
    }
}

void WaveformScrubber::paintWaveform(QPainter &painter, const WavePeaks &samples, const QRectF &box,
                                     const QColor &colour) {
    if (samples.empty() || box.width() <= 0) {
        return;
    }
    const double loudest = samples.loudest();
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
    if (!layersStale_ && waveLayer_.size() == pixels && playedLayer_.size() == pixels) {
        return;
    }
    layersStale_ = false;
    const auto draw = [&](QPixmap &layer, QRgb colour) {
        layer = QPixmap(pixels);
        layer.setDevicePixelRatio(ratio);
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
    painter.setClipRect(QRectF(0, 0, played, height()));
    painter.drawPixmap(0, 0, playedLayer_);
    painter.restore();
    painter.fillRect(QRectF(played, 0, kPlayheadWidth, height()), QColor::fromRgba(kPlayheadColour));
}

} // namespace kavrin
