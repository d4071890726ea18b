/*
 * Prepares, shows and acts on the settings a session is printed with. Control starts in
 * showPrintPreparationDialog, which first lets preparePrintSettings fill gaps in the shared stores
 * and then opens the dialog on them. The cards keep no settings of their own here: they read and
 * write the stores, and a store change comes back as one deferred rebuild. Both "Print" and "Add
 * to queue" go through queueSessionForPrint, which snapshots the export model, so the stores must
 * hold the final choices before it runs.
 */
#include "features/export/internal/print_settings_dialog.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/daw_outputs.h"
#include "engines/services/supabase_client.h"
#include "features/batch/print_queue.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/print_settings_card.h"
#include "features/export/internal/samply_library_dialog.h"
#include "models/export/export_data_model.h"
#include "models/export/multiple_audio_format_model.h"
#include "state/providers.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

const QString kNoFolder = u"No output folder selected"_s;
// Stripped from a path for display only; the stored location and the tooltip keep it.
const QString kStartupDisk = u"/Volumes/Macintosh HD"_s;

// The session's depth and rate, or the model's own while the session poll has not read them yet
// (the depth text is empty before the first poll and after the session closed).
struct SessionAudio {
    int bitDepth;
    int sampleRate;
};

// Each value falls back on its own: a session with depth 24 and rate 0, with 48000 in the model,
// gives 24 and 48000. Zero and negative readings both count as not read yet.
SessionAudio sessionAudio(const SessionInfoNotifier &session, const ExportDataModel &data) {
    SessionAudio audio{session.getSessionBitDepth(), session.sessionSampleRate};
    if (audio.bitDepth <= 0) {
        logDebug(u"No session bit depth yet: the print settings keep the export bit depth of %1"_s.arg(data.bitDepth));
        audio.bitDepth = data.bitDepth;
    }
    if (audio.sampleRate <= 0) {
        audio.sampleRate = data.sampleRate;
    }
    return audio;
}

// The session path without its last component.
QString sessionFolderOf(const QString &sessionPath) {
    // "/Music/Song/Song.ptx" splits into "", "Music", "Song", "Song.ptx" and comes back as
    // "/Music/Song". An empty path splits into one empty part, so removeLast() still has something
    // to remove and the result is empty.
    QStringList parts = sessionPath.split(u'/');
    parts.removeLast();
    return parts.join(u'/');
}

// Runs detached from the dialog, so the token is taken by value and lives in the coroutine's own
// frame. A failed event is logged and goes no further, which keeps it from affecting the queuing
// it accompanies.
QCoro::Task<> sendAddToQueueEvent(AppContext &context, QString accessToken) {
    try {
        co_await requireService(context.sessions.sendBrevoEvent, "sendBrevoEvent")(std::move(accessToken),
                                                                                  u"export_add_to_queue_clicked"_s);
    } catch (const CancelledError &) {
        // Caught ahead of the general handler so that a cancellation is passed on and not logged
        // as a failed event.
        throw;
    } catch (const std::exception &) {
        logDebug(u"Error event"_s);
    }
}

} // namespace

// Must run before the dialog is built, because the cards read what is filled in here and the
// returned flags are handed to the file section's constructor. Values already chosen, such as
// formats, a location or a route output, are kept; for Pro Tools the depth and rate are
// overwritten each time.
PrintSettingsFlags preparePrintSettings(AppContext &context, QWidget *anchor) {
    ProviderContainer &providers = context.providers;
    const auto data = providers.read(exportProvider);
    const auto formats = providers.read(exportAudioFormatsProvider);
    const auto utility = providers.read(utilityStatesProvider);
    const auto session = providers.read(sessionInfoProvider);
    const auto routes = providers.read(routeOutputProvider);

    // Read once, so a missing depth is logged once.
    std::optional<SessionAudio> audioRead;
    const auto audioOfSession = [&]() -> SessionAudio {
        if (!audioRead) {
            audioRead = sessionAudio(*session, *data);
        }
        return *audioRead;
    };
    if (formats->formats().empty()) {
        // This tests the running DAW, while the Pro Tools block further down tests the current
        // one. With both DAWs running, the first format therefore comes from addAudioFormat(), yet
        // the session's depth and rate can still be applied below.
        if (utility->daw == RunningDaw::proTools) {
            const SessionAudio audio = audioOfSession();
            formats->addAudioF(MultipleAudioFormatModel::create({.audioFormat = AudioFormat::wav,
                                                                 .includeMp3 = false,
                                                                 .normalize = Normalize::off,
                                                                 .fileFormat = FileFormat::interleaved,
                                                                 .mp3Quality = MP3Quality::high,
                                                                 .bitDepth = audio.bitDepth,
                                                                 .sampleRate = audio.sampleRate,
                                                                 .routeOutput = data->routeOutput}));
        } else {
            formats->addAudioFormat();
        }
    }
    if (!data->location) {
        // Quietly: the dialog about to be built reads it anyway.
        data->location = LocationModel{.isSessionFolder = true, .customDirectory = QString()};
    }
    // With no session reading yet, audioOfSession() returns the model's own values, so the two
    // setters write back what was already there.
    if (utility->currentDaw == Daw::protools) {
        const SessionAudio audio = audioOfSession();
        data->setBitDepth(audio.bitDepth);
        data->setSampleRate(audio.sampleRate);
        if (routes->routeOutputsExport.empty()) {
            // Not awaited, so the dialog need not wait for the DAW. When the list is still empty
            // at the check below, routeOutput stays unset; the dialog watches routeOutputProvider
            // and rebuilds its cards when the outputs arrive.
            startDetached(providers.read(dawOutputsProvider)->getOutputsExport(providers, dawViewOf(context, anchor)));
        }
        if (!data->routeOutput && !routes->routeOutputsExport.empty()) {
            data->routeOutput = routes->routeOutputsExport.front();
        }
    }

    PrintSettingsFlags flags;
    // The check is optional for opening the dialog: on an ordinary exception the flags keep
    // whatever they held, which at the start is an unlocked master and no mute print.
    try {
        const auto &prints = data->prints();
        const bool notExportable = std::any_of(prints.begin(), prints.end(), [](const auto &print) {
            return print->selected && print->isNotExportable();
        });
        // Unlike the check above, this one ignores selection: a single mute print anywhere in the
        // list is enough to lock the master setting. An unselected print that is merely not
        // exportable does not lock it.
        const bool mutePrint =
            std::any_of(prints.begin(), prints.end(), [](const auto &print) { return !print->isSetSoloExport; });
        if (notExportable || mutePrint) {
            data->setMasterLogic();
            flags.canChangeMaster = false;
            logDebug(u"Not exportable tracks selected in this print."_s);
        }
        flags.hasMutePrint = mutePrint;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error checking exportable tracks: "_s + errorText(error));
    }
    return flags;
}

// Three cases end in the "no folder" text or a fixed name, and only a non-empty custom folder
// shows a path. "/Volumes/Macintosh HD/Users/me/Mixes" is shown as "/Users/me/Mixes", shortened
// afterwards if needed, so the removed prefix does not use up the kFolderLength budget.
LocationText locationText(const std::optional<LocationModel> &location) {
    if (!location) {
        return {kNoFolder, true};
    }
    if (location->isSessionFolder) {
        return {u"Bounced Files"_s, false};
    }
    if (location->customDirectory.isEmpty()) {
        return {kNoFolder, true};
    }
    QString shown = location->customDirectory;
    shown.remove(kStartupDisk);
    return {shortenStringBackward(shown, LocationSettingsCard::kFolderLength), false};
}

QString samplyButtonText(const ExportDataModel &data) {
    if (!data.samplyProjectID) {
        return u"Open library"_s;
    }
    // The project ID decides whether a project counts as chosen; an ID without a name gives an
    // empty text here, not "Open library".
    return shortenStringBackward(data.samplyProjectName.value_or(QString()), LocationSettingsCard::kProjectLength);
}

// Every state other than both or Pro Tools falls through to Logic Pro, including no DAW running.
Daw printSessionDaw(const UtilityStates &utility) {
    if (utility.daw == RunningDaw::both) {
        return utility.currentDaw;
    }
    return utility.daw == RunningDaw::proTools ? Daw::protools : Daw::logicpro;
}

// The order matters: formats go into the live model first so that the copy is made from them, then
// the copy is taken, and only then may the Logic Pro read suspend. The log tag is taken by value
// because the coroutine can outlive the caller's string.
QCoro::Task<> queueSessionForPrint(AppContext &context, QString logTag) {
    ProviderContainer &providers = context.providers;
    const auto data = providers.read(exportProvider);
    const auto &formats = providers.read(exportAudioFormatsProvider)->formats();
    data->multipleAudioFormats.assign(formats.begin(), formats.end());

    // Taken before the Logic Pro read below, which moves the live location to the project's folder.
    const std::shared_ptr<ExportDataModel> copy = copyExportData(*data);
    copy->timelineRecall = data->timelineRecall;

    std::vector<RouteOutput> outputs;
    for (const RouteOutput &output : providers.read(routeOutputProvider)->routeOutputsExport) {
        // The JSON round trip yields a new object for each output, so later changes in the store
        // do not reach the queued session.
        outputs.push_back(RouteOutput::fromJson(output.toJson()));
    }
    logDebug(logTag + u": Capturing %1 route outputs for session (deep copies)"_s.arg(outputs.size()));

    const Daw daw = printSessionDaw(*providers.read(utilityStatesProvider));
    if (daw == Daw::logicpro) {
        co_await requireService(context.sessions.getLogicProjectPath, "getLogicProjectPath")();
    }
    // Read after the wait above, so the name and path are those the session store holds once the
    // Logic Pro read has finished.
    const auto session = providers.read(sessionInfoProvider);
    ZeltaSessionExport entry(
        {.daw = daw, .data = copy, .sessionName = session->sessionName, .sessionPath = session->sessionPath});
    // Works on the data held by the entry, so it has to come after the entry is constructed and
    // before it is moved into the session store.
    restoreFormatCopies(*entry.data, *copy);
    entry.routeOutputs = std::move(outputs);
    providers.read(exportSessionStateProvider)->addSession(std::move(entry));
}

LocationSettingsCard::LocationSettingsCard(AppContext &context, std::function<void()> refresh, QWidget *parent)
    : QWidget(parent), context_(context), refresh_(std::move(refresh)) {
    setObjectName(u"locationSettingsCard"_s);
    const AppleHigTheme hig = appTheme(this);
    const QString labelStyle = u"color: %1;"_s.arg(cssColor(hig.secondaryLabel));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *folderLabel = new QLabel(u"Output folder"_s, body);
    folderLabel->setFont(zeltaFont(13));
    folderLabel->setStyleSheet(labelStyle);
    column->addWidget(folderLabel);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    folder_ = new QLabel(body);
    folder_->setObjectName(u"outputFolder"_s);
    // Folder names are user data; plain text keeps a name that looks like markup from being
    // rendered as such.
    folder_->setTextFormat(Qt::PlainText);
    folder_->setFixedHeight(kBoxHeight);
    folder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder_->setFont(zeltaFont(13));
    folderRow->addWidget(folder_, 1);
    auto *choose = new ZeltaTextButton(u"Choose"_s, ZeltaTextButtonVariant::secondary, Sizes::md, [this] {
        startOwned(scope_, context_, chooseFolder());
    }, body);
    choose->setObjectName(u"chooseFolder"_s);
    folderRow->addWidget(choose);
    column->addLayout(folderRow);

    // The layout adds its own spacing of 8 around the spacer, so adding 16 - 8 = 8 more makes a
    // gap of 16 between the folder row and the Samply label.
    column->addSpacing(16 - column->spacing());
    samplyLabel_ = new QLabel(u"Samply"_s, body);
    samplyLabel_->setObjectName(u"samplyLabel"_s);
    samplyLabel_->setFont(zeltaFont(13));
    samplyLabel_->setStyleSheet(labelStyle);
    column->addWidget(samplyLabel_);
    // Created without a text; rebuild() sets the label from the export model.
    samply_ = new ZeltaTextButton(QString(), ZeltaTextButtonVariant::secondary, Sizes::md, [this] {
        startOwned(scope_, context_, openSamply());
    }, body);
    samply_->setObjectName(u"samplyButton"_s);
    column->addWidget(samply_, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new PrintSettingsCard(u"Location"_s, body, nullptr, this);
    layout->addWidget(card_);
    // Needs folder_, samplyLabel_ and samply_ to exist, so it comes last.
    rebuild();
}

void LocationSettingsCard::rebuild() {
    const auto data = context_.providers.read(exportProvider);
    const AppleHigTheme hig = appTheme(this);
    const LocationText shown = locationText(data->location);
    folder_->setText(shown.text);
    // The location is dereferenced only when the text is not the missing one, and locationText()
    // reports missing for an absent location. The tooltip gives the full path, without the
    // shortening or the removed disk prefix.
    folder_->setToolTip(shown.missing ? QString() : data->location->customDirectory);
    folder_->setStyleSheet(u"QLabel { color: %1; background-color: %2; border: 1px solid %3; border-radius: 8px;"
                           u" padding: 0 12px; }"_s.arg(cssColor(shown.missing ? hig.tertiaryLabel : hig.primaryLabel),
                                                        cssColor(hig.recessedFill), cssColor(hig.separatorLine)));
    const bool samplyShown = context_.linkGlobals.isSamplyActive;
    samplyLabel_->setVisible(samplyShown);
    samply_->setVisible(samplyShown);
    samply_->setLabel(samplyButtonText(*data));
}

// The dialog starts in the session's folder for Pro Tools and gets an empty start folder
// otherwise. The result goes to the store through setLocation().
QCoro::Task<> LocationSettingsCard::chooseFolder() {
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    const bool proTools = providers.read(utilityStatesProvider)->currentDaw == Daw::protools;
    const QString sessionFolder = proTools ? sessionFolderOf(providers.read(sessionInfoProvider)->sessionPath) : QString();
    // A folder picked for a card that went is no one's choice.
    const std::optional<QString> picked = co_await scope_.guard(fileDialogsOf(context).chooseFolder(this, sessionFolder));
    if (!picked) {
        co_return;
    }
    // For the session "/Music/Song/Song.ptx", picking "/Music/Song/Bounced Files" counts as the
    // session folder and any other pick as a custom one. The picked path is stored in both cases.
    // Outside Pro Tools the flag is always false.
    const bool isSessionFolder = proTools && *picked == sessionFolder + u"/Bounced Files"_s;
    providers.read(exportProvider)->setLocation(LocationModel{.isSessionFolder = isSessionFolder, .customDirectory = *picked});
    if (refresh_) {
        refresh_();
    }
}

QCoro::Task<> LocationSettingsCard::openSamply() {
    co_await scope_.guard(showSamplyFilesystem(context_));
    // Runs whether or not a project was picked, since the button's label is simply read again from
    // the model.
    if (refresh_) {
        refresh_();
    }
}

PrintSettingsDialog::PrintSettingsDialog(QWidget *anchor, AppContext &context, PrintSettingsFlags flags, QWidget *parent)
    : PopupBackdrop(new DialogCard(16), parent), context_(context), anchor_(anchor), flags_(flags) {
    setObjectName(u"printSettingsDialog"_s);
    setWindowTitle(u"Print settings"_s);
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.spacing = 6, .size = QSize(kWidth, kHeight)});
    const ZeltaTheme &theme = build.theme();
    QWidget *card = build.card();
    QVBoxLayout *layout = build.column();
    auto *title = new QLabel(u"Print settings"_s, card);
    title->setObjectName(u"title"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(zeltaFont(20, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(cssColor(theme.colorScheme.onSurface)));
    layout->addWidget(title);
    auto *subtitle = new QLabel(u"Configure how your selected prints are bounced and where the files are saved"_s, card);
    subtitle->setObjectName(u"subtitle"_s);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setFont(zeltaFont(14));
    subtitle->setStyleSheet(u"color: %1;"_s.arg(cssColor(theme.colorScheme.onSurfaceVariant)));
    layout->addWidget(subtitle);
    layout->addSpacing(12);

    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(u"cards"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *cards = new QWidget;
    auto *column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(kCardGap);
    // The callback is handed to the cards and to the store subscriptions, so it holds a guarded
    // pointer and does nothing once the dialog is gone.
    const QPointer<PrintSettingsDialog> self(this);
    const auto refreshDialog = [self] {
        if (self) {
            self->refresh();
        }
    };
    fileSection_ = new PrintFileSettingsSection(context, refreshDialog, flags.canChangeMaster, flags.hasMutePrint, cards);
    formatSection_ = new PrintAudioFormatSection(context, refreshDialog, cards);
    location_ = new LocationSettingsCard(context, refreshDialog, cards);
    column->addWidget(fileSection_);
    column->addWidget(formatSection_);
    column->addWidget(location_);
    column->addStretch();
    scroll->setWidget(cards);
    layout->addWidget(scroll, 1);
    layout->addSpacing(12);

    spinner_ = new ZeltaSpinner(20, 2, card);
    spinner_->setObjectName(u"working"_s);
    spinner_->hide();
    cancel_ = build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::md, QDialog::Rejected);
    addToQueue_ = build.button(u"addToQueue"_s, u"Add to queue"_s, ZeltaTextButtonVariant::ghost, Sizes::md, [this] {
        if (!working_) {
            // Marked as working before the coroutine starts: a task can run and even fail within
            // the call, and its clearWorking() must come after setWorking(), or the dialog would
            // stay locked.
            setWorking(addToQueue_);
            startOwned(scope_, context_, addToQueue());
        }
    });
    print_ = build.button(u"print"_s, u"Print"_s, ZeltaTextButtonVariant::primary, Sizes::md, [this] {
        if (!working_) {
            setWorking(print_);
            startOwned(scope_, context_, print());
        }
    });
    build.addButtonRow({spinner_, cancel_, addToQueue_, print_}, 10);

    // The stores the cards show: a change from anywhere (the export outputs read, a Samply pick)
    // reaches the cards as one of their own does.
    ProviderContainer &providers = context.providers;
    providers.watch(exportProvider, watched_, refreshDialog);
    providers.watch(exportAudioFormatsProvider, watched_, refreshDialog);
    providers.watch(selectedAudioFormatIndexProvider, watched_, refreshDialog);
    providers.watch(routeOutputProvider, watched_, refreshDialog);
    // Called directly and not through refresh(), so the cards are filled before the dialog is
    // first shown.
    rebuild();
}

void PrintSettingsDialog::refresh() {
    // Three store changes in one event handler post a single rebuild, because the second and third
    // find the flag already set.
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    // Later, not inside the change: a card's own control may be the one that asked.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a change raised during it can post another pass and
            // is not swallowed.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void PrintSettingsDialog::rebuild() {
    ProviderContainer &providers = context_.providers;
    const auto &formats = providers.read(exportAudioFormatsProvider)->formats();
    // Written straight into the field, without a notification. This dialog watches exportProvider,
    // so notifying here would post another rebuild after every rebuild, without end. It precedes
    // the cards' rebuilds so that they read a model with the current formats.
    providers.read(exportProvider)->multipleAudioFormats.assign(formats.begin(), formats.end());
    fileSection_->rebuild();
    formatSection_->rebuild();
    location_->rebuild();
}

// Only the pressed button changes its look; the other one is held off by the working_ check in its
// handler. "Cancel" stays usable.
void PrintSettingsDialog::setWorking(ZeltaTextButton *pressed) {
    working_ = true;
    pressed->setVariant(ZeltaTextButtonVariant::disabled);
    spinner_->show();
}

void PrintSettingsDialog::clearWorking() {
    working_ = false;
    // Both variants are reset because the pressed button is not remembered. They have to match the
    // ones given in the constructor.
    addToQueue_->setVariant(ZeltaTextButtonVariant::ghost);
    print_->setVariant(ZeltaTextButtonVariant::primary);
    spinner_->hide();
}

// Queues the session first and opens the printing page only if that succeeded. There is no
// clearWorking() on success, since the dialog closes itself on the way to the page.
QCoro::Task<> PrintSettingsDialog::print() {
    AppContext &context = context_;
    try {
        co_await scope_.guard(queueSessionForPrint(context, u"DEBUG SESSION CREATE DIALOG2"_s));
    } catch (const CancelledError &) {
        // A cancelled wait can mean the dialog is going away, so no member is touched on this
        // path. Other failures unlock the buttons for another try before they are passed on.
        throw;
    } catch (...) {
        clearWorking();
        throw;
    }
    // Asked at once, before any wait: the dialog is still there.
    co_await showPrintingPage(batchNeeds(context), [this, &context]() -> Navigator * {
        // The dialog is closed before the navigator is handed over, so the printing page does not
        // open underneath it.
        accept();
        Navigator *navigator = context.exportNavigatorKey.currentState();
        if (navigator == nullptr) {
            logDebug(u"No export navigator to show the printing page on"_s, LogLevel::error);
        }
        return navigator;
    });
}

QCoro::Task<> PrintSettingsDialog::addToQueue() {
    AppContext &context = context_;
    if (context.backend == nullptr || !context.backend->currentSession()) {
        logDebug(u"Error event"_s);
    } else {
        // Started before the queuing and not waited for: a slow or failed event neither delays nor
        // stops it. Without a signed-in session the event is skipped and the queuing goes on.
        startDetached(sendAddToQueueEvent(context, context.backend->currentSession()->accessToken));
    }
    try {
        co_await scope_.guard(queueSessionForPrint(context, u"DEBUG SESSION CREATE DIALOG"_s));
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        clearWorking();
        throw;
    }
    const ScreenFactories &screens = context.screens;
    // Evaluated again after the queuing, with the same rule that chose the DAW of the queued
    // entry, so the chooser follows the DAW state as it is now.
    const bool proTools = printSessionDaw(*context.providers.read(utilityStatesProvider)) == Daw::protools;
    const ScreenFactories::SessionDialog &chooser =
        proTools ? requireScreen(screens.sessionDialogProToolsBatch, "session dialog (print queue)")
                 : requireScreen(screens.sessionDialogLogicPro, "session dialog (Logic Pro)");
    try {
        chooser(anchor_.data(), context);
    } catch (...) {
        // The session is already in the queue at this point, so the dialog closes even when the
        // chooser fails; leaving it open would invite queuing the session a second time.
        accept();
        throw;
    }
    accept();
}

// Without a root navigator or an anchor it returns before preparePrintSettings(), so the stores
// stay untouched. Otherwise the coroutine finishes only when the dialog's route has been left,
// which lets a caller wait for the whole visit.
QCoro::Task<> showPrintPreparationDialog(QWidget *anchor, AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    const PrintSettingsFlags flags = preparePrintSettings(context, anchor);
    auto *dialog = new PrintSettingsDialog(anchor, context, flags, root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
