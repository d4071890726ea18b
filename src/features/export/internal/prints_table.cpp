/*
 * Shows the session's prints as a table with a favorites and a custom section, or a placeholder of
 * ghost rows while there are none. Clicks that alter the table's state go to the table model and
 * are followed at once by rebuild(), while changes in the export and utility stores request a
 * rebuild through rebuildSoon_. Row widgets are kept between rebuilds in a map keyed by the
 * print's address, so a rebuild drops, adds and reorders rows without recreating those that stay.
 * The deletion question and the print editor run as tasks owned by the table's scope.
 */
#include "features/export/internal/prints_table.h"

#include "features/export/internal/delete_confirmation.h"
#include "features/export/internal/export_hotkeys.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/print_item.h"
#include "features/export/internal/prints_table_model.h"
#include "features/export/internal/prints_table_parts.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/global_hotkeys.h"
#include "state/providers.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/platform/hotkey_names.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

using namespace printsTable;

bool systemWideShortcutsAvailable(const AppContext &context) {
    return context.globalHotkeys != nullptr && context.globalHotkeys->available();
}

// Builds the tooltip as rich text in one fixed-width table. Just a plain Logic Pro state gets the
// Logic wording and its note about the Track View; an unknown DAW, none or both running get the
// general text that also explains folders.
QString shortcutTooltipMessage(std::optional<RunningDaw> daw, bool available, const QColor &primaryLabel,
                               const QColor &secondaryLabel) {
    const bool logic = daw == RunningDaw::logic;
    // Runs of blanks are the text's own; HTML would fold them.
    const auto html = [](const QString &text) {
        // Escaping comes first, as otherwise the ampersand of the inserted entity would itself be
        // escaped. Each pair of blanks becomes a non-breaking one and a normal one, so "•  " keeps
        // its width and the line can still wrap.
        return text.toHtmlEscaped().replace(u"  "_s, u"&nbsp; "_s);
    };
    const QString primary = primaryLabel.name(QColor::HexRgb);
    const QString secondary = secondaryLabel.name(QColor::HexRgb);
    const auto bold = [&](const QString &text) {
        // Both values go into one arg() call, which substitutes them in a single pass: a "%1"
        // inside the text would not be taken for a placeholder.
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
    // Ends before any key is named, so the tooltip does not advertise shortcuts that cannot be
    // used.
    if (!available) {
        return table(body + plain(QString::fromUtf8(shortcutsUnavailableText)));
    }
    body += plain(logic ? u"In Logic Pro, select the stems you want to export, then use one of these shortcuts:"_s
                        : u"In your DAW, select the stems — or even entire folders if you’re on Pro Tools — then use "
                          u"one of these shortcuts:"_s) +
            u"<br><br>"_s;
    // Kept in a variable because the general text names this shortcut twice, in the list and in
    // the explanation of folders.
    const QString individual = hotkeyHelpText(kIndividualFilesKeys.key, kIndividualFilesKeys.modifiers);
    body += shortcut(hotkeyHelpText(kGroupedPrintKeys.key, kGroupedPrintKeys.modifiers),
                     u"group the selected stems"_s + (logic ? u" or stacks"_s : u" or folders"_s) +
                         u" into a single print, exported as one file."_s);
    body += shortcut(individual, u"export the selected stems as individual files."_s);
    body += shortcut(hotkeyHelpText(kGroupedOthersKeys.key, kGroupedOthersKeys.modifiers),
                     u"group everything BUT the selected items into a single print."_s);
    if (logic) {
        body += u"<br>"_s +
                plain(u"Note: only tracks visible in the Track View are included in prints created with these shortcuts."_s);
    } else {
        body += u"<br>"_s + plain(u"On routing folders, "_s) + bold(individual) + plain(u" behaves in two ways:"_s) +
                u"<br>"_s + bold(u"•  A single folder"_s) + plain(u"  —  prints every track inside as individual files."_s) +
                u"<br>"_s + bold(u"•  Multiple routing folders"_s) + plain(u"  —  prints each one as its own group."_s);
    }
    return table(body);
}

// The model comes first because the builders' callbacks and rebuild() use it, and rebuild() comes
// last because it touches widgets made by both builders. Both cards sit in the same column;
// rebuild() decides which of them is visible.
PrintsTable::PrintsTable(AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
    setObjectName(u"PrintsTable"_s);
    ProviderContainer &providers = context_.providers;
    model_ = PrintsTableModel::create(providers);
    // Store changes only request a rebuild, whereas the table's own handlers call rebuild()
    // directly and show their result at once.
    providers.watch(exportProvider, subscriptions_, [this] { rebuildSoon_.request(); });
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
    // The page and the viewport both leave their background unpainted, so what lies behind the
    // table shows around the card.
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
    // Installed on the rows widget, which rebuild() later finds again through
    // rowList_->parentWidget() as the parent for new rows.
    rowList_ = new QVBoxLayout(rows);
    rowList_->setContentsMargins(0, 4, 0, 4);
    rowList_->setSpacing(0);
    cardColumn->addWidget(rows);
    // Both section headers are created once and only parented here. They are not yet in the
    // layout; rebuild() places them for a section that has prints and hides them otherwise.
    favoritesHeader_ = new SectionHeader(u"favoritesHeader"_s, [this] {
        model_->toggleFavoritesExpanded();
        rebuild();
    }, rows);
    customHeader_ = new SectionHeader(u"customHeader"_s, [this] {
        model_->toggleCustomExpanded();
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
    // Starts with an empty tooltip, which is what makes the first rebuild() write one.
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
        // Inside this loop the name column is the index and hides the layout of the same name;
        // after the loop it means the layout again.
        for (int column = 0; column < printColumns::count; ++column) {
            const QSize bar = printColumns::describe(printColumns::Column(column)).ghost;
            // A column whose ghost size has no width or no height gets no bar and stays blank.
            if (!bar.isEmpty()) {
                row->setCell(printColumns::Column(column), new GhostBar(bar, row));
            }
        }
        auto *squares = new QWidget(row);
        auto *squaresRow = new QHBoxLayout(squares);
        squaresRow->setContentsMargins(0, 0, 0, 0);
        squaresRow->setSpacing(12);
        squaresRow->addWidget(new GhostBar({16, 16}, squares));
        squaresRow->addWidget(new GhostBar({16, 16}, squares));
        row->setCell(printColumns::actions, squares, Qt::AlignRight | Qt::AlignVCenter);
        // Two pixels above and two below each row leave four between neighbouring ghost rows.
        column->addSpacing(2);
        column->addWidget(row);
        column->addSpacing(2);
    }
    column->addStretch(1);
}

// Also finds rows of a collapsed section, as those are hidden but kept. Null means the last
// rebuild made no row for this print.
QWidget *PrintsTable::rowOf(const PrintModel &print) const {
    const auto found = rows_.find(&print);
    return found == rows_.end() ? nullptr : found->second;
}

// Brings the widgets in line with the model: card visibility, tooltip, header checkbox, removal of
// old rows, then the layout from scratch. It may be called from a row's own click handler, so
// nothing a row is still executing in may be deleted directly.
void PrintsTable::rebuild() {
    ++rebuilds_;
    // A copy of the list, not a reference: its shared pointers keep the listed prints alive for
    // the whole pass while their addresses serve as keys.
    const std::vector<std::shared_ptr<PrintModel>> prints = model_->data()->prints();
    const bool empty = prints.empty();
    scroll_->setVisible(!empty);
    placeholder_->setVisible(empty);

    const std::optional<RunningDaw> daw = context_.providers.read(utilityStatesProvider)->daw;
    // The text is composed again only when the DAW changed or no tooltip has been set yet, not on
    // every rebuild.
    if (shortcutHelp_->toolTip().isEmpty() || daw != shortcutHelpDaw_) {
        const AppleHigTheme colors = appTheme(this);
        shortcutHelpDaw_ = daw;
        shortcutHelp_->setToolTip(shortcutTooltipMessage(daw, systemWideShortcutsAvailable(context_), colors.primaryLabel,
                                                         colors.secondaryLabel));
    }

    headerCheckbox_->setValue(model_->allSelected());
    // With no prints the checkbox gets an empty handler, as there is nothing to toggle.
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
            // The model drops what it keeps for this print while the key is still at hand. The
            // erase below returns the next valid iterator, which is why the loop has no increment
            // of its own.
            model_->forget(*it->first);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    while (rowList_->count() > 0) {
        // Deletes the layout item, not the widget in it: headers and rows remain children of the
        // rows widget and are added again below in their new order.
        delete rowList_->takeAt(0);
    }

    const PrintsTableModel::Sections sections = model_->sections();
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
            // A reference into the map: for a new print operator[] creates a null entry, and
            // assigning through the reference stores the new row there. A known print yields its
            // existing row.
            PrintItem *&item = rows_[print.get()];
            if (item == nullptr) {
                item = new PrintItem(*this, print);
                item->setParent(rowsHost);
            }
            item->refresh(model_->isBreakdownOpen(*print));
            rowList_->addWidget(item);
            // Rows of a collapsed section stay in the layout, which gives hidden widgets no space.
            // Expanding shows the same widgets again. It follows addWidget() because a new row has
            // to be laid out before it is shown.
            item->setVisible(expanded);
        }
    };
    section(favoritesHeader_, u"Favorite prints"_s, sections.favorites, model_->favoritesExpanded());
    section(customHeader_, u"Custom Prints"_s, sections.custom, model_->customExpanded());
}

void PrintsTable::onHeaderCheckbox() {
    if (model_->data()->prints().empty()) {
        return;
    }
    model_->toggleAll();
    rebuild();
}

void PrintsTable::onRowCheckbox(const std::shared_ptr<PrintModel> &print) {
    // Shift is read from the keyboard state while the click is handled, since the checkbox
    // callback does not carry it; the model decides what it means for the selection.
    model_->toggleSelected(print, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    rebuild();
}

void PrintsTable::onFavorite(const std::shared_ptr<PrintModel> &print) {
    model_->toggleFavorite(print);
    rebuild();
}

// The model decides whether a print is deleted at once or after a question; both ways end in
// deletePrint(). The callback holds the shared pointer, so the print stays alive while the
// question is open, and it is bound to the table's scope because it uses the table.
void PrintsTable::onDelete(const std::shared_ptr<PrintModel> &print) {
    if (!PrintsTableModel::deleteAsksFirst(*print)) {
        deletePrint(print);
        return;
    }
    startOwned(scope_, context_, showDeleteConfirmationDialog(this, context_, scope_.bind(std::function<void()>([this, print] {
        deletePrint(print);
    })), u"Do you want to delete this favorite print?"_s));
}

void PrintsTable::deletePrint(const std::shared_ptr<PrintModel> &print) {
    model_->deletePrint(print);
    rebuild();
}

void PrintsTable::onEdit(const std::shared_ptr<PrintModel> &print) {
    // The dialog takes a position in the list, not the print, so the position is looked up at the
    // click. A negative index means the print is no longer listed, and nothing opens.
    const int index = model_->indexOf(print);
    if (index < 0) {
        return;
    }
    startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_, index));
}

void PrintsTable::onCreateCustomPrint() {
    // With no DAW running, the session dialog for that case opens in place of the editor.
    // Otherwise the editor is called without an index, which is how a new print differs from
    // editing an existing one.
    if (context_.providers.read(utilityStatesProvider)->daw == RunningDaw::none) {
        requireScreen(context_.screens.sessionDialogNone, "sessionDialogNone")(this, context_);
        return;
    }
    startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_));
}

// The open state lives in the model, and rebuild() passes it to the row through refresh(), so it
// survives a reordering of the rows.
void PrintsTable::toggleBreakdown(const PrintModel &print) {
    model_->toggleBreakdown(print);
    rebuild();
}

bool PrintsTable::favoritesExpanded() const { return model_->favoritesExpanded(); }
bool PrintsTable::customExpanded() const { return model_->customExpanded(); }
bool PrintsTable::isBreakdownOpen(const PrintModel &print) const { return model_->isBreakdownOpen(print); }

} // namespace kavrin
