/*
 * Stacks the Export screen's main area in three layers: the prints table, a centred empty state
 * while there are no prints, and a card offering a refresh once the session has changed. The
 * watched export, session and utility stores ask for another build(), which makes or drops the
 * upper two layers and ends in layoutLayers(); a resize only repeats the layout. When tracks must
 * be read anew, the button handlers empty the shared stores and open a fresh export session. The
 * free coroutines at the end read Pro Tools tracks and routing into the export model and touch no
 * widget.
 */
#include "features/export/internal/export_main_view.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/daw/window_operations.h"
#include "engines/repositories/ptsl_api_provider.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/export_hotkeys.h"
#include "features/export/internal/prints_table.h"
#include "features/kit/session_changed_card.h"
#include "models/export/export_data_model.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"
#include "ui/platform/hotkey_names.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kHelpWidth = 400;

QString shortcutHelp(std::optional<RunningDaw> daw) {
    const QString grouped = hotkeyHelpText(kGroupedPrintKeys.key, kGroupedPrintKeys.modifiers);
    const QString individual = hotkeyHelpText(kIndividualFilesKeys.key, kIndividualFilesKeys.modifiers);
    // An empty `daw` compares unequal to logic, so an unknown DAW gets the general text below, as
    // does each state but Logic alone. That text names %2 twice, and arg() fills both places.
    if (daw == RunningDaw::logic) {
        return u"In Logic Pro, select the stems you want to export then use one of these methods:\n\n"
               u"    • %1 on selected stems or stacks to create a single grouped print and export all these "
               u"tracks as a single file.\n"
               u"    • %2 on selected stems to create a print that will export these tracks as individual "
               u"files.\n\n"
               u"    Note: Only tracks that are visible in the Track View will be included in the print created with "
               u"these shortcuts.\n"_s.arg(grouped, individual);
    }
    return u"In your DAW, select the stems (or even entire folders if you’re on Pro Tools) you want to export then use "
           u"one of these methods:\n\n"
           u"    • %1 on selected stems or folders to create a single grouped print and export all these "
           u"tracks as a single file.\n"
           u"    • %2 on selected stems to create a print that will export these tracks as individual files.\n"
           u"    • %3 on selected stems or folders to create a single grouped print that included everything "
           u"BUT the selected items.\n\n"
           u"On routing folders, %2 has two behaviours:\n"
           u"    • On a single folder, it prints all tracks inside as single files.\n"
           u"    • On multiple routing folders, it prints each one as a group. \n"_s.arg(
               grouped, individual, hotkeyHelpText(kGroupedOthersKeys.key, kGroupedOthersKeys.modifiers));
}

QLabel *textLabel(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ExportMainView::ExportMainView(AppContext &context, bool fromRecall, QWidget *parent)
    : QWidget(parent), context_(context), fromRecall_(fromRecall) {
    setObjectName(u"ExportMainView"_s);
    ProviderContainer &providers = context_.providers;
    const auto rebuild = [this] { scheduleBuild(); };
    providers.watch(exportProvider, subscriptions_, rebuild);
    providers.watch(sessionInfoProvider, subscriptions_, rebuild);
    providers.watch(utilityStatesProvider, subscriptions_, rebuild);
    // Made before build(), whose layoutLayers() uses the table without a null check.
    table_ = new PrintsTable(context_, this);
    build();
}

ExportMainView::~ExportMainView() = default;

void ExportMainView::scheduleBuild() { buildSoon_.request(); }

void ExportMainView::build() {
    ProviderContainer &providers = context_.providers;
    const auto utility = providers.read(utilityStatesProvider);
    const bool empty = providers.read(exportProvider)->prints().empty();
    const std::optional<RunningDaw> daw = utility->daw;
    const bool reading = utility->gettingExportTracks;

    if (empty) {
        // Called before the warning is read below, so an answer that needs no waiting already
        // counts in this build. While there are prints no check starts, as only the empty state
        // shows the warning.
        refreshEnglishWarning(daw);
    }
    const bool warn = warnNotEnglish_.value_or(false);
    const EmptyStateKey key{daw, reading, warn};
    // The key tells whether the column is out of date. When gettingExportTracks turns true,
    // `reading` differs from the stored key, so the column is deleted and made again with
    // "Refreshing tracks..."; a store change that leaves the key equal keeps it. Deleting null
    // does nothing, and the guarded pointer reads null after a delete, which the next test relies
    // on.
    if (!empty || key != emptyStateKey_) {
        delete emptyState_.data();
    }
    if (empty && emptyState_.isNull()) {
        emptyStateKey_ = key;
        const ZeltaTheme theme = themeOf(this);
        auto *column = new QWidget(this);
        column->setObjectName(u"emptyState"_s);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        const bool none = daw == RunningDaw::none;
        const QString label = none ? u"Open your daw"_s
                                   : (reading ? u"Refreshing tracks..."_s : u"Create custom print"_s);
        // With no DAW running and no read under way the button stays clickable, and
        // onCreateCustomPrint() then shows the session dialog. While tracks are read it gets an
        // empty action besides the disabled look.
        auto *button = new ZeltaTextButton(label, reading ? ZeltaTextButtonVariant::disabled : ZeltaTextButtonVariant::primary,
                                           Sizes::lg,
                                           reading ? std::function<void()>()
                                                   : std::function<void()>([this] { onCreateCustomPrint(); }),
                                           column);
        button->setObjectName(u"emptyStateButton"_s);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        if (!none) {
            auto *line = new QWidget(column);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            // Where no key can act the line says so rather than offering the method.
            const bool available = systemWideShortcutsAvailable(context_);
            row->addWidget(textLabel(u"shortcutLine"_s,
                                     available ? u"Alternatively, use the shortcut method for an even faster flow"_s
                                               : QString::fromUtf8(shortcutsUnavailableText),
                                     zeltaFont(13), appTheme(this).secondaryLabel, line));
            auto *info = new QLabel(line);
            info->setObjectName(u"shortcutInfo"_s);
            info->setPixmap(lineIcon(LineIcon::info, 16, appTheme(this).secondaryLabel).pixmap(16, 16));
            info->setFixedSize(16, 16);
            const QString help = available ? shortcutHelp(daw) : QString::fromUtf8(shortcutsUnavailableText);
            // The help's own text stays readable as it is; the tooltip keeps its breaks and indents.
            info->setAccessibleDescription(help);
            // Both arguments are strings, so arg() fills them in one pass and a percent sign in
            // the help is not taken for a placeholder. Escaping keeps the help's characters from
            // being read as markup.
            info->setToolTip(u"<table width=\"%1\"><tr><td style=\"white-space:pre-wrap\">%2</td></tr></table>"_s.arg(
                QString::number(kHelpWidth), help.toHtmlEscaped()));
            row->addWidget(info);
            layout->addWidget(line, 0, Qt::AlignHCenter);
        }
        if (warn) {
            layout->addWidget(textLabel(u"languageWarning"_s,
                                        u"Kavrin requires Pro Tools to be set to English. Please change your session "
                                        u"language."_s,
                                        zeltaFont(13), theme.colorScheme.error, column),
                              0, Qt::AlignHCenter);
        }
        emptyState_ = column;
        column->show();
    }

    const bool prompt = providers.read(sessionInfoProvider)->changedSession && !fromRecall_;
    if (prompt && prompt_.isNull()) {
        SessionChangedTexts texts{
            .message = u"Your DAW session has been updated.\nWould you like to refresh the tracks?\n\nMake sure your "
                       u"session is fully loaded.\n\nThis will clear all current prints and tracks."_s,
            .refreshLabel = u"Refresh session"_s};
        // Both callbacks put changedSession back to false; the card itself goes in a later build
        // that finds it so.
        prompt_ = new SessionChangedCard(
            texts, [this] { context_.providers.read(sessionInfoProvider)->setChangedSession(false); },
            [this] { refreshSession(); }, this);
        prompt_->show();
    } else if (!prompt && !prompt_.isNull()) {
        // Later: this may run inside the prompt's own button.
        prompt_->hide();
        prompt_->deleteLater();
        // Cleared now, while the old card waits for its deletion, so another session change can
        // bring up a new card at once.
        prompt_.clear();
    }
    layoutLayers();
}

void ExportMainView::resizeEvent(QResizeEvent *) { layoutLayers(); }

// The layers overlap without a QLayout, so their stacking is set here: the table at the bottom,
// the empty state above it, and the prompt raised last and so on top.
void ExportMainView::layoutLayers() {
    const QRect area = rect();
    table_->setGeometry(area);
    table_->lower();
    if (emptyState_) {
        emptyState_->raise();
        const QSize size = emptyState_->sizeHint();
        // Centred: in an area 1000 wide a column of 400 starts at 300. One wider than the area,
        // say 400 in 300, starts at -50 and is cut equally on both sides.
        emptyState_->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                                       size));
    }
    if (prompt_) {
        prompt_->raise();
        const QSize size = prompt_->sizeHint();
        prompt_->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
    }
}

void ExportMainView::refreshEnglishWarning(std::optional<RunningDaw> daw) {
    // One check at a time, and one for each change of DAW: builds during a check, or after it with
    // the same `daw`, return here, while a later build with a different one asks again.
    if (englishCheckRunning_ || (englishCheckedFor_.has_value() && *englishCheckedFor_ == daw)) {
        return;
    }
    // Set before the start: a QCoro task runs at once up to its first wait, so a check that needs
    // none clears the flag inside start(). Setting it afterwards would leave it true and block
    // further checks.
    englishCheckRunning_ = true;
    // `self` is a parameter and not a capture, as the lambda object goes before the coroutine may
    // have ended. A CancelledError leaves the coroutine from the catch below, so the members after
    // it are not touched then.
    scope_.start([](ExportMainView *self, AppContext &context, std::optional<RunningDaw> daw) -> QCoro::Task<> {
        bool warn = false;
        try {
            warn = co_await self->scope_.guard(
                context.providers.read(proToolsLanguageProvider)->shouldWarnProToolsNotEnglish());
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            // No warning then: a failed check is no reason to alarm the user.
            logDebug(u"The Pro Tools language could not be checked: "_s + errorText(error), LogLevel::error);
        }
        self->englishCheckRunning_ = false;
        // A failed check counts as well, so builds do not repeat it for the same DAW.
        self->englishCheckedFor_ = daw;
        // An empty stored answer differs from false too, so the first answer asks for a build
        // either way; with false the empty state's key is unchanged and the column stays.
        if (self->warnNotEnglish_ != warn) {
            self->warnNotEnglish_ = warn;
            self->scheduleBuild();
        }
    }(this, context_, daw));
}

void ExportMainView::onCreateCustomPrint() {
    ProviderContainer &providers = context_.providers;
    if (providers.read(utilityStatesProvider)->daw == RunningDaw::none) {
        requireScreen(context_.screens.sessionDialogNone, "sessionDialogNone")(this, context_);
        return;
    }
    const auto model = providers.read(exportProvider);
    if (model->sessionTracks.empty()) {
        // The fresh screen reads the session and then opens the print dialog.
        providers.read(routeOutputProvider)->routeOutputsExport.clear();
        model->sessionTracks.clear();
        model->clearPrintsQuietly();
        openExportSession(context_, {}, true);
        return;
    }
    startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_));
}

void ExportMainView::refreshSession() {
    ProviderContainer &providers = context_.providers;
    // Reset before the fresh screen opens: build() shows the prompt from this flag, so the new
    // screen would ask again.
    providers.read(sessionInfoProvider)->setChangedSession(false);
    providers.read(routeOutputProvider)->routeOutputsExport.clear();
    const auto model = providers.read(exportProvider);
    model->sessionTracks.clear();
    model->clearPrintsQuietly();
    openExportSession(context_);
}

QCoro::Task<> initData(AppContext &context) {
    ProviderContainer &providers = context.providers;
    const auto utility = providers.read(utilityStatesProvider);
    const auto model = providers.read(exportProvider);
    std::vector<TrackModel> tracks;
    if (utility->currentDaw == Daw::protools) {
        // The normal way out and both catch branches set this back; left true, the empty state
        // would keep its disabled "Refreshing tracks..." button.
        utility->setGettingExportTracks(true);
        try {
            const std::shared_ptr<DawServices> daw = providers.read(dawServicesProvider);
            co_await DawWindowOperations(daw->processes).setEditView();
            co_await focusZelta(daw);
            const std::shared_ptr<PTSLRepository> repository = ptslRepositoryOf(providers);
            tracks = co_await repository->getAllTracks();
            utility->setExportTrackCount(int(tracks.size()));
            // Without categories the routing is not read here; readSessionRouting() makes the same
            // call for tracks already in the model. The DAW is asked again because it may have
            // changed during the waits above.
            if (!providers.read(exportCategoriesProvider)->categories().empty() &&
                utility->currentDaw == Daw::protools) {
                tracks = co_await RoutingFolders::create(daw->processes, notificationsOf(context))
                             ->getProtoolsFolderInputsAndOutputsList(std::move(tracks), repository);
            }
        } catch (const CancelledError &) {
            utility->setGettingExportTracks(false);
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Reading the Pro Tools tracks for export failed: "_s + errorText(error), LogLevel::error);
            utility->setGettingExportTracks(false);
            co_return;
        }
        utility->setGettingExportTracks(false);
    }
    // Outside Pro Tools `tracks` is still empty here, so the session's list is cleared. A failed
    // read has returned above and leaves the model's tracks and location as they were.
    model->sessionTracks = std::move(tracks);
    model->notifyListeners();
    model->setLocation(LocationModel{.isSessionFolder = true, .customDirectory = QString()});
}

QCoro::Task<> readSessionRouting(AppContext &context) {
    ProviderContainer &providers = context.providers;
    const auto model = providers.read(exportProvider);
    if (providers.read(utilityStatesProvider)->currentDaw != Daw::protools || model->sessionTracks.empty()) {
        co_return;
    }
    try {
        const std::shared_ptr<DawServices> daw = providers.read(dawServicesProvider);
        // The old list stays in the model during the wait and is replaced only by a complete
        // answer, so a failure, which is only logged, leaves the tracks as they were.
        std::vector<TrackModel> tracks =
            co_await RoutingFolders::create(daw->processes, notificationsOf(context))
                ->getProtoolsFolderInputsAndOutputsList(model->sessionTracks, ptslRepositoryOf(providers));
        model->sessionTracks = std::move(tracks);
        model->notifyListeners();
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Reading the Pro Tools routing for export failed: "_s + errorText(error), LogLevel::error);
    }
}

} // namespace kavrin
