#pragma once

#include "state/instrument_notifier.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class QLabel;

namespace kavrin {

class ZeltaSpinner;
class ZeltaTextButton;

// The bottom bar's status: a spinner while work goes on, else a check mark, and its text.
struct ImportBarStatus {
    bool working = false;
    QString text;
    bool operator==(const ImportBarStatus &) const = default;
};

// Classification first (processed tracks against the files added), then the stereo-to-mono step
// (converted tracks against all tracks), else done.
ImportBarStatus importBarStatus(bool isClassifying, bool isConvertingToMono, const InstrumentNotifier::Tracks &tracks,
                                std::size_t fileCount);


// What the main button leads to when it is enabled.
enum class MainButtonAction { none, importOrRouting, sessionChooser };

struct MainButtonInputs {
    bool anyProcessed = false;
    bool sessionOpen = false;
    bool sessionLoading = false;
    bool routing = false;
    bool isClassifying = false;
    bool isConvertingToMono = false;
};

struct MainButtonState {
    QString label;
    bool forwardArrow = false;
    bool enabled = false;
    MainButtonAction action = MainButtonAction::none;
    bool operator==(const MainButtonState &) const = default;
};

// The first case that holds: nothing processed yet (a disabled "Import"); a session open or being
// opened ("Set routing outputs" with routing on, else "Import"); no session ("Next", the chooser).
MainButtonState mainButtonState(const MainButtonInputs &inputs);

// "Add to queue" queues copies of the tracks as they are, so every track must be classified and
// neither pass may still be changing them.
bool addToQueueEnabled(const InstrumentNotifier::Tracks &tracks, bool isClassifying, bool isConvertingToMono);

struct ImportBarButtons {
    bool addToQueueShown = true;
    bool addToQueueEnabled = false;
    MainButtonState main;
};

// The bar that floats over the foot of the list: the status on the left, "Clear", "Add to queue"
// and the main button on the right. Its owner decides what a press does.
class ImportBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    static constexpr int kRadius = 16;

    explicit ImportBottomBar(QWidget *parent = nullptr);
    void setStatus(const ImportBarStatus &status);
    const ImportBarStatus &status() const { return status_; }
    void setButtons(const ImportBarButtons &buttons);
    const ImportBarButtons &buttons() const { return buttons_; }

    std::function<void()> onClear;
    std::function<void()> onAddToQueue;
    std::function<void()> onMain;

    ZeltaTextButton *clearButton() const { return clear_; }
    ZeltaTextButton *addToQueueButton() const { return addToQueue_; }
    ZeltaTextButton *mainButton() const { return main_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImportBarStatus status_;
    ImportBarButtons buttons_;
    ZeltaSpinner *spinner_;
    QWidget *check_;
    QLabel *text_;
    ZeltaTextButton *clear_;
    ZeltaTextButton *addToQueue_;
    ZeltaTextButton *main_;
    QIcon arrow_;
};

} // namespace kavrin
