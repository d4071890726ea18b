#pragma once

#include "features/import/internal/audio_player.h"
#include "models/import/wave_peaks.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kavrin {

// The strip under an open imported card: the file's waveform, the played part in the accent
// colour and a playhead. A press seeks; a drag previews and seeks where it ends. While its file
// plays it follows the player's reports and moves the playhead on every frame between them.
class WaveformScrubber : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr QRgb kWaveColour = 0xB0DCDCE6;
    static constexpr QRgb kPlayedColour = 0xFFFF6B3D;
    static constexpr QRgb kPlayheadColour = 0xFFFF453A;
    static constexpr qreal kPlayheadWidth = 1.5;

    // What the card hands down at each of its builds.
    struct Params {
        WavePeaks samples;
        double durationSeconds = 0;
        // This file is the one loaded in the player and playing.
        bool isActive = false;
        // The position the card keeps for this file.
        double positionMs = 0;
        int width = 0;
    };

    WaveformScrubber(std::shared_ptr<AudioPlayer> player, std::unique_ptr<FrameTicker> ticker, Params params,
                     QWidget *parent = nullptr);
    ~WaveformScrubber() override;

    // The card's next build: follows a new duration, file state or kept position.
    void setParams(Params params);
    const Params &params() const { return params_; }

    // Playback reached the end; called once until the strip seeks or is activated again.
    std::function<void()> onFinished;
    // The new position in ms after every seek.
    std::function<void(double)> onSeek;

    double fraction() const { return fraction_; }
    double positionMs() const { return positionMs_; }
    bool isDragging() const { return dragging_; }
    FrameTicker &ticker() const { return *ticker_; }

    // One waveform as the strip draws it: the samples as one stroked line centred on the middle of
    // `box`, spread evenly over its width and scaled so the loudest reaches its edge; peaks narrowed
    // to columns as the spans that line covered.
    static void paintWaveform(QPainter &painter, const WavePeaks &samples, const QRectF &box,
                              const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double maxMs() const;
    void emitFraction();
    void setFraction(double fraction);
    double fractionFromDx(double x) const;
    void previewFraction(double fraction);
    void commitFraction(double fraction);
    void startTicker();
    void stopTicker();
    void onTick(FrameTicker::Elapsed elapsed);
    void handleFinished();
    void activate();
    void adoptPlayerDuration(qint64 ms);
    void onPosition(qint64 ms);
    // Both waveform layers, drawn once per set of samples and size.
    void ensureLayers();
    qreal playheadX(double fraction) const;

    std::shared_ptr<AudioPlayer> player_;
    std::unique_ptr<FrameTicker> ticker_;
    Params params_;
    double fraction_ = 0;
    double positionMs_ = 0;
    double durationMs_ = 0;
    FrameTicker::Elapsed lastElapsed_{0};
    bool dragging_ = false;
    bool finished_ = false;
    bool startOnNextPosition_ = false;
    // A press that may still turn into a drag.
    bool pressed_ = false;
    double pressX_ = 0;

    QPixmap waveLayer_;
    QPixmap playedLayer_;
    bool layersStale_ = true;
};

} // namespace kavrin
