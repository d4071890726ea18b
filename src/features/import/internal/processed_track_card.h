#pragma once

#include "models/daw.h"
#include "models/import/instrument.h"
#include "models/import/instrument_class.h"

#include "ui/controls/elided_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace kavrin {

class ZeltaSpinner;

// What the processed card takes from the stores at each build.
struct ProcessedCardValues {
    // Pro Tools "Import audio": "1" Copy & Convert.
    QString importSettings = QStringLiteral("1");
    double sessionRateKHz = 0;
    QString sessionBitDepth;
    Daw currentDaw = Daw::protools;
    std::vector<InstrumentClass> classes;
    // Half the window's width, which the name area and the waveform are measured from.
    int halfWindowWidth = 450;
};

// The card's info line: channels, the rate and depth the track will have, its class label.
struct ProcessedInfoLine {
    bool shown = false;
    QString channels;
    QString rate;
    // " - " under Pro Tools; empty under Logic Pro, which shows the rate alone.
    QString dash;
    QString depth;
    bool rateAmber = false;
    bool depthAmber = false;
    QString classLabel;
};
ProcessedInfoLine processedInfoLine(const Instrument &track, const ProcessedCardValues &values);

// How many characters of the name its area holds: (half window width - 105) / 7.
int nameRoom(int halfWindowWidth);

// The inline rename field. Qt moves the focus on Tab before any key handler sees it, so Tab and
// Shift+Tab are taken in event(); a press elsewhere (focus lost to the mouse) cancels.
class RenameField : public QLineEdit {
    Q_OBJECT
public:
    explicit RenameField(QWidget *parent = nullptr);

    std::function<void()> onEnter;
    std::function<void(int step)> onTab;
    std::function<void()> onCancel;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The right-hand card of a row: what the dropped file became. Rebuilt in place from its track.
class ProcessedTrackCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClosedHeight = 70;
    static constexpr int kOpenedHeight = 120;
    static constexpr QRgb kAmber = 0xFFD9A441;

    explicit ProcessedTrackCard(QWidget *parent = nullptr);

    // The fonts its texts show in.
    static std::vector<QFont> fonts();

    void showTrack(const std::shared_ptr<Instrument> &track, const ProcessedCardValues &values);

    // A double tap on the name.
    std::function<void()> onStartRename;
    // The pointer entered the name area.
    std::function<void()> onChanged;
    // A press on the menu button, at its global position.
    std::function<void(QPoint global)> onMenu;

    RenameField *renameField() const { return field_; }
    QLabel *nameLabel() const { return name_; }
    QToolButton *menuButton() const { return menu_; }
    QWidget *warning() const { return warning_; }
    QLabel *channelsLabel() const { return channels_; }
    QLabel *rateLabel() const { return rate_; }
    QLabel *depthLabel() const { return depth_; }
    ElidedLabel *classLabel() const { return class_; }
    bool isRenaming() const { return !field_->isHidden(); }
    bool isPending() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<Instrument> track_;
    QWidget *header_;
    QWidget *warning_;
    QLabel *name_;
    RenameField *field_;
    QToolButton *menu_;
    ZeltaSpinner *spinner_;
    QWidget *waveform_;
    QWidget *info_;
    QLabel *channels_;
    QLabel *rate_;
    QLabel *dash_;
    QLabel *depth_;
    ElidedLabel *class_;
};

} // namespace kavrin
