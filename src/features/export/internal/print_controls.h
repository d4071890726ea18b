#pragma once

#include "ui/controls/picker_menu.h"
#include "ui/controls/pressable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace kavrin {

class AnimatedValue;
class PrintModel;

// "Type": one file or one per track, interleaved or mono. Mono is offered only with Pro Tools; a
// mono print opened in Logic Pro keeps its format and shows it, with nothing ticked in the menu.
class PrintFormatSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 34;
    static constexpr int kIconSize = 20;
    static constexpr int kItemHeight = 38;

    PrintFormatSelector(std::shared_ptr<PrintModel> print, bool isProTools, std::function<void()> onChanged,
                        QWidget *parent = nullptr);

    // Follows the print and the DAW after a change elsewhere.
    void refresh(bool isProTools);
    QString currentText() const;
    QAbstractButton *box() const { return box_; }
    // The menu while it is open.
    PickerMenu *openMenu() const { return menu_.data(); }
    void showMenu();

private:
    std::shared_ptr<PrintModel> print_;
    bool isProTools_;
    std::function<void()> onChanged_;
    QAbstractButton *box_;
    QPointer<PickerMenu> menu_;
};

// The S / M halves of "Mode": S bounces the print's tracks soloed, M bounces the rest of the mix.
class PrintModeSwitch : public SegmentedPressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 104;
    static constexpr int kHeight = 30;
    static constexpr int kThumbMs = 180;
    static constexpr QRgb kSoloColor = 0xFFFFDB0D;
    static constexpr QRgb kMuteColor = 0xFFCF5F00;

    PrintModeSwitch(bool solo, std::function<void(bool solo)> onPressed, QWidget *parent = nullptr);

    void setSolo(bool solo);
    bool isSolo() const { return solo_; }
    int selectedIndex() const override { return solo_ ? 0 : 1; }
    QRectF segmentRect(int index) const override;
    void pressSegment(int index) override;
    QRectF thumbRect() const;
    void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool solo_;
    std::function<void(bool)> onPressed_;
    AnimatedValue *thumb_;
};

// "Mode" above the S / M switch; a press sets the print's isSetSoloExport without notifying it.
class PrintModeSelector : public QWidget {
    Q_OBJECT
public:
    PrintModeSelector(std::shared_ptr<PrintModel> print, std::function<void()> onChanged, QWidget *parent = nullptr);

    void refresh();
    PrintModeSwitch *modeSwitch() const { return switch_; }

private:
    std::shared_ptr<PrintModel> print_;
    std::function<void()> onChanged_;
    PrintModeSwitch *switch_;
};

// The start and stop timecode fields, each kept in the form HH:MM:SS:FF.
class PrintTimelineSection : public QWidget {
    Q_OBJECT
public:
    PrintTimelineSection(const QString &startTime, const QString &stopTime, QWidget *parent = nullptr);

    QLineEdit *startController() const { return start_; }
    QLineEdit *stopController() const { return stop_; }

private:
    QLineEdit *start_;
    QLineEdit *stop_;
};

} // namespace kavrin
