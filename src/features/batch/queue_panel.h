#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "ui/controls/elided_label.h"
#include "ui/theme/apple_hig_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace kavrin {

class AnimatedValue;
class Clock;
class ZeltaTextButton;

// The chevron of a queue panel: turns a quarter turn while the panel is expanded.
class QueueChevron : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 14;
    static constexpr int kTurnMs = 240;

    explicit QueueChevron(QWidget *parent = nullptr);
    void setTurned(bool turned);
    void setAnimationsEnabled(bool enabled);
    // 0 (pointing right) to 1 (pointing down).
    qreal turn() const;
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimatedValue *turn_;
};

class QueuePanel;

// What one queue panel shows and does, import or export: its action's label, the queue store it
// reads and the actions on it. The panel owns its driver.
class QueuePanelDriver {
public:
    virtual ~QueuePanelDriver() = default;

    virtual QString actionLabel() const = 0;
    // Calls `changed` on every change of the queue.
    virtual void watch(Subscriptions &subscriptions, std::function<void()> changed) = 0;
    virtual int queueLength() const = 0;
    // The part of row `index` between the badge and the row's buttons.
    virtual QWidget *rowContent(int index, const AppleHigTheme &colors) = 0;
    // The header's action, "delete all", and a row's recall and delete.
    virtual void act(QueuePanel &panel) = 0;
    virtual void deleteAll(QueuePanel &panel) = 0;
    virtual void recall(QueuePanel &panel, int index) = 0;
    virtual void deleteAt(QueuePanel &panel, int index) = 0;
};

// A queue panel, the export's or the import's by its driver: the header with the chevron, the
// title, the driver's action and "delete all", and below it, while expanded, one row per queued
// session (badge, the driver's middle part, recall and delete). Hidden while the queue is empty.
class QueuePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 240;

    // The body's cross-fade runs on `clock`.
    QueuePanel(std::unique_ptr<QueuePanelDriver> driver, Clock &clock, QWidget *parent = nullptr);
    ~QueuePanel() override;

    bool expanded() const { return expanded_; }
    // Off: the chevron turns and the body fades at once (tests, screenshots).
    void setAnimationsEnabled(bool enabled);
    // How far the body has faded in: 0 collapsed, 1 expanded.
    qreal bodyShown() const { return bodyShown_; }
    // "1 Queued Session", "2 Queued Sessions".
    static QString title(int count);

private:
    // Builds header and rows from the store now.
    void build();
    QWidget *makeRow(int index);
    void toggleExpanded();
    // Shows the body `shown` (0 to 1) of the way: as opaque and as tall.
    void showBody(qreal shown);

    std::unique_ptr<QueuePanelDriver> driver_;
    Clock &clock_;
    bool animated_ = true;
    bool expanded_ = false;
    qreal bodyShown_ = 0;
    int fadeRun_ = 0;
    QGraphicsOpacityEffect *fade_ = nullptr;
    QueueChevron *chevron_ = nullptr;
    QLabel *title_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    // The queue changed: one build on the next turn (a row's own button may be what changed it).
    OncePerTurn buildSoon_{this, [this] { build(); }};
    Subscriptions subscriptions_;
    // Last, so the fade ends before what it shows goes.
    TaskScope scope_;
};

} // namespace kavrin
