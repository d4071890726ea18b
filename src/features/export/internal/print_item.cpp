/*
 * Builds one row of the prints table and the breakdown panel that can open beneath it. The
 * constructor makes the cells once and wires them to the table or its model; refresh() then copies
 * the print's current state into them, so a new row needs a refresh before it shows the right
 * look. refresh() ends in setBreakdownOpen(), which makes, swaps or closes the panel and hands its
 * height to animate(). The fields open_, animating_ and animation_ tie these together: whether the
 * panel should be open, whether a height run is under way, and which run is the current one.
 */
#include "features/export/internal/print_item.h"

#include "base/async/task_scope.h"
#include "features/export/internal/prints_table_model.h"
#include "features/export/internal/prints_table_parts.h"
#include "models/export/print_model.h"
#include "ui/controls/clock_animation.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/shell/app_context.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

using namespace printsTable;

// The row is made without a parent, so whoever creates it must place it in a layout or give it an
// owner. It keeps a plain reference to the table, which therefore has to outlive it.
PrintItem::PrintItem(PrintsTable &table, std::shared_ptr<PrintModel> print)
    : QWidget(nullptr), table_(table), print_(std::move(print)) {
    setObjectName(u"printRow"_s);
    // The theme comes from the table because this widget has no parent yet to take one from.
    const AppleHigTheme colors = appTheme(&table);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    row_ = new ColumnRow(kRowHeight, true, this);
    column->addWidget(row_);

    expand_ = HoverIconButton::rowAction(LineIcon::chevronRight, {}, [this] { table_.toggleBreakdown(*print_); }, {},
                                         {}, row_);
    expand_->setObjectName(u"expand"_s);
    const int expandWidth = printColumns::describe(printColumns::expand).width;
    expand_->setFixedSize(expandWidth, expandWidth);
    row_->setRowCell(printColumns::expand, expand_);

    // The checkbox and the warning share one cell; refresh() shows exactly one of the two.
    auto *selectCell = new QWidget(row_);
    selectCell->setObjectName(u"selectCell"_s);
    auto *selectLayout = new QHBoxLayout(selectCell);
    selectLayout->setContentsMargins(0, 0, 0, 0);
    // The box's new value is ignored: the table gets the print and decides, and the next refresh()
    // brings the box back in line with print.selected.
    checkbox_ = new ZeltaCheckbox(false, [this](bool) { table_.onRowCheckbox(print_); }, selectCell);
    checkbox_->setObjectName(u"select"_s);
    checkbox_->setAccessibleName(u"Select print"_s);
    warning_ = new QLabel(selectCell);
    warning_->setObjectName(u"mismatch"_s);
    warning_->setPixmap(lineIcon(LineIcon::warning, 18, QColor::fromRgba(PrintsTable::kFavoriteYellow)).pixmap(18, 18));
    warning_->setFixedSize(18, 18);
    warning_->setToolTip(u"Categories don't match the session's routing structure, export cannot proceed."_s);
    selectLayout->addWidget(checkbox_);
    selectLayout->addWidget(warning_);
    row_->setRowCell(printColumns::select, selectCell);

    name_ = new QLineEdit(print_->name, row_);
    name_->setObjectName(u"name"_s);
    name_->setPlaceholderText(u"Print name"_s);
    name_->setFrame(false);
    name_->setFont(zeltaFont(13));
    name_->setStyleSheet(u"QLineEdit { background: transparent; border: none; border-radius: 4px; padding: 2px 4px;"
                         u" color: %1; } QLineEdit:focus { background: %2; }"_s.arg(
                             cssColor(colors.primaryLabel), cssColor(colors.controlFill)));
    // textEdited fires for the user's typing but not for setText(), so the text refresh() writes
    // is not sent back to the model as a rename.
    QObject::connect(name_, &QLineEdit::textEdited, name_, [this](const QString &text) {
        // The name changes quietly: nobody else redraws for a keystroke.
        table_.model_->rename(*print_, text);
    });
    row_->setRowCell(printColumns::name, name_);

    content_ = new OneLineLabel(u"content"_s, zeltaFont(13), colors.secondaryLabel, row_);
    row_->setRowCell(printColumns::content, content_);

    type_ = new TypeButton(row_);
    // The table is rebuilt only if the model reports a change; the mode badge below rebuilds after
    // every click.
    QObject::connect(type_, &QAbstractButton::clicked, type_, [this] {
        if (table_.model_->toggleType(*print_)) {
            table_.rebuild();
        }
    });
    row_->setRowCell(printColumns::type, type_);

    mode_ = new ModeBadge(row_);
    QObject::connect(mode_, &QAbstractButton::clicked, mode_, [this] {
        table_.model_->toggleMode(*print_);
        table_.rebuild();
    });
    row_->setRowCell(printColumns::mode, mode_);

    format_ = new OneLineLabel(u"format"_s, zeltaFont(13), colors.secondaryLabel, row_);
    row_->setRowCell(printColumns::format, format_);

    auto *actionsCell = new QWidget(row_);
    actionsCell->setObjectName(u"actions"_s);
    auto *actions = new QHBoxLayout(actionsCell);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    auto *edit = HoverIconButton::rowAction(LineIcon::edit, {}, [this] { table_.onEdit(print_); }, {}, {}, actionsCell);
    edit->setObjectName(u"edit"_s);
    star_ = HoverIconButton::rowAction(LineIcon::star, {}, [this] { table_.onFavorite(print_); }, {},
                                       QColor::fromRgba(PrintsTable::kFavoriteYellow), actionsCell);
    star_->setObjectName(u"favorite"_s);
    auto *remove = HoverIconButton::rowAction(LineIcon::trash, {}, [this] { table_.onDelete(print_); }, {},
                                              QColor::fromRgba(PrintsTable::kDeleteRed), actionsCell);
    remove->setObjectName(u"delete"_s);
    actions->addStretch();
    actions->addWidget(edit);
    actions->addWidget(star_);
    actions->addWidget(remove);
    actionsCell->setFixedWidth(printColumns::describe(printColumns::actions).width - 4);
    row_->setRowCell(printColumns::actions, actionsCell);

}

void PrintItem::refresh(bool breakdownOpen) {
    PrintModel &print = *print_;
    expand_->setLook(breakdownOpen ? LineIcon::chevronDown : LineIcon::chevronRight, {}, std::nullopt);
    // A print without selected tracks counts as a mismatch: its checkbox gives way to the warning,
    // so the row cannot be ticked here.
    const bool matches = !print.getSelectedTracks().empty();
    checkbox_->setVisible(matches);
    warning_->setVisible(!matches);
    if (checkbox_->value() != print.selected) {
        checkbox_->setValue(print.selected);
    }
    // Writing the same text again would move the cursor to the end and drop the undo history,
    // which would disturb someone typing in the middle of the name.
    if (name_->text() != print.name) {
        name_->setText(print.name);
    }
    content_->setFullText(printContentText(print));
    type_->setLook(print.format.individualTracks, print.isSetSoloExport);
    mode_->setSolo(print.isSetSoloExport);
    format_->setFullText(printFormatText(print));
    // The star is offered only while the print has a category selected; its look is still set
    // below, so it is right when it appears again.
    star_->setVisible(anyCategorySelected(print));
    if (print.favorite) {
        star_->setLook(LineIcon::starFilled, u"Remove from favorites"_s, QColor::fromRgba(PrintsTable::kFavoriteYellow));
    } else {
        star_->setLook(LineIcon::star, u"Add to favorites"_s, std::nullopt);
    }
    setBreakdownOpen(breakdownOpen);
}

// Brings the panel to the wanted state. Asking for closed while already closed, or while the
// closing run is under way, does nothing, because open_ is already false by then.
void PrintItem::setBreakdownOpen(bool open) {
    if (open) {
        // The panel follows the print's tracks, so it is made afresh on every refresh.
        const bool opening = !open_ || breakdown_ == nullptr;
        QWidget *old = breakdown_;
        breakdown_ = buildBreakdown();
        if (old != nullptr) {
            // Mid-animation the new panel takes over the height reached so far.
            breakdown_->setMaximumHeight(old->maximumHeight());
            // replaceWidget() hands back the old layout item, which the caller owns, so it is
            // deleted here; the widget it held is a separate object and goes by deleteLater().
            delete layout()->replaceWidget(old, breakdown_);
            old->deleteLater();
        } else {
            layout()->addWidget(breakdown_);
        }
        // The new panel's natural height. When the panel was already open and still, the limit is
        // moved to it, since the number of tracks may have changed; during a run the limit is left
        // to the run, which works on whatever breakdown_ points to.
        const int full = breakdown_->sizeHint().height();
        if (opening) {
            animate(0, full);
        } else if (!animating_) {
            breakdown_->setMaximumHeight(full);
        }
    } else if (open_ && breakdown_ != nullptr) {
        // Closing starts from the height on screen, not the full one, so a panel closed halfway
        // through opening shrinks from where it is.
        animate(breakdown_->height(), 0);
    }
    // Set after animate(), whose last step reads open_ to decide whether the panel is removed.
    // That step must therefore not run before this line.
    open_ = open;
}

// Eases the panel's height on the run's clock; without one it jumps. Closed, the panel goes.
void PrintItem::animate(int from, int to) {
    // Each run takes the next number. If closing (run 2) interrupts opening (run 1), the next step
    // of run 1 sees 2 instead of 1, returns false and touches nothing, so two runs never fight
    // over the height.
    const int generation = ++animation_;
    const auto step = [this, generation, from, to](qreal progress) {
        if (animation_ != generation) {
            return false;
        }
        if (breakdown_ != nullptr) {
            // Closing from 120 to 0 at progress 0.25 gives 120 + qRound(-120 * 0.25) = 90.
            breakdown_->setMaximumHeight(from + qRound((to - from) * progress));
        }
        if (progress >= 1.0) {
            animating_ = false;
            // The panel is dropped only if the row is closed when the run ends; after opening it
            // stays.
            if (!open_ && breakdown_ != nullptr) {
                breakdown_->deleteLater();
                breakdown_ = nullptr;
            }
        }
        return true;
    };
    if (table_.context_.clock == nullptr) {
        // The height jumps at once, but the closing step is queued, so it runs when control is
        // back in the event loop. Having this row as its context, the queued call is discarded if
        // the row is destroyed first.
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
    scope_.start(animateOnClock(*table_.context_.clock, std::chrono::milliseconds(PrintsTable::kBreakdownMs),
                                easeInOutCurve(), step, scope_.token()));
}

namespace {

// The space the panel leaves above and below its inset.
constexpr int kBreakdownTop = 6;
constexpr int kBreakdownBottom = 8;

// The breakdown's panel: a recessed inset under the row, from the select column to the row's end.
class BreakdownPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The panel widget spans the whole row so that its lines share the row's columns; just the
    // inset is filled. A panel 60 px high gets a fill of 60 - 6 - 8 = 46 px.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const int left = kRowPadding + printColumns::describe(printColumns::expand).width;
        const QRect inset = rect().adjusted(left, kBreakdownTop, -kRowPadding, -kBreakdownBottom);
        painter.fillRect(inset, appTheme(this).recessedFill);
    }
};

} // namespace

// Its lines lie on the table's own column grid: Track, Format and Mode (3 : 2 : 1) take the Name,
// Content and Type columns (3 : 2 : 1), so each starts under a title of the header.
QWidget *PrintItem::buildBreakdown() {
    const AppleHigTheme colors = appTheme(this);
    auto *panel = new BreakdownPanel(this);
    panel->setObjectName(u"breakdown"_s);
    auto *lines = new QVBoxLayout(panel);
    // The outer gap plus 8 px inside the inset: 6 + 8 = 14 above the lines and 8 + 8 = 16 below.
    lines->setContentsMargins(0, kBreakdownTop + 8, 0, kBreakdownBottom + 8);
    lines->setSpacing(4);
    // Adds one line of three cells; the title line and the track lines both go through it, so
    // their columns cannot drift apart.
    const auto line = [&](const QString &track, const QString &format, const QString &mode, const QFont &font,
                          const QColor &color) {
        auto *entry = new ColumnRow(QFontMetrics(font).height() + 2, false, panel);
        const std::pair<QString, printColumns::Column> cells[] = {
            {track, printColumns::name}, {format, printColumns::content}, {mode, printColumns::type}};
        for (const auto &[text, column] : cells) {
            auto *label = new OneLineLabel(u"breakdownCell"_s, font, color, entry);
            label->setFullText(text);
            entry->setCell(column, label, Qt::AlignLeft | Qt::AlignVCenter, true);
        }
        lines->addWidget(entry);
    };
    line(u"Track"_s, u"Format"_s, u"Mode"_s, zeltaFont(12, QFont::Medium), colors.secondaryLabel);
    // With nothing selected the panel still shows its titles and one italic line, and the loop
    // further down adds nothing.
    const std::vector<TrackModel> chosen = print_->getSelectedTracks();
    if (chosen.empty()) {
        QFont italic = zeltaFont(12);
        italic.setItalic(true);
        auto *entry = new ColumnRow(QFontMetrics(italic).height() + 2, false, panel);
        entry->setCell(printColumns::name, plainLabel(u"noTracks"_s, u"No tracks selected"_s, italic,
                                                      colors.secondaryLabel, entry),
                       Qt::AlignLeft | Qt::AlignVCenter, true);
        lines->addWidget(entry);
    }
    for (const TrackModel &track : chosen) {
        // Format and mode belong to the print, not the track, so these two cells read the same on
        // every track line.
        line(track.name, printFormatText(*print_), printModeText(*print_), zeltaFont(12), colors.primaryLabel);
    }
    return panel;
}

} // namespace kavrin
