#pragma once

#include "ui/controls/pressable.h"

#include <QIcon>

#include <functional>

namespace kavrin {

// The list row of the session dialogs: icon and title on a faint rounded fill that lifts to
// `elevatedBackground` while hovered or focused, with an 8-point gap below it.
class ZeltaTile : public Pressable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kGapBelow = 8;
    static constexpr int kRadius = 10;

    ZeltaTile(const QString &title, const QIcon &icon, QWidget *parent = nullptr);

    QString title() const { return title_; }
    // The row itself, without the gap below.
    QRect rowRect() const;
    bool isLifted() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Only the row answers the pointer, not the gap below it.
    bool hitButton(const QPoint &position) const override;

private:
    QString title_;
    QIcon icon_;
};

// Builds a tile whose tap runs `onTap`.
ZeltaTile *zeltaTile(QWidget *parent, const QString &title, const QIcon &icon,
                     std::function<void()> onTap);

} // namespace kavrin
