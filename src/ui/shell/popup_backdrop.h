#pragma once

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QRegion>
#include <QPointer>

class QTimer;

namespace kavrin {

class BackdropPicture;

// The card a pop-up's content sits on: the theme's surface with rounded corners.
class DialogCard : public QWidget {
public:
    explicit DialogCard(qreal radius, QWidget *parent = nullptr) : QWidget(parent), radius_(radius) {}

    // What the card covers with its own opaque surface, in its own coordinates: all but its
    // rounded corners, or nothing while its surface lets the backdrop through.
    QRegion opaqueRegion() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal radius_;
};

// A rounded panel of the elevated background inside a dialog card, on its flat surface (the
// print dialog's fields and picker). It paints its corners with that surface as well, so it is
// opaque: the card is not painted under it, which is most of a large dialog's area.
class DialogInsetCard : public QWidget {
public:
    static constexpr int kRadius = 12;

    explicit DialogInsetCard(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the surface and the panel are both opaque, so every pixel here is painted.
    bool coversAll() const;
};

// A pop-up that lies over the whole window it opens on, dimming it, with its content in the
// middle: a press anywhere outside the content closes it (rejected), as Escape does. Opened
// through the navigator like any dialog, so it is a route until it closes. The dimmed window is
// drawn by the pop-up itself from a picture of the window below, kept fresh while it shows: a
// see-through window would be black on an X11 desktop without a compositor. Files dropped on it
// go to the window below: a pop-up that came up as they were dragged must not swallow them.
class PopupBackdrop : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBarrierAlpha = 0x8A;
    static constexpr QColor kBarrierColor{0, 0, 0, kBarrierAlpha};
    // The least space kept between a card and the window's edges when the window is small.
    static constexpr int kWindowMargin = 16;

    // Takes `content`, which keeps the size its own layout gives it.
    explicit PopupBackdrop(QWidget *content, QWidget *parent = nullptr);
    ~PopupBackdrop() override;

    QWidget *content() const { return content_; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The widget of the window below that takes drops at `position` (in this pop-up), if any.
    QWidget *dropTargetBelow(QPointF position) const;
    // Hands a drag or drop event at `position` on to the widget below that takes it.
    void forwardDrag(QDropEvent *event, QEvent::Type type);

    // Follows the window below as it moves or resizes.
    void coverHostWindow();
    // Draws anew what the window below shows around the card.
    void refreshBackdrop();
    // `area` (in this pop-up) less what the card covers with its own surface.
    QRegion leftInSight(const QRegion &area) const;
    // Keeps a card of a fixed size inside the window.
    void fitContent();
    // Lets the window below free its picture once no pop-up over it needs it.
    void letGoOfPicture();

    QWidget *content_;
    QPointer<QWidget> host_;
    // The picture of the window below, shared with the other pop-ups over it.
    QPointer<BackdropPicture> picture_;
    bool hasBackdrop_ = false;
    // The card's own fixed size, invalid for a card that takes its content's size.
    QSize designedSize_;
    // The size this last gave the card.
    QSize fittedSize_;
    bool grabbing_ = false;
    // The widget below that the files being dragged are over.
    QPointer<QWidget> dragTarget_;
    QTimer *refresh_;
};

} // namespace kavrin
