#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "ui/controls/elided_label.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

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

// What the export and import queue panels share: the header with the chevron, the title, the
// panel's action and "delete all", and below it, while expanded, one row per queued session
// (badge, the panel's own middle part, recall and delete). Hidden while the queue is empty.
class QueuePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 240;

    bool expanded() const { return expanded_; }
    // Off: the chevron turns and the body fades at once (tests, screenshots).
    void setAnimationsEnabled(bool enabled);
    // How far the body has faded in: 0 collapsed, 1 expanded.
    qreal bodyShown() const { return bodyShown_; }
    // "1 Queued Session", "2 Queued Sessions".
    static QString title(int count);

protected:
    // The body's cross-fade runs on `clock`.
    QueuePanel(const QString &actionLabel, Clock &clock, QWidget *parent);

    // Builds header and rows from the store now; subclasses call it once they are made.
    void build();
    // The queue changed: one build on the next turn (a row's own button may be what changed it).
    void scheduleBuild() { buildSoon_.request(); }

    virtual int queueLength() const = 0;
    // The part of row `index` between the badge and the row's buttons.
    virtual QWidget *rowContent(int index) = 0;
    virtual void actionPressed() = 0;
    virtual void deleteAllPressed() = 0;
    virtual void recallPressed(int index) = 0;
    virtual void deletePressed(int index) = 0;

private:
    QWidget *makeRow(int index);
    void toggleExpanded();
    // Shows the body `shown` (0 to 1) of the way: as opaque and as tall.
    void showBody(qreal shown);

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
    OncePerTurn buildSoon_{this, [this] { build(); }};
    // Last, so the fade ends before what it shows goes.
    TaskScope scope_;
};

} // namespace kavrin
