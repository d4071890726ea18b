#pragma once

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace kavrin {

class Clock;

// The bar's time constant in seconds: half a second a track, between 3 s and 600 s, over 1.9.
double busReadingTau(int trackCount);
// 1 - e^(-t/tau), never below 0 nor above 0.99: the bar never claims the read is done.
double busReadingProgress(int trackCount, std::chrono::milliseconds elapsed);
// "63%"
QString busReadingPercentText(double progress);
// The line under the title, by the number of tracks being read.
QString busReadingLine(int trackCount);

// Dims the Export screen's main area while Pro Tools' routing is read, with a card that shows the
// estimated progress. The estimate follows `clock`; the count may change without a restart.
class BusReadingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 380;

    BusReadingOverlay(Clock &clock, int trackCount, QWidget *parent = nullptr);

    void setTrackCount(int trackCount);
    int trackCount() const { return trackCount_; }
    // What the bar shows now.
    double progress() const;
    QString percentText() const { return busReadingPercentText(progress()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Clock &clock_;
    int trackCount_;
    QDateTime started_;
    // Only repaints; the progress itself is read from the clock.
    QTimer frames_;
};

} // namespace kavrin
