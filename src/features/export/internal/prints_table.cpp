#include "features/export/internal/prints_table.h"

#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "features/export/internal/delete_confirmation.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/print_icons.h"
#include "base/async/detached.h"
#include "ui/controls/clock_animation.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "platform/global_hotkeys.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/shell_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"
#include "state/providers.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 36;
constexpr int kRowPadding = 8;
constexpr qreal kCardRadius = 12;
constexpr qreal kRowRadius = 8;
constexpr int kImageSize = 20;

QColor withAlpha(QColor color, qreal alpha) {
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

    static std::array<QRect, printColumns::count> columnRects(QRect area) {
        namespace pc = printColumns;
        const std::array<int, pc::count> fixed{pc::expandWidth, 0, 0, 0, 0, pc::modeWidth, 0, pc::actionsWidth};
        const std::array<int, pc::count> flex{0, pc::selectFlex, pc::nameFlex, pc::contentFlex, pc::typeFlex, 0, pc::formatFlex, 0};
        int fixedTotal = 0;
        int flexTotal = 0;
        for (int i = 0; i < pc::count; ++i) {
            fixedTotal += fixed[i];
            flexTotal += flex[i];
        }
        const int spare = std::max(0, area.width() - fixedTotal);
        std::array<QRect, pc::count> rects;
        int x = area.left();
        int flexUsed = 0;
        int spareUsed = 0;
        for (int i = 0; i < pc::count; ++i) {
            int width = fixed[i];
            if (flex[i] > 0) {
                flexUsed += flex[i];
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
    bool isIndividual() const { return individual_; }
    bool isInteractive() const { return interactive_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const AppleHigTheme colors = appTheme(this);
        if (interactive_ && (underMouse() || isDown())) {
            fillRoundedRect(painter, QRectF(rect()), 6, withAlpha(colors.primaryLabel, isDown() ? 0.16 : 0.08));
        }
        paintPrintIcon(painter, individual_ ? PrintIcon::individualTracks : PrintIcon::multipleTracks,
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

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setObjectName(u"divider"_s);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, appTheme(parent).separatorLine);
    line->setPalette(palette);
    return line;
}

QLabel *plainLabel(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The header row: the column titles and, in the select column, the check box.
ColumnRow *tableHeader(ZeltaCheckbox *checkbox, QWidget *parent) {
    const AppleHigTheme colors = appTheme(parent);
    auto *row = new ColumnRow(kHeaderHeight, false, parent);
    row->setObjectName(u"tableHeader"_s);
    checkbox->setAccessibleName(u"Select all prints"_s);
    row->setCell(printColumns::select, checkbox);
    const QFont font = zeltaFont(12, QFont::Medium);
    const std::pair<printColumns::Column, QString> titles[] = {{printColumns::name, u"Name"_s},
                                                              {printColumns::content, u"Content"_s},
                                                              {printColumns::type, u"Type"_s},
                                                              {printColumns::mode, u"Mode"_s},
                                                              {printColumns::format, u"Format"_s}};
    for (const auto &[column, title] : titles) {
        row->setCell(column, plainLabel(u"header"_s + title, title, font, colors.secondaryLabel, row));
    }
    return row;
}

QString formatText(const PrintModel &print) {
    return print.format.channel == Channel::stereo ? u"Interleaved"_s : u"Mono"_s;
}

QString modeText(const PrintModel &print) { return print.isSetSoloExport ? u"Solo"_s : u"Mute"_s; }

bool anyCategorySelected(const PrintModel &print) {
    return print.categories && std::any_of(print.categories->begin(), print.categories->end(),
                                           [](const auto &category) { return category && category->selected; });
}

} // namespace

QString printContentText(const PrintModel &print) {
    const std::vector<TrackModel> chosen = print.getSelectedTracks();
    const auto s = qsizetype(chosen.size());
    const auto r = qsizetype(std::count_if(chosen.begin(), chosen.end(), [](const TrackModel &track) {
        return track.type == TrackType::routingFolder;
    }));
    if (r == 1 && s == 1) {
        return u"1 folder"_s;
    }
    if (r == s) {
        return u"%1 folders"_s.arg(s);
    }
    if (s == 1) {
        return u"1 track"_s;
    }
    return u"%1 tracks"_s.arg(s);
}

bool systemWideShortcutsAvailable(const AppContext &context) {
    return context.globalHotkeys != nullptr && context.globalHotkeys->available();
}

QString shortcutTooltipMessage(const QString &daw, bool available, const QColor &primaryLabel,
                               const QColor &secondaryLabel) {
    const bool logic = daw == u"logic"_s;
    // Runs of blanks are the text's own; HTML would fold them.
    const auto html = [](const QString &text) {
        return text.toHtmlEscaped().replace(u"  "_s, u"&nbsp; "_s);
    };
    const QString primary = primaryLabel.name(QColor::HexRgb);
    const QString secondary = secondaryLabel.name(QColor::HexRgb);
    const auto bold = [&](const QString &text) {
        return u"<b style=\"color:%1\">%2</b>"_s.arg(primary, html(text));
    };
    const auto plain = [&](const QString &text) { return u"<span style=\"color:%1\">%2</span>"_s.arg(secondary, html(text)); };
    const auto shortcut = [&](const QString &keys, const QString &text) {
        return plain(u"•  "_s) + bold(keys) + plain(u"  —  "_s + text) + u"<br>"_s;
    };

    QString body = u"<span style=\"font-size:13pt; font-weight:bold; color:%1\">Shortcut method</span><br><br>"_s.arg(primary);
    const auto table = [](const QString &content) {
        return u"<table width=\"%1\"><tr><td style=\"font-size:11pt; line-height:150%\">%2</td></tr></table>"_s.arg(
            QString::number(PrintsTable::kTooltipWidth), content);
    };
    if (!available) {
        return table(body + plain(QString::fromUtf8(shortcutsUnavailableText)));
    }
    body += plain(logic ? u"In Logic Pro, select the stems you want to export, then use one of these shortcuts:"_s
                        : u"In your DAW, select the stems — or even entire folders if you’re on Pro Tools — then use "
                          u"one of these shortcuts:"_s) +
            u"<br><br>"_s;
    body += shortcut(u"Cmd + Opt + C"_s, u"group the selected stems"_s + (logic ? u" or stacks"_s : u" or folders"_s) +
                                             u" into a single print, exported as one file."_s);
    body += shortcut(u"Cmd + Opt + V"_s, u"export the selected stems as individual files."_s);
    body += shortcut(u"Ctrl + Opt + C"_s, u"group everything BUT the selected items into a single print."_s);
    if (logic) {
        body += u"<br>"_s +
                plain(u"Note: only tracks visible in the Track View are included in prints created with these shortcuts."_s);
    } else {
        body += u"<br>"_s + plain(u"On routing folders, "_s) + bold(u"Cmd + Opt + V"_s) + plain(u" behaves in two ways:"_s) +
                u"<br>"_s + bold(u"•  A single folder"_s) + plain(u"  —  prints every track inside as individual files."_s) +
                u"<br>"_s + bold(u"•  Multiple routing folders"_s) + plain(u"  —  prints each one as its own group."_s);
    }
    return table(body);
}

// One print's row and, under it, its breakdown while that is open.
class PrintItem : public QWidget {
public:
    PrintItem(PrintsTable &table, std::shared_ptr<PrintModel> print)
        : QWidget(nullptr), table_(table), print_(std::move(print)) {
        setObjectName(u"printRow"_s);
        const AppleHigTheme colors = appTheme(&table);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(0);
        row_ = new ColumnRow(kRowHeight, true, this);
        column->addWidget(row_);

        expand_ = new PrintRowAction(PrintIcon::chevronRight, {}, [this] { table_.toggleBreakdown(*print_); }, {}, {},
                                     row_);
        expand_->setObjectName(u"expand"_s);
        expand_->setFixedSize(printColumns::expandWidth, printColumns::expandWidth);
        row_->setCell(printColumns::expand, expand_, Qt::AlignCenter);

        auto *selectCell = new QWidget(row_);
        selectCell->setObjectName(u"selectCell"_s);
        auto *selectLayout = new QHBoxLayout(selectCell);
        selectLayout->setContentsMargins(0, 0, 0, 0);
        checkbox_ = new ZeltaCheckbox(false, [this](bool) { table_.onRowCheckbox(print_); }, selectCell);
        checkbox_->setObjectName(u"select"_s);
        checkbox_->setAccessibleName(u"Select print"_s);
        warning_ = new QLabel(selectCell);
        warning_->setObjectName(u"mismatch"_s);
        warning_->setPixmap(printIcon(PrintIcon::warning, 18, QColor::fromRgba(PrintsTable::kFavoriteYellow)).pixmap(18, 18));
        warning_->setFixedSize(18, 18);
        warning_->setToolTip(u"Categories don't match the session's routing structure, export cannot proceed."_s);
        selectLayout->addWidget(checkbox_);
        selectLayout->addWidget(warning_);
        row_->setCell(printColumns::select, selectCell);

        name_ = new QLineEdit(print_->name, row_);
        name_->setObjectName(u"name"_s);
        name_->setPlaceholderText(u"Print name"_s);
        name_->setFrame(false);
        name_->setFont(zeltaFont(13));
        name_->setStyleSheet(u"QLineEdit { background: transparent; border: none; border-radius: 4px; padding: 2px 4px;"
                             u" color: %1; } QLineEdit:focus { background: %2; }"_s.arg(
                                 cssColor(colors.primaryLabel), cssColor(colors.controlFill)));
        QObject::connect(name_, &QLineEdit::textEdited, name_, [this](const QString &text) {
            // The name changes quietly: nobody else redraws for a keystroke.
            print_->name = text;
            table_.writeFavorites();
        });
        row_->setCell(printColumns::name, name_, Qt::AlignLeft | Qt::AlignVCenter, true);

        content_ = new OneLineLabel(u"content"_s, zeltaFont(13), colors.secondaryLabel, row_);
        row_->setCell(printColumns::content, content_, Qt::AlignLeft | Qt::AlignVCenter, true);

        type_ = new TypeButton(row_);
        QObject::connect(type_, &QAbstractButton::clicked, type_, [this] {
            if (!print_->isSetSoloExport) {
                return;
            }
            print_->format.individualTracks = !print_->format.individualTracks;
            table_.rebuild();
        });
        row_->setCell(printColumns::type, type_);

        mode_ = new ModeBadge(row_);
        QObject::connect(mode_, &QAbstractButton::clicked, mode_, [this] {
            print_->format.individualTracks = false;
            print_->isSetSoloExport = !print_->isSetSoloExport;
            table_.rebuild();
        });
        row_->setCell(printColumns::mode, mode_);

        format_ = new OneLineLabel(u"format"_s, zeltaFont(13), colors.secondaryLabel, row_);
        row_->setCell(printColumns::format, format_, Qt::AlignLeft | Qt::AlignVCenter, true);

        auto *actionsCell = new QWidget(row_);
        actionsCell->setObjectName(u"actions"_s);
        auto *actions = new QHBoxLayout(actionsCell);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(0);
        auto *edit = new PrintRowAction(PrintIcon::pencil, {}, [this] { table_.onEdit(print_); }, {}, {}, actionsCell);
        edit->setObjectName(u"edit"_s);
        star_ = new PrintRowAction(PrintIcon::star, {}, [this] { table_.onFavorite(print_); }, {},
                                   QColor::fromRgba(PrintsTable::kFavoriteYellow), actionsCell);
        star_->setObjectName(u"favorite"_s);
        auto *remove = new PrintRowAction(PrintIcon::trash, {}, [this] { table_.onDelete(print_); }, {},
                                          QColor::fromRgba(PrintsTable::kDeleteRed), actionsCell);
        remove->setObjectName(u"delete"_s);
        actions->addStretch();
        actions->addWidget(edit);
        actions->addWidget(star_);
        actions->addWidget(remove);
        actionsCell->setFixedWidth(printColumns::actionsWidth - 4);
        row_->setCell(printColumns::actions, actionsCell, Qt::AlignRight | Qt::AlignVCenter);

    }

    const std::shared_ptr<PrintModel> &print() const { return print_; }

    // Every cell from the print as it is now; cells that show the same thing are left alone.
    void refresh(bool breakdownOpen) {
        PrintModel &print = *print_;
        expand_->setLook(breakdownOpen ? PrintIcon::chevronDown : PrintIcon::chevronRight, {}, std::nullopt);
        const bool matches = !print.getSelectedTracks().empty();
        checkbox_->setVisible(matches);
        warning_->setVisible(!matches);
        if (checkbox_->value() != print.selected) {
            checkbox_->setValue(print.selected);
        }
        if (name_->text() != print.name) {
            name_->setText(print.name);
        }
        content_->setFullText(printContentText(print));
        type_->setLook(print.format.individualTracks, print.isSetSoloExport);
        mode_->setSolo(print.isSetSoloExport);
        format_->setFullText(formatText(print));
        star_->setVisible(anyCategorySelected(print));
        if (print.favorite) {
            star_->setLook(PrintIcon::starFilled, u"Remove from favorites"_s, QColor::fromRgba(PrintsTable::kFavoriteYellow));
        } else {
            star_->setLook(PrintIcon::star, u"Add to favorites"_s, std::nullopt);
        }
        setBreakdownOpen(breakdownOpen);
    }

private:
    void setBreakdownOpen(bool open) {
        if (open) {
            // The panel follows the print's tracks, so it is made afresh on every refresh.
            const bool opening = !open_ || breakdown_ == nullptr;
            QWidget *old = breakdown_;
            breakdown_ = buildBreakdown();
            if (old != nullptr) {
                // Mid-animation the new panel takes over the height reached so far.
                breakdown_->setMaximumHeight(old->maximumHeight());
                delete layout()->replaceWidget(old, breakdown_);
                old->deleteLater();
            } else {
                layout()->addWidget(breakdown_);
            }
            const int full = breakdown_->sizeHint().height();
            if (opening) {
                animate(0, full);
            } else if (!animating_) {
                breakdown_->setMaximumHeight(full);
            }
        } else if (open_ && breakdown_ != nullptr) {
            animate(breakdown_->height(), 0);
        }
        open_ = open;
    }

    // Eases the panel's height on the run's clock; without one it jumps. Closed, the panel goes.
    void animate(int from, int to) {
        const int generation = ++animation_;
        const auto step = [self = QPointer<PrintItem>(this), generation, from, to](qreal progress) {
            if (!self || self->animation_ != generation) {
                return false;
            }
            if (self->breakdown_ != nullptr) {
                self->breakdown_->setMaximumHeight(from + qRound((to - from) * progress));
            }
            if (progress >= 1.0) {
                self->animating_ = false;
                if (!self->open_ && self->breakdown_ != nullptr) {
                    self->breakdown_->deleteLater();
                    self->breakdown_ = nullptr;
                }
            }
            return true;
        };
        if (table_.context_.clock == nullptr) {
            animating_ = true;
            // After open_ is set by the caller.
            QMetaObject::invokeMethod(this, [step] { step(1.0); }, Qt::QueuedConnection);
            if (breakdown_ != nullptr) {
                breakdown_->setMaximumHeight(to);
            }
            return;
        }
        animating_ = true;
        if (breakdown_ != nullptr) {
            breakdown_->setMaximumHeight(from);
        }
        startDetached(animateOnClock(*table_.context_.clock, std::chrono::milliseconds(PrintsTable::kBreakdownMs),
                                     easeInOutCurve(), step));
    }

    QWidget *buildBreakdown() {
        const AppleHigTheme colors = appTheme(this);
        auto *panel = new QWidget(this);
        panel->setObjectName(u"breakdown"_s);
        auto *outer = new QVBoxLayout(panel);
        outer->setContentsMargins(kRowPadding + printColumns::expandWidth, 6, kRowPadding, 8);
        auto *inset = new QWidget(panel);
        inset->setObjectName(u"breakdownInset"_s);
        inset->setAutoFillBackground(true);
        QPalette palette = inset->palette();
        palette.setColor(QPalette::Window, colors.recessedFill);
        inset->setPalette(palette);
        outer->addWidget(inset);
        auto *lines = new QVBoxLayout(inset);
        lines->setContentsMargins(12, 8, 12, 8);
        lines->setSpacing(4);
        const auto line = [&](const QString &track, const QString &format, const QString &mode, const QFont &font,
                              const QColor &color) {
            auto *entry = new QHBoxLayout;
            entry->setSpacing(8);
            const std::pair<QString, int> cells[] = {{track, 3}, {format, 2}, {mode, 1}};
            for (const auto &[text, flex] : cells) {
                auto *label = new OneLineLabel(u"breakdownCell"_s, font, color, inset);
                label->setFullText(text);
                entry->addWidget(label, flex);
            }
            lines->addLayout(entry);
        };
        line(u"Track"_s, u"Format"_s, u"Mode"_s, zeltaFont(12, QFont::Medium), colors.secondaryLabel);
        const std::vector<TrackModel> chosen = print_->getSelectedTracks();
        if (chosen.empty()) {
            QFont italic = zeltaFont(12);
            italic.setItalic(true);
            lines->addWidget(plainLabel(u"noTracks"_s, u"No tracks selected"_s, italic, colors.secondaryLabel, inset));
        }
        for (const TrackModel &track : chosen) {
            line(track.name, formatText(*print_), modeText(*print_), zeltaFont(12), colors.primaryLabel);
        }
        return panel;
    }

    PrintsTable &table_;
    std::shared_ptr<PrintModel> print_;
    ColumnRow *row_ = nullptr;
    PrintRowAction *expand_ = nullptr;
    ZeltaCheckbox *checkbox_ = nullptr;
    QLabel *warning_ = nullptr;
    QLineEdit *name_ = nullptr;
    OneLineLabel *content_ = nullptr;
    TypeButton *type_ = nullptr;
    ModeBadge *mode_ = nullptr;
    OneLineLabel *format_ = nullptr;
    PrintRowAction *star_ = nullptr;
    QWidget *breakdown_ = nullptr;
    bool open_ = false;
    bool animating_ = false;
    int animation_ = 0;
};

namespace {

// A section's title with its arrow, which folds the section's rows away.
class SectionHeader : public QWidget {
public:
    SectionHeader(const QString &name, std::function<void()> onToggle, QWidget *parent) : QWidget(parent) {
        setObjectName(name);
        setFixedHeight(32);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
        row->setSpacing(4);
        arrow_ = new PrintRowAction(PrintIcon::chevronDown, {}, std::move(onToggle), {}, {}, this);
        arrow_->setObjectName(u"sectionArrow"_s);
        row->addWidget(arrow_);
        title_ = plainLabel(u"sectionTitle"_s, {}, zeltaFont(12, QFont::Medium), appTheme(parent).primaryLabel, this);
        row->addWidget(title_);
        row->addStretch();
    }

    void present(const QString &title, bool expanded) {
        title_->setText(title);
        arrow_->setLook(expanded ? PrintIcon::chevronDown : PrintIcon::chevronRight, {}, std::nullopt);
        setVisible(true);
    }

private:
    PrintRowAction *arrow_;
    QLabel *title_;
};

QWidget *infoIcon(const QString &name, const QString &tooltip, QWidget *parent) {
    auto *icon = new QLabel(parent);
    icon->setObjectName(name);
    constexpr int kSize = 16;
    icon->setPixmap(shellIcon(ShellIcon::info, kSize, appTheme(parent).secondaryLabel).pixmap(kSize, kSize));
    icon->setFixedSize(kSize, kSize);
    icon->setToolTip(tooltip);
    return icon;
}

} // namespace

PrintsTable::PrintsTable(AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
    setObjectName(u"PrintsTable"_s);
    ProviderContainer &providers = context_.providers;
    model_ = providers.watch(exportProvider, subscriptions_, [this] { rebuildSoon_.request(); });
    providers.watch(utilityStatesProvider, subscriptions_, [this] { rebuildSoon_.request(); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildCard();
    buildPlaceholder();
    column->addWidget(scroll_);
    column->addWidget(placeholder_);
    rebuild();
}

PrintsTable::~PrintsTable() = default;

void PrintsTable::buildCard() {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"printsScroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(u"printsPage"_s);
    page->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto *card = new TableCard(page);
    pageColumn->addWidget(card);
    // Room for the floating command footer below the last row.
    pageColumn->addSpacing(kBottomSpace);
    pageColumn->addStretch(1);
    scroll_->setWidget(page);

    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(8, 8, 8, 12);
    cardColumn->setSpacing(0);
    headerCheckbox_ = new ZeltaCheckbox(false, [this](bool) { onHeaderCheckbox(); }, card);
    headerCheckbox_->setObjectName(u"selectAll"_s);
    cardColumn->addWidget(tableHeader(headerCheckbox_, card));
    cardColumn->addWidget(divider(card));
    auto *rows = new QWidget(card);
    rows->setObjectName(u"printRows"_s);
    rowList_ = new QVBoxLayout(rows);
    rowList_->setContentsMargins(0, 4, 0, 4);
    rowList_->setSpacing(0);
    cardColumn->addWidget(rows);
    favoritesHeader_ = new SectionHeader(u"favoritesHeader"_s, [this] {
        favoritesExpanded_ = !favoritesExpanded_;
        rebuild();
    }, rows);
    customHeader_ = new SectionHeader(u"customHeader"_s, [this] {
        customExpanded_ = !customExpanded_;
        rebuild();
    }, rows);

    // _addPrintFooter
    auto *footer = new QWidget(card);
    footer->setObjectName(u"printsFooter"_s);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(kRowPadding, 10, kRowPadding, 0);
    footerRow->setSpacing(8);
    auto *create = new ZeltaTextButton(u"Create custom print"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                       [this] { onCreateCustomPrint(); }, footer);
    create->setObjectName(u"createCustomPrint"_s);
    create->setFixedWidth(kFooterButtonWidth);
    footerRow->addWidget(create);
    shortcutHelp_ = infoIcon(u"shortcutHelp"_s, {}, footer);
    footerRow->addWidget(shortcutHelp_);
    footerRow->addStretch();
    cardColumn->addWidget(footer);
}

void PrintsTable::buildPlaceholder() {
    placeholder_ = new TableCard(this);
    placeholder_->setObjectName(u"printsPlaceholder"_s);
    auto *column = new QVBoxLayout(placeholder_);
    column->setContentsMargins(8, 8, 8, 12);
    column->setSpacing(0);
    // Inert: there is nothing to select.
    column->addWidget(tableHeader(new ZeltaCheckbox(false, {}, placeholder_), placeholder_));
    column->addWidget(divider(placeholder_));
    for (int i = 0; i < kGhostRows; ++i) {
        auto *row = new ColumnRow(kRowHeight, true, placeholder_);
        row->setObjectName(u"ghostRow"_s);
        row->setCell(printColumns::select, new GhostBar({16, 16}, row));
        row->setCell(printColumns::name, new GhostBar({96, 10}, row));
        row->setCell(printColumns::content, new GhostBar({48, 10}, row));
        row->setCell(printColumns::type, new GhostBar({18, 18}, row));
        row->setCell(printColumns::mode, new GhostBar({18, 18}, row));
        row->setCell(printColumns::format, new GhostBar({46, 10}, row));
        auto *squares = new QWidget(row);
        auto *squaresRow = new QHBoxLayout(squares);
        squaresRow->setContentsMargins(0, 0, 0, 0);
        squaresRow->setSpacing(12);
        squaresRow->addWidget(new GhostBar({16, 16}, squares));
        squaresRow->addWidget(new GhostBar({16, 16}, squares));
        row->setCell(printColumns::actions, squares, Qt::AlignRight | Qt::AlignVCenter);
        column->addSpacing(2);
        column->addWidget(row);
        column->addSpacing(2);
    }
    column->addStretch(1);
}

QWidget *PrintsTable::rowOf(const PrintModel &print) const {
    const auto found = rows_.find(&print);
    return found == rows_.end() ? nullptr : found->second;
}

void PrintsTable::rebuild() {
    ++rebuilds_;
    const std::vector<std::shared_ptr<PrintModel>> prints = model_->prints();
    const bool empty = prints.empty();
    scroll_->setVisible(!empty);
    placeholder_->setVisible(empty);

    const QString daw = context_.providers.read(utilityStatesProvider)->daw;
    if (shortcutHelp_->toolTip().isEmpty() || daw != shortcutHelpDaw_) {
        const AppleHigTheme colors = appTheme(this);
        shortcutHelpDaw_ = daw;
        shortcutHelp_->setToolTip(shortcutTooltipMessage(daw, systemWideShortcutsAvailable(context_), colors.primaryLabel,
                                                         colors.secondaryLabel));
    }

    const bool allSelected =
        !empty && std::all_of(prints.begin(), prints.end(), [](const auto &print) { return print->selected; });
    headerCheckbox_->setValue(allSelected);
    headerCheckbox_->setOnChanged(empty ? std::function<void(bool)>()
                                        : std::function<void(bool)>([this](bool) { onHeaderCheckbox(); }));

    // Rows of prints that left go; the rest are kept and put back in order.
    std::unordered_set<const PrintModel *> present;
    for (const auto &print : prints) {
        present.insert(print.get());
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!present.contains(it->first)) {
            // Later: this may run inside a click on that very row.
            it->second->hide();
            it->second->deleteLater();
            openBreakdowns_.erase(it->first);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    while (rowList_->count() > 0) {
        delete rowList_->takeAt(0);
    }

    std::vector<std::shared_ptr<PrintModel>> favorites;
    std::vector<std::shared_ptr<PrintModel>> custom;
    for (const auto &print : prints) {
        (print->favorite ? favorites : custom).push_back(print);
    }
    QWidget *rowsHost = rowList_->parentWidget();
    const auto section = [&](QWidget *header, const QString &title, const std::vector<std::shared_ptr<PrintModel>> &list,
                             bool expanded) {
        if (list.empty()) {
            header->hide();
            return;
        }
        static_cast<SectionHeader *>(header)->present(u"%1 (%2)"_s.arg(title).arg(list.size()), expanded);
        rowList_->addWidget(header);
        for (const auto &print : list) {
            PrintItem *&item = rows_[print.get()];
            if (item == nullptr) {
                item = new PrintItem(*this, print);
                item->setParent(rowsHost);
            }
            item->refresh(openBreakdowns_.contains(print.get()));
            rowList_->addWidget(item);
            item->setVisible(expanded);
        }
    };
    section(favoritesHeader_, u"Favorite prints"_s, favorites, favoritesExpanded_);
    section(customHeader_, u"Custom Prints"_s, custom, customExpanded_);
}

void PrintsTable::onHeaderCheckbox() {
    const std::vector<std::shared_ptr<PrintModel>> prints = model_->prints();
    if (prints.empty()) {
        return;
    }
    const bool allSelected = std::all_of(prints.begin(), prints.end(), [](const auto &print) { return print->selected; });
    for (const auto &print : prints) {
        if (allSelected) {
            print->selected = false;
            print->notifyListeners();
        } else if (!print->getSelectedTracks().empty()) {
            print->selected = true;
            print->notifyListeners();
        }
    }
    rebuild();
}

void PrintsTable::onRowCheckbox(const std::shared_ptr<PrintModel> &print) {
    if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        print->selected = !print->selected;
        print->notifyListeners();
        rebuild();
        return;
    }
    std::vector<std::shared_ptr<PrintModel>> section;
    for (const auto &other : model_->prints()) {
        if (other->favorite == print->favorite) {
            section.push_back(other);
        }
    }
    const auto anchor = std::find_if(section.begin(), section.end(), [](const auto &other) { return other->selected; });
    const auto clicked = std::find(section.begin(), section.end(), print);
    if (anchor != section.end() && clicked != section.end()) {
        // By value: minmax of two temporaries would hand back references to them.
        const auto anchorAt = anchor - section.begin();
        const auto clickedAt = clicked - section.begin();
        const auto from = std::min(anchorAt, clickedAt);
        const auto to = std::max(anchorAt, clickedAt);
        for (auto i = from; i <= to; ++i) {
            section[std::size_t(i)]->selected = true;
            section[std::size_t(i)]->notifyListeners();
        }
    }
    rebuild();
}

void PrintsTable::onFavorite(const std::shared_ptr<PrintModel> &print) {
    print->setFavorites();
    writeFavorites();
    rebuild();
}

void PrintsTable::onDelete(const std::shared_ptr<PrintModel> &print) {
    if (!print->favorite) {
        deletePrint(print);
        return;
    }
    const QPointer<PrintsTable> self(this);
    startOwned(scope_, context_, showDeleteConfirmationDialog(this, context_, [self, print] {
        if (self) {
            self->deletePrint(print);
        }
    }, u"Do you want to delete this favorite print?"_s));
}

void PrintsTable::deletePrint(const std::shared_ptr<PrintModel> &print) {
    model_->removePrint(print);
    // A deleted favourite no longer counts as one; a custom print stays a custom one.
    if (print->favorite) {
        print->setFavorites();
    }
    writeFavorites();
    rebuild();
}

void PrintsTable::onEdit(const std::shared_ptr<PrintModel> &print) {
    const auto &prints = model_->prints();
    const auto found = std::find(prints.begin(), prints.end(), print);
    if (found == prints.end()) {
        return;
    }
    startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_, int(found - prints.begin())));
}

void PrintsTable::onCreateCustomPrint() {
    if (context_.providers.read(utilityStatesProvider)->daw == u"none"_s) {
        requireScreen(context_.screens.sessionDialogNone, "sessionDialogNone")(this, context_);
        return;
    }
    startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_));
}

void PrintsTable::toggleBreakdown(const PrintModel &print) {
    if (!openBreakdowns_.erase(&print)) {
        openBreakdowns_.insert(&print);
    }
    rebuild();
}

void PrintsTable::writeFavorites() { writeFavoritePrints(*context_.providers.preferences(), *model_); }

} // namespace kavrin
