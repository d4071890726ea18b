#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

class QPainter;
class QRectF;

namespace kavrin {

// The line icons of the prints table and the command footer, drawn so they take any colour and
// size. The two track icons stand for one file per print (grouped) and one file per track.
enum class PrintIcon { chevronDown, chevronRight, pencil, star, starFilled, trash, warning, individualTracks,
                       multipleTracks, arrowForward };

void paintPrintIcon(QPainter &painter, PrintIcon icon, const QRectF &box, const QColor &color);
QIcon printIcon(PrintIcon icon, int size, const QColor &color);

// One icon action of a print row: the icon 16 px in its colour, in its hover colour while the
// pointer is over it, with a click cursor. No colour: the secondary label colour; no hover colour:
// the primary label colour. The icon can change after the action (the star).
class PrintRowAction : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kBoxSize = 28;

    PrintRowAction(PrintIcon icon, const QString &tooltip, std::function<void()> onTap,
                   std::optional<QColor> color = {}, std::optional<QColor> hoverColor = {}, QWidget *parent = nullptr);

    void setLook(PrintIcon icon, const QString &tooltip, std::optional<QColor> color);
    PrintIcon icon() const { return icon_; }
    bool hovered() const { return hovered_; }
    QColor iconColor() const;
    QSize sizeHint() const override { return {kBoxSize, kBoxSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PrintIcon icon_;
    std::optional<QColor> color_;
    std::optional<QColor> hoverColor_;
    bool hovered_ = false;
};

} // namespace kavrin
