#pragma once

#include "core/async/once_per_turn.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class QVBoxLayout;

namespace kavrin {

class AnimatedValue;
class ZeltaTextButton;

// One line of text cut with an ellipsis to the width it is given.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QString fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString fullText_;
};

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
    bool expanded() const { return expanded_; }
    // Off: the chevron turns at once (tests, screenshots).
    void setAnimationsEnabled(bool enabled);
    // "1 Queued Session", "2 Queued Sessions".
    static QString title(int count);

protected:
    QueuePanel(const QString &actionLabel, QWidget *parent);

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

    bool expanded_ = false;
    QueueChevron *chevron_ = nullptr;
    QLabel *title_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    OncePerTurn buildSoon_{this, [this] { build(); }};
};

} // namespace kavrin
