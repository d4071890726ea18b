#include "features/session/session_dialogs.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/daw_services.h"
#include "features/batch/print_queue.h"
#include "features/kit/multi_import.h"
#include "features/session/internal/session_flows.h"
#include "features/session/internal/session_setup.h"
#include "models/batch/zelta_session.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/pressable.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"
#include "ui/theme/zelta_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

LineIcon iconOf(ChooserAction action) {
    switch (action) {
    case ChooserAction::currentProTools:
    case ChooserAction::currentLogicPro:
    case ChooserAction::current:
        return LineIcon::tileCheck;
    case ChooserAction::open:
        return LineIcon::tileFolder;
    case ChooserAction::createProTools:
    case ChooserAction::createLogicPro:
        return LineIcon::tilePlus;
    case ChooserAction::printQueue:
        return LineIcon::tilePrinter;
    case ChooserAction::importQueue:
        return LineIcon::tileInput;
    }
    return LineIcon::tileCheck;
}

// The X at the right of the title row.
class CloseButton final : public Pressable {
public:
    CloseButton(QColor color, QWidget *parent) : Pressable(parent), color_(color) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCloseGlyph(painter, QRectF(6, 6, 12, 12), color_);
        if (focusRingShown()) {
            paintFocusRing(painter, this, QRectF(rect()), 6);
        }
    }

private:
    QColor color_;
};

bool isProToolsCode(const QString &daw) { return daw == QLatin1String(dawCode::proTools); }

// "Current session: …" of the Pro Tools choosers: shown while Pro Tools was found running and has
// a session; without Pro Tools installed it names Logic Pro.
void addProToolsCurrent(std::vector<ChooserTile> &tiles, const ChooserFacts &facts) {
    if (facts.isProtoolsRunning && facts.storedName != QLatin1String(proToolsClosedMarker)) {
        tiles.push_back({ChooserAction::current, facts.protoolsSet
                                                     ? u"Current session: "_s + shortenString(facts.storedName, 15)
                                                     : u"Current session: Logic Pro"_s});
    }
}

} // namespace

QString chooserTitle(SessionChooserKind kind, const ChooserFacts &facts) {
    switch (kind) {
    case SessionChooserKind::all:
    case SessionChooserKind::none:
        return u"Select your session or project"_s;
    case SessionChooserKind::logicPro:
        // With both DAWs running the Logic Pro chooser still picks a Logic Pro project.
        return facts.daw == QLatin1String(dawCode::logic) || facts.daw == QLatin1String(dawCode::all)
                   ? u"Select your Logic Pro project"_s
                   : u"Logic Pro is not running"_s;
    case SessionChooserKind::proTools:
    case SessionChooserKind::proToolsBatch:
        return facts.isProtoolsRunning ? u"Select your Pro Tools session"_s : u"Pro Tools is not running"_s;
    case SessionChooserKind::proToolsBatchImport:
        return isProToolsCode(facts.daw) ? u"Select your Pro Tools session"_s : u"Select your Logic Pro project"_s;
    }
    return {};
}

std::vector<ChooserTile> chooserTiles(SessionChooserKind kind, const ChooserFacts &facts) {
    std::vector<ChooserTile> tiles;
    switch (kind) {
    case SessionChooserKind::all:
        if (!facts.proToolsName.isEmpty()) {
            tiles.push_back({ChooserAction::currentProTools, u"Current Pro Tools session: "_s + facts.proToolsName});
        }
        if (!facts.logicName.isEmpty()) {
            tiles.push_back({ChooserAction::currentLogicPro, u"Current Logic Pro session: "_s + facts.logicName});
        }
        [[fallthrough]];
    case SessionChooserKind::none:
        tiles.push_back({ChooserAction::open, u"Open existing session or project"_s});
        tiles.push_back({ChooserAction::createProTools, u"Create new Pro Tools session"_s});
        tiles.push_back({ChooserAction::createLogicPro, u"Create new Logic Pro project"_s});
        break;
    case SessionChooserKind::logicPro:
        if (isSessionOpen(facts.storedName)) {
            tiles.push_back({ChooserAction::current, u"Current project: "_s + shortenString(facts.storedName, 30)});
        }
        tiles.push_back({ChooserAction::open, u"Open existing project"_s});
        if (facts.protoolsSet) {
            tiles.push_back({ChooserAction::createLogicPro, u"Create new Logic Pro project"_s});
        }
        break;
    case SessionChooserKind::proTools:
        addProToolsCurrent(tiles, facts);
        tiles.push_back({ChooserAction::open, u"Open existing session"_s});
        if (facts.protoolsSet) {
            tiles.push_back({ChooserAction::createProTools, u"Create new Pro Tools session"_s});
        }
        break;
    case SessionChooserKind::proToolsBatch:
        addProToolsCurrent(tiles, facts);
        tiles.push_back({ChooserAction::open, u"Open existing session"_s});
        if (facts.protoolsSet) {
            tiles.push_back({ChooserAction::printQueue, u"Print queue"_s});
        }
        break;
    case SessionChooserKind::proToolsBatchImport:
        if (isSessionOpen(facts.storedName)) {
            tiles.push_back({ChooserAction::current, u"Current session: "_s + shortenString(facts.storedName, 15)});
        }
        if (isProToolsCode(facts.daw)) {
            tiles.push_back({ChooserAction::createProTools, u"Create new Pro Tools session"_s});
        } else {
            tiles.push_back({ChooserAction::createLogicPro, u"Create Logic Pro project"_s});
        }
        tiles.push_back({ChooserAction::open, u"Open existing session"_s});
        if (facts.protoolsSet) {
            tiles.push_back({ChooserAction::importQueue, u"Import queue"_s});
        }
        break;
    }
    return tiles;
}

SessionChooserDialog::SessionChooserDialog(const QString &title, Build build, Act act, QWidget *parent)
    : PopupBackdrop(new DialogCard(14), parent), build_(std::move(build)), act_(std::move(act)) {
    setWindowTitle(title);
    content()->setObjectName(u"sessionChooser"_s);
    DialogBuilder builder(*this, {.padding = {20, 16, 20, 12}, .spacing = 12});
    const ZeltaTheme &theme = builder.theme();
    QWidget *card = builder.card();
    QVBoxLayout *layout = builder.column();

    auto *titleRow = new QHBoxLayout();
    title_ = new QLabel(title, card);
    title_->setObjectName(u"title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(zeltaFont(16, QFont::Bold));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, theme.colorScheme.onSurface);
    title_->setPalette(palette);
    auto *close = new CloseButton(theme.colorScheme.onSurfaceVariant, card);
    close->setObjectName(u"close"_s);
    close->setAccessibleName(u"Close"_s);
    connect(close, &QAbstractButton::clicked, this, &SessionChooserDialog::closeChooser);
    titleRow->addWidget(title_);
    titleRow->addStretch();
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto *column = new QWidget(card);
    column->setObjectName(u"tiles"_s);
    column->setFixedWidth(kTileWidth);
    tileColumn_ = new QVBoxLayout(column);
    tileColumn_->setContentsMargins(0, 0, 0, 0);
    tileColumn_->setSpacing(0);
    layout->addWidget(column);
    rebuild();
}

QString SessionChooserDialog::title() const { return title_->text(); }

std::vector<ZeltaTile *> SessionChooserDialog::tiles() const {
    std::vector<ZeltaTile *> shown;
    for (int i = 0; i < tileColumn_->count(); ++i) {
        if (auto *tile = qobject_cast<ZeltaTile *>(tileColumn_->itemAt(i)->widget())) {
            shown.push_back(tile);
        }
    }
    return shown;
}

void SessionChooserDialog::rebuild() {
    // The tile tapped may be the one running this, so the old ones go later.
    while (QLayoutItem *item = tileColumn_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QColor iconColor = themeOf(this).colorScheme.onSurface;
    for (const ChooserTile &tile : build_()) {
        const ChooserAction action = tile.action;
        ZeltaTile *row = zeltaTile(tileColumn_->parentWidget(), tile.label, lineIcon(iconOf(action), 20, iconColor),
                                   [this, action] {
                                       rebuild();
                                       act_(action);
                                   });
        row->setFont(zeltaFont(12));
        tileColumn_->addWidget(row);
    }
}

void SessionChooserDialog::closeChooser() {
    if (!closed_) {
        reject();
    }
}

void SessionChooserDialog::done(int result) {
    closed_ = true;
    PopupBackdrop::done(result);
}

void SessionChooserDialog::mousePressEvent(QMouseEvent *event) {
    // The barrier holds: a press outside the card does nothing.
    QDialog::mousePressEvent(event);
}

QCoro::Task<bool> proToolsRunning(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    try {
        const std::optional<ProcessResult> result =
            co_await services->processes.run(ProcessRequest{.program = u"pgrep"_s, .args = {u"Pro Tools"_s}});
        const QString out = result ? result->stdOut : QString();
        logDebug(u"Pro Tools is running: "_s + out);
        if (out.isEmpty()) {
            co_return false;
        }
        ref.read(utilityStatesProvider)->setIsProtoolsRunning();
        co_return true;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Pro Tools is running: "_s + errorText(error));
        co_return false;
    }
}

namespace {

// Name, path, rate and depth one after the other; a missing one throws, keeping those stored.
void storeSessionRead(const ProToolsSessionInfo &info, SessionInfoNotifier &session) {
    const auto missing = [](const char *key) {
        return Failure(u"The Pro Tools session read has no "_s + QString::fromLatin1(key));
    };
    session.setSessionName(*info.sessionName);
    if (!info.sessionPath) {
        throw missing("session_path");
    }
    session.setSessionPath(*info.sessionPath);
    if (!info.sampleRate) {
        throw missing("sample_rate");
    }
    session.setSessionSampleRate(*info.sampleRate);
    if (!info.bitDepth) {
        throw missing("bit_depth");
    }
    session.setSessionBitDepth(*info.bitDepth);
}

} // namespace

QCoro::Task<> refreshProToolsSessionInfo(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    const auto session = ref.read(sessionInfoProvider);
    for (int attempt = 0; attempt < kRefreshAttempts; ++attempt) {
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        if (info.sessionName && !info.sessionName->isEmpty()) {
            try {
                storeSessionRead(info, *session);
            } catch (const std::exception &error) {
                logDebug(errorText(error));
            }
            co_return;
        }
        co_await services->clock.delay(kRefreshRetry);
    }
}

namespace {

struct GeneralNames {
    QString proTools;
    QString logic;
};

// The general chooser's reads: whether Pro Tools runs (not looked at), the Logic Pro project and
// the Pro Tools session; a read that fails leaves its name empty.
QCoro::Task<GeneralNames> readGeneralNames(ProviderContainer &ref) {
    co_await proToolsRunning(ref);
    GeneralNames names;
    const auto services = ref.read(dawServicesProvider);
    try {
        names.logic = co_await getLogicSessionName(*services);
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        logDebug(u"ppt: "_s + sessionInfoText(info));
        // A read that failed part way holds no session, even where it got as far as the name.
        const bool complete = info.sessionName && info.sessionPath && info.sampleRate && info.bitDepth;
        names.proTools = complete ? *info.sessionName : QString();
        if (!names.proTools.isEmpty()) {
            storeSessionRead(info, *ref.read(sessionInfoProvider));
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
    logDebug(u"proToolsSessionName "_s + names.proTools);
    logDebug(u"logicSessionName "_s + names.logic);
    co_return names;
}

ChooserFacts storedFacts(ProviderContainer &ref) {
    const auto utility = ref.read(utilityStatesProvider);
    return ChooserFacts{.daw = utility->daw,
                        .isProtoolsRunning = utility->isProtoolsRunning,
                        .protoolsSet = utility->protoolsSet,
                        .storedName = ref.read(sessionInfoProvider)->sessionName};
}

// Puts `page` on the root navigator over the chooser and waits until it leaves. The chooser is a
// window above the main one, so it stays out of sight while the page is on top.
QCoro::Task<> pushOverChooser(ChooserRef chooser, AppContext &context, QWidget *page) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr) {
        delete page;
        throw StateError(u"There is no window to show the page in"_s);
    }
    root->push(page);
    if (chooser) {
        chooser->hide();
    }
    co_await waitForRouteLeft(page);
    if (chooser && chooser->isOpen()) {
        chooser->show();
    }
}

// Queues the current session for printing with copies of the export settings and outputs, then
// shows the printing page over the chooser; busy is cleared however the page ends.
QCoro::Task<> printQueue(ChooserRef chooser, AppContext &context) {
    ProviderContainer &providers = context.providers;
    queueOpenExportSession(context, Daw::protools, QueueLog::steps);

    const auto utility = providers.read(utilityStatesProvider);
    utility->setBusy(true);
    try {
        co_await pushOverChooser(chooser, context,
                                 requireScreen(context.screens.exportedPrints, "exported prints")(context, true));
    } catch (const CancelledError &) {
        utility->setBusy(false);
        throw;
    } catch (const std::exception &error) {
        logDebug(u"The printing page could not be shown: "_s + errorText(error));
    }
    // A run left going keeps busy until it ends; it clears the flag itself.
    if (!providers.read(printRunActiveProvider)->value()) {
        utility->setBusy(false);
    }
}

QCoro::Task<> importQueue(ChooserRef chooser, AppContext &context) {
    co_await pushOverChooser(chooser, context, new MultiImport(context));
}

QCoro::Task<> runTile(SessionChooserKind kind, ChooserAction action, ChooserRef chooser, AppContext &context) {
    ProviderContainer &providers = context.providers;
    switch (action) {
    case ChooserAction::currentProTools:
        co_await setSession(chooser.data(), context, false);
        providers.read(utilityStatesProvider)->setDawSession(u"Pro Tools"_s);
        if (chooser && chooser->isOpen()) {
            chooser->closeChooser();
        }
        co_return;
    case ChooserAction::currentLogicPro:
        co_await setLogicSessionName(providers);
        providers.read(utilityStatesProvider)->setDawSession(u"Logic Pro"_s);
        if (chooser && chooser->isOpen()) {
            chooser->closeChooser();
        }
        co_return;
    case ChooserAction::current:
        if (chooser) {
            chooser->closeChooser();
        }
        co_return;
    case ChooserAction::open:
        switch (kind) {
        case SessionChooserKind::all:
            co_await openGeneral(chooser, context);
            co_return;
        case SessionChooserKind::none:
            co_await openNoDaw(chooser, context);
            co_return;
        case SessionChooserKind::logicPro:
            co_await openLogicProChooser(chooser, context);
            co_return;
        default:
            co_await openAndWaitForLocalServer(chooser, context);
            co_return;
        }
    case ChooserAction::createProTools:
        if (kind == SessionChooserKind::all || kind == SessionChooserKind::none) {
            co_await createProToolsNoLimit(chooser, context);
        } else {
            co_await createProToolsWithDeadline(chooser, context);
        }
        co_return;
    case ChooserAction::createLogicPro:
        if (kind == SessionChooserKind::proToolsBatchImport) {
            co_await createLogicProWithDeadline(chooser, context);
        } else {
            co_await createLogicProNoLimit(chooser, context, kind != SessionChooserKind::logicPro);
        }
        co_return;
    case ChooserAction::printQueue:
        co_await printQueue(chooser, context);
        co_return;
    case ChooserAction::importQueue:
        co_await importQueue(chooser, context);
        co_return;
    }
}

QString memberName(SessionChooserKind kind) {
    switch (kind) {
    case SessionChooserKind::all:
        return u"sessionDialogAll"_s;
    case SessionChooserKind::none:
        return u"sessionDialogNone"_s;
    case SessionChooserKind::logicPro:
        return u"sessionDialogLogicPro"_s;
    case SessionChooserKind::proTools:
        return u"sessionDialogProTools"_s;
    case SessionChooserKind::proToolsBatch:
        return u"sessionDialogProToolsBatch"_s;
    case SessionChooserKind::proToolsBatchImport:
        return u"sessionDialogProToolsBatchImport"_s;
    }
    return {};
}

// Reads what the member reads, then shows its dialog on the root navigator and waits for it to
// close.
QCoro::Task<> showChooser(QWidget *anchor, AppContext &context, SessionChooserKind kind) {
    const QPointer<QWidget> caller(anchor);
    const bool needsCaller = kind != SessionChooserKind::none;
    if (needsCaller && caller.isNull()) {
        co_return;
    }
    ProviderContainer &providers = context.providers;
    GeneralNames names;
    switch (kind) {
    case SessionChooserKind::all:
        names = co_await readGeneralNames(providers);
        break;
    case SessionChooserKind::none:
        break;
    case SessionChooserKind::logicPro:
        co_await proToolsRunning(providers);
        try {
            co_await setLogicSessionName(providers);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(errorText(error));
        }
        break;
    case SessionChooserKind::proTools:
    case SessionChooserKind::proToolsBatch:
    case SessionChooserKind::proToolsBatchImport:
        co_await proToolsRunning(providers);
        co_await refreshProToolsSessionInfo(providers);
        break;
    }
    if (needsCaller && caller.isNull()) {
        co_return;
    }
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    const auto build = [&providers, kind, names] {
        ChooserFacts facts = storedFacts(providers);
        facts.proToolsName = names.proTools;
        facts.logicName = names.logic;
        return chooserTiles(kind, facts);
    };
    ChooserFacts titleFacts = storedFacts(providers);
    auto dialog = std::make_shared<QPointer<SessionChooserDialog>>();
    auto *chooser = new SessionChooserDialog(
        chooserTitle(kind, titleFacts), build, [&context, kind, dialog](ChooserAction action) {
            startDetachedShown(context, runTile(kind, action, *dialog, context));
        });
    // Screen views name a pop-up by its object name.
    chooser->setObjectName(memberName(kind));
    *dialog = chooser;
    root->showPopup(chooser);
    co_await waitForRouteLeft(chooser);
}

} // namespace

QCoro::Task<> sessionDialogAll(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::all);
}

QCoro::Task<> sessionDialogNone(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::none);
}

QCoro::Task<> sessionDialogLogicPro(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::logicPro);
}

QCoro::Task<> sessionDialogProTools(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::proTools);
}

QCoro::Task<> sessionDialogProToolsBatch(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::proToolsBatch);
}

QCoro::Task<> sessionDialogProToolsBatchImport(QWidget *anchor, AppContext &context) {
    co_await showChooser(anchor, context, SessionChooserKind::proToolsBatchImport);
}

} // namespace kavrin
