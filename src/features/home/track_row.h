#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>

namespace kavrin {

class Instrument;
class ZeltaSpinner;

// The facts a row shows from the local server's audio information: "3:12 · Stereo · 48.0 kHz ·
// 24-bit", leaving out what the information lacks.
QString trackFactsText(const Instrument &track);

// The waveform of a track's samples, mirrored around the middle; empty until peaks arrive.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget *parent = nullptr);
    void setTrack(std::shared_ptr<const Instrument> track);
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const Instrument> track_;
};

// A track's name on its class colour, painted rather than styled: style sheets re-polish a widget
// each time they are set, which a drop of many files pays for every row.
class NamePill : public QLabel {
    Q_OBJECT
public:
    explicit NamePill(QWidget *parent = nullptr);
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
};

// The plain row of one track until its cards come: a spinner while it is pending, its name on its
// class colour, the file name, the facts and the waveform. Made once per track key and refreshed
// in place.
class TrackRow : public QWidget {
    Q_OBJECT
public:
    explicit TrackRow(QWidget *parent = nullptr);

    // Shows the track as it is now.
    void showTrack(const std::shared_ptr<Instrument> &track);

    QLabel *nameLabel() const { return name_; }
    QLabel *fileLabel() const { return file_; }
    QLabel *factsLabel() const { return facts_; }
    WaveformView *waveform() const { return waveform_; }
    bool isPending() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZeltaSpinner *spinner_;
    NamePill *name_;
    QLabel *file_;
    QLabel *facts_;
    WaveformView *waveform_;
};

} // namespace kavrin
