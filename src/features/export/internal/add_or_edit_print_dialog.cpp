/*
 * Edits a print through controls that write straight into the shared object, after which rebuild
 * brings the display back in line with it. The constructor takes the backup first, builds the
 * controls from top to bottom, and listens for DAW changes once the widgets that rebuild touches
 * exist. Confirm stores the print in the export model and rewrites the favourites; cancel hands
 * the model the backup instead. The free function at the end opens the dialog on the root
 * navigator.
 */
#include "features/export/internal/add_or_edit_print_dialog.h"

#include "base/utils/log.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "features/export/internal/print_controls.h"
#include "features/export/internal/print_picker.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/utility_states.h"
#include "ui/controls/dialog_info_icon.h"
#include "ui/controls/static_text_label.h"
#include "ui/controls/text_field_style.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kPadding = 24;
constexpr int kFavoriteGap = 14;
constexpr int kTooltipWidth = 300;

bool isProTools(AppContext &context) {
    return context.providers.read(utilityStatesProvider)->currentDaw == Daw::protools;
}

QLabel *textLabel(const QString &name, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new StaticTextLabel(QString(), parent);
    label->setObjectName(name);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// One has its own wording; zero takes the plural, "Selected: 0 tracks".
QString selectedText(std::size_t count) {
    return count == 1 ? u"Selected: 1 track"_s : u"Selected: %1 tracks"_s.arg(count);
}

bool anyCategorySelected(const PrintModel &print) {
    return std::any_of(print.categories->begin(), print.categories->end(),
                       [](const auto &category) { return category->selected; });
}

} // namespace

// A window 800 high gives 752; one of 660 gives 612, raised to 620; one of 1000 gives 952, cut to
// 900.
int AddOrEditPrintDialog::heightFor(int windowHeight) { return std::clamp(windowHeight - 48, kMinHeight, kMaxHeight); }

std::shared_ptr<PrintModel> AddOrEditPrintDialog::backupOf(const PrintModel &print) {
    auto backup = print.copyWith();
    // How the print was made is set by hand on top of what copyWith gives.
    backup->fromShortcut = print.fromShortcut;
    backup->selectionTimeline = print.selectionTimeline;
    // copyWith shares the category list, so ticks made in the dialog would reach the backup too.
    auto categories = std::make_shared<ExportCategoryList>();
    for (const auto &category : *print.categories) {
        categories->push_back(category->copyWith());
    }
    backup->categories = std::move(categories);
    return backup;
}

// The print must not be null: it is read from the first lines on.
AddOrEditPrintDialog::AddOrEditPrintDialog(AppContext &context, std::optional<int> index,
                                           std::shared_ptr<PrintModel> print, QWidget *parent)
    : PopupBackdrop(new DialogCard(16), parent), context_(context), index_(index), print_(std::move(print)) {
    setObjectName(u"addOrEditPrintDialog"_s);
    setWindowTitle(isCreating() ? u"Create custom print"_s : u"Edit print"_s);
    logDebug(u"newPrint: "_s + print_->name + u" - "_s + QString::number(print_->categories->size()));
    // Only an edited print is put back on Cancel; a new one is dropped.
    if (index_) {
        // Taken before the controls are made, because from then on they write into the print
        // itself.
        backupPrint_ = backupOf(*print_);
    }

    const AppleHigTheme hig = appTheme(parent);
    int windowHeight = 0;
    // Without a parent the primary screen stands in for the window; without a screen the height
    // stays 0 and heightFor gives its minimum.
    if (parent != nullptr) {
        windowHeight = parent->window()->height();
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        windowHeight = screen->geometry().height();
    }
    DialogBuilder build(*this, {.padding = {kPadding, kPadding, kPadding, kPadding},
                                .spacing = 12,
                                .size = QSize(kWidth, heightFor(windowHeight))});
    QWidget *card = build.card();
    QVBoxLayout *column = build.column();
    // Kept because showFavoriteRow inserts its row into this layout later on.
    column_ = column;

    QLabel *title = textLabel(u"title"_s, zeltaFont(20, QFont::DemiBold), hig.primaryLabel, card);
    title->setText(windowTitle());
    column->addWidget(title);
    subtitle_ = textLabel(u"subtitle"_s, zeltaFont(13), hig.secondaryLabel, card);
    column->addWidget(subtitle_);

    // The rounded panel the name, type and mode share.
    auto *fields = new DialogInsetCard(card);
    fields->setObjectName(u"printFields"_s);
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    // A layout, not a widget: each widget a dialog makes and shows costs its opening a little.
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(6);
    QLabel *nameCaption = textLabel(u"nameCaption"_s, zeltaFont(12, QFont::DemiBold), hig.primaryLabel, fields);
    nameCaption->setText(u"Name"_s);
    nameColumn->addWidget(nameCaption);
    name_ = new QLineEdit(print_->name, fields);
    name_->setObjectName(u"printName"_s);
    name_->setAccessibleName(u"Name"_s);
    name_->setPlaceholderText(u"Insert print name"_s);
    name_->setFixedHeight(PrintFormatSelector::kBoxHeight);
    name_->setStyle(textFieldStyle());
    // textEdited reports typing but not setText, so the setText in rebuild does not come back here
    // and start another rebuild.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        print_->name = text;
        rebuild();
    });
    nameColumn->addWidget(name_);
    row->addLayout(nameColumn, 3);
    format_ = new PrintFormatSelector(print_, isProTools(context_), [this] { rebuild(); }, fields);
    row->addWidget(format_, 2, Qt::AlignTop);
    mode_ = new PrintModeSelector(print_, [this] { rebuild(); }, fields);
    row->addWidget(mode_, 0, Qt::AlignTop);
    column->addWidget(fields);

    // Kept for the timeline recall; the dialog never shows it.
    timeline_ = new PrintTimelineSection(print_->startTime, print_->stopTime, card);
    timeline_->setVisible(false);
    // textChanged also reports text set by code, so a time put into the hidden field still reaches
    // the print.
    connect(timeline_->startController(), &QLineEdit::textChanged, this,
            [this](const QString &text) { print_->startTime = text; });
    connect(timeline_->stopController(), &QLineEdit::textChanged, this,
            [this](const QString &text) { print_->stopTime = text; });
    column->addWidget(timeline_);

    picker_ = new StickyHeadersListScreen(context_, print_, isCreating(), [this] { rebuild(); }, card);
    picker_->setObjectName(u"printPicker"_s);
    // The picker alone has a stretch factor in this column, so it takes the height the other parts
    // leave over.
    column->addWidget(picker_, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(10);
    selectedCount_ = textLabel(u"selectedCount"_s, zeltaFont(13), hig.secondaryLabel, card);
    footer->addWidget(selectedCount_);
    footer->addStretch();
    footer->addWidget(
        build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, [this] { cancel(); }));
    confirm_ = build.button(u"confirm"_s, isCreating() ? u"Create print"_s : u"Save"_s, ZeltaTextButtonVariant::primary,
                            Sizes::sm, [this] { confirm(); });
    footer->addWidget(confirm_);
    column->addLayout(footer);

    // Comes after the last control is made: rebuild uses the labels, selectors and the confirm
    // button without checking them for null.
    subscriptions_.listen(context_.providers.read(utilityStatesProvider), [this] { rebuild(); });
    // The subtitle and the track count were made empty and get their first text here.
    rebuild();
    name_->setFocus();
}

void AddOrEditPrintDialog::rebuild() {
    const bool proTools = isProTools(context_);
    subtitle_->setText(proTools
                           ? u"Select tracks from the list below or select them directly in your Pro Tools session"_s
                           : u"Select tracks from the list below or select them directly in your Logic Pro project"_s);
    // Setting a line edit's text moves the cursor to its end, so an unchanged name is left alone;
    // otherwise typing in the middle of the name would throw the cursor forward.
    if (name_->text() != print_->name) {
        name_->setText(print_->name);
    }
    format_->refresh(proTools);
    mode_->refresh();
    showFavoriteRow(anyCategorySelected(*print_));
    const std::size_t selected = print_->getSelectedTracks().size();
    selectedCount_->setText(selectedText(selected));
    // The look follows the same condition that confirm checks again before it saves.
    confirm_->setVariant(selected > 0 ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
}

void AddOrEditPrintDialog::showFavoriteRow(bool shown) {
    // Made when it first shows: most prints open with no category ticked, and each widget a dialog
    // makes costs its opening a little.
    if (favoriteRow_ == nullptr) {
        if (!shown) {
            return;
        }
        const AppleHigTheme hig = appTheme(this);
        favoriteRow_ = new QWidget(column_->parentWidget());
        favoriteRow_->setObjectName(u"favoriteRow"_s);
        auto *favoriteLayout = new QHBoxLayout(favoriteRow_);
        favoriteLayout->setContentsMargins(0, 0, 0, kFavoriteGap);
        favoriteLayout->setSpacing(6);
        favorite_ = new ZeltaCheckbox(print_->favorite, [this](bool wanted) { setFavorite(wanted); }, favoriteRow_);
        favorite_->setObjectName(u"favorite"_s);
        favorite_->setAccessibleName(u"Add to favorite prints"_s);
        favoriteLayout->addWidget(favorite_);
        QLabel *favoriteLabel = textLabel(u"favoriteLabel"_s, zeltaFont(13), hig.primaryLabel, favoriteRow_);
        favoriteLabel->setText(u"Add to favorite prints"_s);
        favoriteLayout->addWidget(favoriteLabel);
        QWidget *info = dialogInfoIcon(favoriteRow_, QString());
        // The table of fixed width makes the rich text wrap at 300 pixels, and the sentence is
        // escaped because it is read as HTML.
        info->setToolTip(u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(kTooltipWidth).arg(
            u"Favorite prints will always be readily available each time you start Zelta."_s.toHtmlEscaped()));
        favoriteLayout->addWidget(info);
        favoriteLayout->addStretch();
        // The place is worked out from the picker, so the row lands between it and the footer
        // although the footer was added long before.
        column_->insertWidget(column_->indexOf(picker_) + 1, favoriteRow_);
    }
    // Once made, the row is hidden and shown again rather than rebuilt, and its tick is set from
    // the print each time.
    favoriteRow_->setVisible(shown);
    favorite_->setValue(print_->favorite);
}

void AddOrEditPrintDialog::setFavorite(bool favorite) {
    // Without a ticked category the favourite row is hidden, and the flag stays as it was.
    if (!anyCategorySelected(*print_)) {
        return;
    }
    // Changes the print only; the stored favourites are not written before confirm.
    print_->favorite = favorite;
    rebuild();
}

void AddOrEditPrintDialog::confirm() {
    // A print without tracks is not saved, and the dialog stays open.
    if (print_->getSelectedTracks().empty()) {
        return;
    }
    const auto model = context_.providers.read(exportProvider);
    try {
        // An edited print goes back to its own place in the list; a new one, which has no index,
        // is added.
        if (index_) {
            model->updatePrint(*index_, print_);
        } else {
            model->addPrint(print_);
        }
    } catch (...) {
        // The list changed under the dialog (a new session was read): nothing to save into. Shown
        // once the dialog is closed, so that it shows over what stays open, not on what goes.
        const std::exception_ptr failure = std::current_exception();
        reject();
        reportShownFailure(failure, errorPresenterOf(context_));
        return;
    }
    // Reached only when the model has taken the print, so a print that could not be saved does not
    // become a favourite.
    if (print_->favorite) {
        model->addFavoritePrint(print_);
        logDebug(u"new favorite print added: "_s + (print_->isSetSoloExport ? u"true"_s : u"false"_s));
    }
    // Runs for a print that is not a favourite too, so the stored favourites follow the model
    // after each save.
    writeFavoritePrints(*context_.providers.preferences(), *model);
    // A dialog that is already hidden is not accepted a second time.
    if (isVisible()) {
        accept();
    }
}

void AddOrEditPrintDialog::cancel() {
    if (index_) {
        try {
            // The controls have changed the print in the list directly, so closing alone would
            // keep the edits; the backup has to take its place.
            context_.providers.read(exportProvider)->updatePrint(*index_, backupPrint_);
        } catch (...) {
            // The place in the list may be gone, as in confirm; the failure is reported and the
            // dialog closes all the same.
            reportShownFailure(std::current_exception(), errorPresenterOf(context_));
        }
    }
    reject();
}

void addOrEditPrintDialog(QWidget *anchor, AppContext &context, std::optional<int> index,
                          std::shared_ptr<PrintModel> print) {
    Navigator *root = context.navigatorKey.currentState();
    // The anchor is only checked for null; the dialog's parent, and so its height and theme, comes
    // from the navigator's window.
    if (root == nullptr || anchor == nullptr) {
        return;
    }
    // On the window, not the navigator: a closed dialog still waiting for its deletion must not
    // call back into a navigator that is being destroyed.
    root->showPopup(new AddOrEditPrintDialog(context, index, std::move(print), root->window()));
}

} // namespace kavrin
