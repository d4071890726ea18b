#pragma once

// The painted pieces of the prints table: its column grid, the cells that draw themselves, the
// card and the section headers.

#include "features/export/internal/prints_table.h"
#include "ui/controls/hover_icon_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <array>
#include <functional>

class QFont;

namespace kavrin {

class ZeltaCheckbox;

namespace printsTable {

using namespace Qt::StringLiterals;

constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 36;
constexpr int kRowPadding = 8;
constexpr qreal kCardRadius = 12;
constexpr qreal kRowRadius = 8;
constexpr int kImageSize = 20;

class ColumnRow;

QWidget *divider(QWidget *parent);
QLabel *plainLabel(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent);
// The header row: the column titles and, in the select column, the check box.
ColumnRow *tableHeader(ZeltaCheckbox *checkbox, QWidget *parent);
QWidget *infoIcon(const QString &name, const QString &tooltip, QWidget *parent);

inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// A row of the table's eight columns, each cell holding at most one widget at its alignment. The
// flexible columns share the width left by the fixed ones, as the header's do, so every row lines
// up whatever its content asks for.
class ColumnRow : public QWidget {
public:
    ColumnRow(int height, bool framed, QWidget *parent) : QWidget(parent), framed_(framed) {
        setFixedHeight(height);
        cells_.fill({});
    }

    void setCell(printColumns::Column column, QWidget *widget, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                 bool fill = false) {
        widget->setParent(this);
        cells_[column] = {widget, alignment, fill};
        placeCells();
    }

    // A print row's widget, where its column's description puts it.
    void setRowCell(printColumns::Column column, QWidget *widget) {
        const printColumns::Description description = printColumns::describe(column);
        setCell(column, widget, description.alignment, description.fill);
    }

    static std::array<QRect, printColumns::count> columnRects(QRect area) {
        namespace pc = printColumns;
        int fixedTotal = 0;
        int flexTotal = 0;
        for (int i = 0; i < pc::count; ++i) {
            fixedTotal += pc::describe(pc::Column(i)).width;
            flexTotal += pc::describe(pc::Column(i)).flex;
        }
        const int spare = std::max(0, area.width() - fixedTotal);
        std::array<QRect, pc::count> rects;
        int x = area.left();
        int flexUsed = 0;
        int spareUsed = 0;
        for (int i = 0; i < pc::count; ++i) {
            const pc::Description column = pc::describe(pc::Column(i));
            int width = column.width;
            if (column.flex > 0) {
                flexUsed += column.flex;
                // Rounded on the running total, so the columns always add up to the width.
                const int end = spare * flexUsed / flexTotal;
                width = end - spareUsed;
                spareUsed = end;
            }
            rects[i] = QRect(x, area.top(), width, area.height());
            x += width;
        }
        return rects;
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeCells(); }
    void paintEvent(QPaintEvent *) override {
        if (!framed_) {
            return;
        }
        QPainter painter(this);
        fillRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius,
                        withAlpha(appTheme(this).primaryLabel, 0.03));
    }

private:
    struct Cell {
        QPointer<QWidget> widget;
        Qt::Alignment alignment;
        bool fill = false;
    };

    // A fixed size wins over the hint, which a plain button or container may not give at all.
    static QSize cellSize(const QWidget &widget) {
        if (widget.minimumSize() == widget.maximumSize()) {
            return widget.minimumSize();
        }
        const QSize hint = widget.sizeHint();
        return hint.isValid() ? hint : widget.minimumSize();
    }

    void placeCells() {
        const auto rects = columnRects(rect().adjusted(kRowPadding, 0, -kRowPadding, 0));
        for (int i = 0; i < printColumns::count; ++i) {
            Cell &cell = cells_[i];
            if (cell.widget.isNull()) {
                continue;
            }
            const QRect box = rects[i].adjusted(2, 0, -2, 0);
            if (cell.fill) {
                const int height = std::min(box.height(), cellSize(*cell.widget).height());
                cell.widget->setGeometry(box.left(), box.top() + (box.height() - height) / 2, box.width(), height);
                continue;
            }
            const QSize hint = cellSize(*cell.widget).boundedTo(box.size());
            int left = box.left();
            if (cell.alignment & Qt::AlignRight) {
                left = box.right() + 1 - hint.width();
            } else if (cell.alignment & Qt::AlignHCenter) {
                left = box.left() + (box.width() - hint.width()) / 2;
            }
            cell.widget->setGeometry(left, box.top() + (box.height() - hint.height()) / 2, hint.width(), hint.height());
        }
    }

    bool framed_;
    std::array<Cell, printColumns::count> cells_;
};

// A label that cuts its text to one line with an ellipsis.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString &name, const QFont &font, const QColor &color, QWidget *parent) : QLabel(parent) {
        setObjectName(name);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString &text) {
        if (text == full_) {
            return;
        }
        full_ = text;
        // What is cut off the line is still there for assistive technology.
        setAccessibleName(text);
        elide();
    }
    QString fullText() const { return full_; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }

    QString full_;
};

// A small painted bar of a placeholder row.
class GhostBar : public QWidget {
public:
    GhostBar(QSize size, QWidget *parent) : QWidget(parent) {
        setObjectName(u"ghostBar"_s);
        setFixedSize(size);
    }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        fillRoundedRect(painter, QRectF(rect()), 4, withAlpha(appTheme(this).primaryLabel, 0.06));
    }
};

// The type cell: one file for the print or one per track. Acts, and lights up under the pointer,
// only while the print is in solo mode.
class TypeButton : public QAbstractButton {
public:
    explicit TypeButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(u"type"_s);
        setFixedSize(kImageSize + 8, kImageSize + 8);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

    void setLook(bool individual, bool interactive) {
        if (individual_ == individual && interactive_ == interactive && !toolTip().isEmpty()) {
            return;
        }
        individual_ = individual;
        interactive_ = interactive;
        setToolTip(individual ? u"Individual"_s : u"Grouped"_s);
        setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool isInteractive() const { return interactive_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const AppleHigTheme colors = appTheme(this);
        if (interactive_ && (underMouse() || isDown())) {
            fillRoundedRect(painter, QRectF(rect()), 6, withAlpha(colors.primaryLabel, isDown() ? 0.16 : 0.08));
        }
        paintLineIcon(painter, individual_ ? LineIcon::individualTracks : LineIcon::multipleTracks,
                       QRectF(4, 4, kImageSize, kImageSize), colors.primaryLabel);
    }

private:
    bool individual_ = false;
    bool interactive_ = true;
};

// The mode cell: "S" on yellow for solo, "M" on orange for mute.
class ModeBadge : public QAbstractButton {
public:
    static constexpr int kSize = 20;

    explicit ModeBadge(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(u"mode"_s);
        setFixedSize(kSize, kSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(zeltaFont(11, QFont::Bold));
    }

    void setSolo(bool solo) {
        if (solo_ == solo && !text().isEmpty()) {
            return;
        }
        solo_ = solo;
        setText(solo ? u"S"_s : u"M"_s);
        setToolTip(solo ? u"Solo"_s : u"Mute"_s);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        fillRoundedRect(painter, QRectF(rect()), 5,
                        QColor::fromRgba(solo_ ? PrintsTable::kFavoriteYellow : PrintsTable::kMuteOrange));
        painter.setPen(solo_ ? QColor(Qt::black) : appTheme(this).secondaryLabel);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool solo_ = true;
};

// A rounded card that paints the theme's card colour.
class TableCard : public QWidget {
public:
    explicit TableCard(QWidget *parent) : QWidget(parent) { setObjectName(u"printsCard"_s); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(appTheme(this).separatorSoft, 1));
        painter.setBrush(appTheme(this).elevatedBackground);
        painter.drawRoundedRect(box, kCardRadius, kCardRadius);
    }
};

// A section's title with its arrow, which folds the section's rows away.
class SectionHeader : public QWidget {
public:
    SectionHeader(const QString &name, std::function<void()> onToggle, QWidget *parent) : QWidget(parent) {
        setObjectName(name);
        setFixedHeight(32);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
        row->setSpacing(4);
        arrow_ = HoverIconButton::rowAction(LineIcon::chevronDown, {}, std::move(onToggle), {}, {}, this);
        arrow_->setObjectName(u"sectionArrow"_s);
        row->addWidget(arrow_);
        title_ = plainLabel(u"sectionTitle"_s, {}, zeltaFont(12, QFont::Medium), appTheme(parent).primaryLabel, this);
        row->addWidget(title_);
        row->addStretch();
    }

    void present(const QString &title, bool expanded) {
        title_->setText(title);
        arrow_->setLook(expanded ? LineIcon::chevronDown : LineIcon::chevronRight, {}, std::nullopt);
        setVisible(true);
    }

private:
    HoverIconButton *arrow_;
    QLabel *title_;
};


} // namespace printsTable
} // namespace kavrin
