/*
 * Shows how many prints are selected and offers two actions on them, clearing the selection from
 * the list and going on to the print parameters. The footer draws its content from the export
 * model: a subscription reruns build(), which sets the texts, button looks and click handlers
 * together. Deleting goes through a confirmation dialog that knows neither model nor footer and
 * works through the callbacks it is given. The choice to delete favourites too is kept in the
 * footer, so it outlasts a single dialog.
 */
#include "features/export/internal/command_footer.h"

#include "base/utils/log.h"
#include "engines/daw/daw_outputs.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/prints_table_parts.h"
#include "models/export/export_data_model.h"
#include "state/providers.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

// The host text is fixed here, while the count label and both buttons start empty or disabled and
// get their real state from build().
CommandFooter::CommandFooter(AppContext &context, const QString &hostText, QWidget *parent)
    : QWidget(parent), context_(context) {
    setObjectName(u"CommandFooter"_s);
    setFixedHeight(kHeight);
    const AppleHigTheme colors = appTheme(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 12, 8);
    row->setSpacing(0);
    count_ = printsTable::plainLabel(u"selectedCount"_s, {}, zeltaFont(13), colors.secondaryLabel, this);
    row->addWidget(count_);
    row->addSpacing(12);
    row->addWidget(printsTable::plainLabel(u"hostText"_s, hostText, zeltaFont(14, QFont::Light), colors.secondaryLabel, this));
    row->addStretch(1);
    row->addSpacing(24);
    clear_ = new ZeltaTextButton(u"Clear selected"_s, ZeltaTextButtonVariant::disabled, Sizes::md, {}, this);
    clear_->setObjectName(u"clearSelected"_s);
    row->addWidget(clear_);
    row->addSpacing(10);
    parameters_ = new ZeltaTextButton(u"Set parameters"_s, ZeltaTextButtonVariant::disabled, Sizes::md, {}, this);
    parameters_->setObjectName(u"setParameters"_s);
    row->addWidget(parameters_);

    context_.providers.watch(exportProvider, subscriptions_, [this] { build(); });
    build();
}

// Safe to run repeatedly, as it replaces the state of existing widgets and creates no new ones.
// With no prints at all the footer hides and the rest keeps its old state until prints appear.
void CommandFooter::build() {
    const auto model = context_.providers.read(exportProvider);
    const auto &prints = model->prints();
    if (prints.empty()) {
        hide();
        return;
    }
    const auto selected = std::count_if(prints.begin(), prints.end(), [](const auto &print) { return print->selected; });
    count_->setText(u"%1 of %2 prints selected"_s.arg(selected).arg(prints.size()));
    const bool any = selected > 0;
    clear_->setVariant(any ? ZeltaTextButtonVariant::secondary : ZeltaTextButtonVariant::disabled);
    // Look and handler must change together: with nothing selected an empty function takes the
    // place of the earlier handler.
    clear_->setOnPressed(any ? std::function<void()>([this] { clearSelected(); }) : std::function<void()>());
    parameters_->setVariant(any ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::disabled);
    // Made anew each time because the arrow's colour depends on whether the button is enabled.
    parameters_->setTrailingIcon(lineIcon(LineIcon::arrowForward, ZeltaTextButton::kIconSize,
                                           any ? themeOf(this).colorScheme.onPrimary : appTheme(this).tertiaryLabel));
    parameters_->setOnPressed(any ? std::function<void()>([this] { startOwned(scope_, context_, setParameters()); })
                                  : std::function<void()>());
    // Undoes the hide() of an earlier run that found no prints.
    show();
}

// Runs as a coroutine started under scope_, and opens the preparation dialog as its last step.
QCoro::Task<> CommandFooter::setParameters() {
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    // Outputs are fetched only for Pro Tools and only while the list is empty; a filled list is
    // reused. The fetch is awaited before the dialog opens, so the dialog does not start ahead of
    // it.
    if (providers.read(utilityStatesProvider)->currentDaw == Daw::protools &&
        providers.read(routeOutputProvider)->routeOutputsExport.empty()) {
        co_await scope_.guard(providers.read(dawOutputsProvider)->getOutputsExport(providers, dawViewOf(context, this)));
    }
    co_await showPrintPreparationDialog(this, context);
}

// Does nothing without a navigator, since the dialog needs it as parent.
void CommandFooter::clearSelected() {
    Navigator *root = context_.navigatorKey.currentState();
    if (root == nullptr) {
        return;
    }
    // The dialog belongs to the navigator and may outlive the footer, so the flag callbacks check
    // this pointer first. If the footer is gone, the flag reads as false and flipping it has no
    // effect.
    const QPointer<CommandFooter> self(this);
    // The delete callback holds the model itself, so it works without the footer.
    const std::shared_ptr<ExportDataModel> model = context_.providers.read(exportProvider);
    auto *dialog = new DeleteSelectedPrintsDialog(
        [self] { return self && self->deleteFavorites_; },
        [self] {
            if (self) {
                self->deleteFavorites_ = !self->deleteFavorites_;
            }
        },
        [model, preferences = context_.providers.preferences()](bool deleteFavorites) {
            // Removal must come before the write below, which stores favourites from the model as
            // it then stands.
            model->removeSelectedPrints(deleteFavorites);
            // Stored at once, or the deleted favourites come back with the next start of the screen.
            if (deleteFavorites) {
                writeFavoritePrints(*preferences, *model);
            }
        },
        root);
    // Not waited for: the footer goes on as it is.
    root->showPopup(dialog);
}

void CommandFooter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the shadow; the 3 px at the sides match its widest outline.
    const QRectF bar = QRectF(rect()).adjusted(3, 2, -3, -4);
    // A soft shadow: a few widening, fading outlines under the bar.
    for (int i = 1; i <= 3; ++i) {
        // Each step grows by 1 px, sits 2 px lower and has alpha 21, 14, then 7. The fills
        // overlap, so the shadow is darkest next to the bar, which is painted over them
        // afterwards.
        fillRoundedRect(painter, bar.adjusted(-i, -i + 2, i, i + 2), kRadius + i, QColor(0, 0, 0, 28 - i * 7));
    }
    const AppleHigTheme colors = appTheme(this);
    fillRoundedRect(painter, bar, kRadius, colors.barBackground);
    painter.setPen(QPen(colors.separatorSoft, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bar, kRadius, kRadius);
}

// The dialog keeps no copy of the flag: `flag` reads it and `flip` toggles it at the owner.
// Cancelling skips `onDelete` but does not undo a flip already made.
DeleteSelectedPrintsDialog::DeleteSelectedPrintsDialog(std::function<bool()> flag, std::function<void()> flip,
                                                       std::function<void(bool)> onDelete, QWidget *parent)
    : PopupBackdrop(new DialogCard(12), parent) {
    setWindowTitle(u"Delete selected prints"_s);
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.spacing = 16});
    const ZeltaTheme &theme = build.theme();
    QWidget *card = build.card();
    build.addTitle(zeltaFont(22, QFont::DemiBold), kTextWidth);

    auto *body = new QWidget(card);
    body->setObjectName(u"body"_s);
    body->setFixedSize(kTextWidth, kContentHeight);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    QLabel *message = build.text(u"message"_s, u"Are you sure you want to delete the selected prints?"_s, zeltaFont(14),
                                 theme.colorScheme.onSurfaceVariant, kTextWidth, body);
    bodyColumn->addWidget(message);
    auto *tick = new QHBoxLayout;
    tick->setSpacing(4);
    checkbox_ = new ZeltaCheckbox(flag(), {}, body);
    checkbox_->setObjectName(u"deleteFavorites"_s);
    checkbox_->setAccessibleName(u"Delete selected favorite prints too"_s);
    // The passed value is ignored. The owner's flag is flipped and read back into the checkbox, so
    // the tick shows what the delete button will use even if the flip had no effect. Both
    // callbacks are captured by copy because the constructor's parameters are gone when this runs.
    checkbox_->setOnChanged([this, flag, flip](bool) {
        flip();
        logDebug(u"Delete favorite prints: "_s + (flag() ? u"true"_s : u"false"_s));
        checkbox_->setValue(flag());
    });
    tick->addWidget(checkbox_);
    tick->addWidget(printsTable::plainLabel(u"deleteFavoritesLabel"_s, u"Delete selected favorite prints too"_s, zeltaFont(13),
                                 theme.colorScheme.onSurfaceVariant, body));
    tick->addStretch();
    bodyColumn->addLayout(tick);
    bodyColumn->addStretch();
    build.column()->addWidget(body);

    ZeltaTextButton *cancel = build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                           QDialog::Rejected, kButtonWidth);
    ZeltaTextButton *remove = build.button(u"Delete"_s, u"Delete"_s, ZeltaTextButtonVariant::primary, Sizes::sm,
                                           [this, flag, onDelete = std::move(onDelete)] {
                                               // The flag is read at the moment of the click, and
                                               // the deletion runs before the dialog closes.
                                               onDelete(flag());
                                               accept();
                                           },
                                           kButtonWidth);
    build.addButtonRow({cancel, remove});
}

} // namespace kavrin
