/*
 * Builds the simpler widgets the table is put together from: separator lines, labels, the header
 * row and info icons. Theme colours are read from the parent once, as each piece is built, and the
 * parent owns the result.
 */
#include "features/export/internal/prints_table_parts.h"

#include "ui/controls/zelta_checkbox.h"
#include "ui/theme/line_icons.h"

namespace kavrin::printsTable {

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setObjectName(u"divider"_s);
    line->setFixedHeight(1);
    // A plain QWidget does not fill its own background; without this the Window colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, appTheme(parent).separatorLine);
    line->setPalette(palette);
    return line;
}

QLabel *plainLabel(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Keeps Qt from detecting rich text, so a text that holds markup appears as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

ColumnRow *tableHeader(ZeltaCheckbox *checkbox, QWidget *parent) {
    const AppleHigTheme colors = appTheme(parent);
    auto *row = new ColumnRow(kHeaderHeight, false, parent);
    row->setObjectName(u"tableHeader"_s);
    checkbox->setAccessibleName(u"Select all prints"_s);
    // setCell makes the row the check box's parent, whichever it had before.
    row->setCell(printColumns::select, checkbox);
    const QFont font = zeltaFont(12, QFont::Medium);
    for (int column = 0; column < printColumns::count; ++column) {
        const QString title = printColumns::describe(printColumns::Column(column)).title.toString();
        // The select column has no title, so the check box placed above keeps its cell; a label
        // set there would take its place.
        if (!title.isEmpty()) {
            row->setCell(printColumns::Column(column),
                         plainLabel(u"header"_s + title, title, font, colors.secondaryLabel, row));
        }
    }
    return row;
}

QWidget *infoIcon(const QString &name, const QString &tooltip, QWidget *parent) {
    auto *icon = new QLabel(parent);
    icon->setObjectName(name);
    constexpr int kSize = 16;
    icon->setPixmap(lineIcon(LineIcon::info, kSize, appTheme(parent).secondaryLabel).pixmap(kSize, kSize));
    icon->setFixedSize(kSize, kSize);
    icon->setToolTip(tooltip);
    return icon;
}

} // namespace kavrin::printsTable
