/*
 * Decides what each kind of session chooser offers and carries out the tile that is tapped.
 * readFacts asks the DAWs first and leaves most answers in the shared stores; title and tiles then
 * turn the stored values into text through chooserTitle and chooserTiles, which change nothing.
 * tap starts run, which picks the flow by action and kind. The window is reached only through the
 * functions given to setScreen, and chooserClosed drops those of the dialog while an action may
 * still be going on. readFacts and run hold a shared_ptr to the model, so it outlives their waits.
 */
#include "features/session/internal/session_chooser_model.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/session_setup.h"
#include "features/batch/print_queue.h"
#include "features/session/internal/session_flows.h"
#include "features/session/session_dialogs.h"
#include "models/batch/zelta_session.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/error_presenter.h"

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// "Current session: …" of the Pro Tools choosers: shown while Pro Tools was found running and has
// a session; without Pro Tools installed it names Logic Pro.
void addProToolsCurrent(std::vector<ChooserTile> &tiles, const ChooserFacts &facts) {
    // A stored name equal to proToolsClosedMarker counts as no session, so a running Pro Tools
    // alone does not bring up the tile.
    if (facts.isProtoolsRunning && facts.storedName != QLatin1String(proToolsClosedMarker)) {
        tiles.push_back({ChooserAction::current, facts.protoolsSet
                                                     ? u"Current session: "_s + shortenString(facts.storedName, 15)
                                                     : u"Current session: Logic Pro"_s});
    }
}

// Name, path, rate and depth one after the other; a missing one throws, keeping those stored.
void storeSessionRead(const ProToolsSessionInfo &info, SessionInfoNotifier &session) {
    const auto missing = [](const char *key) {
        return Failure(u"The Pro Tools session read has no "_s + QString::fromLatin1(key));
    };
    // Both callers have checked that the name is there, so it is read without a test.
    session.setSessionName(*info.sessionName);
    if (!info.sessionPath) {
        throw missing("session_path");
    }
    session.setSessionPath(*info.sessionPath);
    // A read with a path but no rate ends here: the new name and path are stored, while rate and
    // depth keep their old values.
    if (!info.sampleRate) {
        throw missing("sample_rate");
    }
    session.setSessionSampleRate(*info.sampleRate);
    if (!info.bitDepth) {
        throw missing("bit_depth");
    }
    session.setSessionBitDepth(*info.bitDepth);
}

// An empty name means there is no session to offer, and chooserTiles leaves its tile out.
struct GeneralNames {
    QString proTools;
    QString logic;
};

// The general chooser's reads: whether Pro Tools runs (not looked at), the Logic Pro project and
// the Pro Tools session; a read that fails leaves its name empty.
QCoro::Task<GeneralNames> readGeneralNames(ProviderContainer &ref) {
    // The answer is dropped, but the call is needed: it raises the running flag in the utility
    // store.
    co_await proToolsRunning(ref);
    GeneralNames names;
    const auto services = ref.read(dawServicesProvider);
    try {
        // Both reads share one try, Logic Pro first. If that one fails, Pro Tools is not asked and
        // both names stay empty; if only the second fails, the Logic Pro name is kept.
        names.logic = co_await getLogicSessionName(*services);
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        logDebug(u"ppt: "_s + sessionInfoText(info));
        // A read that failed part way holds no session, even where it got as far as the name.
        const bool complete = info.sessionName && info.sessionPath && info.sampleRate && info.bitDepth;
        names.proTools = complete ? *info.sessionName : QString();
        // An incomplete read has an empty name by now, so it leaves the session store untouched.
        if (!names.proTools.isEmpty()) {
            storeSessionRead(info, *ref.read(sessionInfoProvider));
        }
    } catch (const CancelledError &) {
        // Cancellation goes on to the caller; other failures are logged and the names read so far
        // are returned.
        throw;
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
    logDebug(u"proToolsSessionName "_s + names.proTools);
    logDebug(u"logicSessionName "_s + names.logic);
    co_return names;
}

// Leaves proToolsName and logicName empty, as the stores do not hold them; tiles() fills them in
// from the model.
ChooserFacts storedFacts(ProviderContainer &ref) {
    const auto utility = ref.read(utilityStatesProvider);
    return ChooserFacts{.daw = utility->daw,
                        .isProtoolsRunning = utility->isProtoolsRunning,
                        .protoolsSet = utility->protoolsSet,
                        .storedName = ref.read(sessionInfoProvider)->sessionName};
}

} // namespace

QString chooserTitle(SessionChooserKind kind, const ChooserFacts &facts) {
    switch (kind) {
    case SessionChooserKind::all:
    case SessionChooserKind::none:
        return u"Select your session or project"_s;
    case SessionChooserKind::logicPro:
        // With both DAWs running the Logic Pro chooser still picks a Logic Pro project.
        return facts.daw == RunningDaw::logic || facts.daw == RunningDaw::both
                   ? u"Select your Logic Pro project"_s
                   : u"Logic Pro is not running"_s;
    case SessionChooserKind::proTools:
    case SessionChooserKind::proToolsBatch:
        // These two kinds go by the running flag, not by facts.daw as the others do.
        return facts.isProtoolsRunning ? u"Select your Pro Tools session"_s : u"Pro Tools is not running"_s;
    case SessionChooserKind::proToolsBatchImport:
        // Only Pro Tools alone asks for a Pro Tools session; with both DAWs running the title asks
        // for a Logic Pro project.
        return facts.daw == RunningDaw::proTools ? u"Select your Pro Tools session"_s
                                                 : u"Select your Logic Pro project"_s;
    }
    // The switch has no default, so a compiler can warn about a kind added without a title. This
    // return covers a value outside the enum.
    return {};
}

// The tiles come back in the order they are added, so the order of the lines below is the order
// offered.
std::vector<ChooserTile> chooserTiles(SessionChooserKind kind, const ChooserFacts &facts) {
    std::vector<ChooserTile> tiles;
    switch (kind) {
    // The general chooser puts the sessions it found ahead of the three tiles it shares with none.
    // With only a Logic Pro name there are four: that project, open, and the two for creating.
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
        // The create tile depends on protoolsSet, even though it makes a Logic Pro project; open
        // is offered regardless.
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
        // The same test as in chooserTitle, so the tile creates a session of the DAW the title
        // asks for.
        if (facts.daw == RunningDaw::proTools) {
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

QCoro::Task<bool> proToolsRunning(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    try {
        // pgrep prints the ids of the matching processes and nothing when there are none. Empty
        // output therefore means not running, and so does a run that gave no result.
        const std::optional<ProcessResult> result =
            co_await services->processes.run(ProcessRequest{.program = u"pgrep"_s, .args = {u"Pro Tools"_s}});
        const QString out = result ? result->stdOut : QString();
        logDebug(u"Pro Tools is running: "_s + out);
        if (out.isEmpty()) {
            co_return false;
        }
        // The flag is only ever raised here: a later look that finds nothing returns false but
        // leaves the flag as it was.
        ref.read(utilityStatesProvider)->setIsProtoolsRunning();
        co_return true;
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Pro Tools is running: "_s + errorText(error));
        // A look that fails counts as not running, so callers have only cancellation to expect.
        co_return false;
    }
}

QCoro::Task<> refreshProToolsSessionInfo(ProviderContainer &ref) {
    const auto services = ref.read(dawServicesProvider);
    const auto session = ref.read(sessionInfoProvider);
    // Asks again while the answer has no session name, up to kRefreshAttempts times. A read that
    // throws is not repeated: its error goes to the caller.
    for (int attempt = 0; attempt < kRefreshAttempts; ++attempt) {
        const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
        if (info.sessionName && !info.sessionName->isEmpty()) {
            try {
                storeSessionRead(info, *session);
            } catch (const std::exception &error) {
                // A named session that lacks its path, rate or depth is not read again; what was
                // stored before the gap stays.
                logDebug(errorText(error));
            }
            co_return;
        }
        co_await services->clock.delay(kRefreshRetry);
    }
}

std::shared_ptr<SessionChooserModel> SessionChooserModel::create(SessionNeeds needs, SessionChooserKind kind) {
    // The model's coroutines call shared_from_this, which works only on an object owned by a
    // shared_ptr, so models are made through here.
    return std::shared_ptr<SessionChooserModel>(new SessionChooserModel(std::move(needs), kind));
}

SessionChooserModel::SessionChooserModel(SessionNeeds needs, SessionChooserKind kind)
    : needs_(std::move(needs)), kind_(kind) {}

SessionChooserModel::~SessionChooserModel() = default;

// To be awaited before title() and tiles() are asked, as they show only what was stored. Each kind
// reads just what its own tiles need.
QCoro::Task<> SessionChooserModel::readFacts() {
    const auto self = shared_from_this();
    ProviderContainer &providers = needs_.providers;
    switch (kind_) {
    case SessionChooserKind::all: {
        const GeneralNames names = co_await readGeneralNames(providers);
        // Kept in the model because two sessions can be offered at once, while the session store
        // has room for one name.
        proToolsName_ = names.proTools;
        logicName_ = names.logic;
        break;
    }
    case SessionChooserKind::none:
        break;
    case SessionChooserKind::logicPro:
        co_await proToolsRunning(providers);
        try {
            co_await setLogicSessionName(providers);
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            // A failed Logic Pro read is logged and the chooser still comes up, with whatever name
            // the store holds.
            logDebug(errorText(error));
        }
        break;
    case SessionChooserKind::proTools:
    case SessionChooserKind::proToolsBatch:
    case SessionChooserKind::proToolsBatchImport:
        co_await proToolsRunning(providers);
        // Not guarded like the Logic Pro read above: an error from here leaves readFacts.
        co_await refreshProToolsSessionInfo(providers);
        break;
    }
}

QString SessionChooserModel::title() const { return chooserTitle(kind_, storedFacts(needs_.providers)); }

std::vector<ChooserTile> SessionChooserModel::tiles() const {
    // Gathered anew on each call, so a change in the stores shows the next time the tiles are
    // asked for.
    ChooserFacts facts = storedFacts(needs_.providers);
    facts.proToolsName = proToolsName_;
    facts.logicName = logicName_;
    return chooserTiles(kind_, facts);
}

void SessionChooserModel::setScreen(SessionChooserScreen screen) {
    screen_ = std::move(screen);
    open_ = true;
}

void SessionChooserModel::chooserClosed() {
    open_ = false;
    // Only the dialog's functions go. showTimeout and pushPage stay, so an action still running
    // can report a timeout after the chooser has closed.
    screen_.dialog = {};
}

void SessionChooserModel::tap(ChooserAction action) { startOwned(scope_, needs_.errorPresenter, run(action)); }

// Does nothing once the chooser has closed, so an action can end with it even if the user closed
// the window first.
void SessionChooserModel::closeChooser() {
    // Copied first: closing tells this model the chooser closed, which lets go of the part.
    if (const auto close = open_ ? screen_.dialog.close : nullptr) {
        close();
    }
}

QCoro::Task<std::optional<QString>> SessionChooserModel::pickSession(QStringList extensions) {
    // Copied, because the chooser may close and drop its functions while the user is still
    // picking. With the chooser gone, the file dialog opens without a parent window.
    if (const auto pick = screen_.dialog.pickSession) {
        co_return co_await pick(std::move(extensions));
    }
    co_return co_await needs_.fileDialogs.openFile(nullptr, std::move(extensions));
}

QCoro::Task<> SessionChooserModel::showTimeout(QString dawName) {
    // Without a function to show it the timeout passes silently and the caller goes on.
    if (const auto show = screen_.showTimeout) {
        co_await show(std::move(dawName));
    }
}

QCoro::Task<> SessionChooserModel::focusApp() {
    co_await needs_.focusZelta();
}

// Stores the session that is open now. With getOuts it also reads the outputs, then gives the
// focus back to the app whether or not the session could be stored.
QCoro::Task<> SessionChooserModel::confirmSession(bool getOuts, std::optional<std::chrono::milliseconds> limit) {
    const auto self = shared_from_this();
    const bool stored = co_await setSession(needs_.providers, limit);
    if (!getOuts) {
        co_return;
    }
    // Looked up after the wait, so a chooser that closed in the meantime is not asked to read.
    // Outputs are not read for a session that was not stored.
    if (const auto readOutputs = stored ? screen_.dialog.readOutputs : nullptr) {
        co_await readOutputs();
    }
    co_await focusApp();
}

void SessionChooserModel::confirmSessionBeside() {
    // Bounded, as the side read beside the local-server wait is: the flag never stays up.
    scope_.start(confirmSession(true, kSessionDeadline));
}

// Puts the page over the chooser and waits until it leaves. The chooser is a window above the
// main one, so it stays out of sight while the page is on top.
QCoro::Task<> SessionChooserModel::pushOverChooser(ChooserPage page) {
    const auto self = shared_from_this();
    // Tested before anything is hidden, so the chooser stays in sight when there is no window for
    // the page.
    if (!screen_.pushPage) {
        throw StateError(u"There is no window to show the page in"_s);
    }
    // The page is on top once the call returns; the wait for it to leave follows.
    QCoro::Task<> left = screen_.pushPage(page);
    // Looks the function up on each call, since the chooser may close while the page is up; the
    // second call then does nothing.
    const auto setShown = [this](bool shown) {
        if (const auto set = open_ ? screen_.dialog.setShown : nullptr) {
            set(shown);
        }
    };
    setShown(false);
    // The failure is held back and thrown again at the end, so the chooser reappears after an
    // error or a cancellation too.
    std::exception_ptr failure;
    try {
        co_await std::move(left);
    } catch (...) {
        failure = std::current_exception();
    }
    setShown(true);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Queues the current session for printing with copies of the export settings and outputs, then
// shows the printing page over the chooser; busy is cleared however the page ends.
QCoro::Task<> SessionChooserModel::printQueue() {
    const auto self = shared_from_this();
    ProviderContainer &providers = needs_.providers;
    // Queued before the page opens, so the page finds the session already in the queue.
    queueOpenExportSession(needs_.providers, Daw::protools, QueueLog::steps);

    const auto utility = providers.read(utilityStatesProvider);
    utility->setBusy(true);
    try {
        co_await pushOverChooser(ChooserPage::printing);
    } catch (const CancelledError &) {
        // A cancelled wait clears busy without asking about a run. Other failures are logged and
        // go on to the test below.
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

QCoro::Task<> SessionChooserModel::run(ChooserAction action) {
    const auto self = shared_from_this();
    ProviderContainer &providers = needs_.providers;
    switch (action) {
    case ChooserAction::currentProTools:
        co_await confirmSession(false);
        // Session and DAW are both stored before the chooser closes, so whoever goes on after the
        // close finds them set.
        providers.read(utilityStatesProvider)->setDawSession(Daw::protools);
        closeChooser();
        co_return;
    case ChooserAction::currentLogicPro:
        // If this read fails, the error leaves run before the close, and the chooser stays open
        // for another try.
        co_await setLogicSessionName(providers);
        providers.read(utilityStatesProvider)->setDawSession(Daw::logicpro);
        closeChooser();
        co_return;
    // Nothing to store: readFacts has already put this session into the store while the chooser
    // was being prepared.
    case ChooserAction::current:
        closeChooser();
        co_return;
    case ChooserAction::open:
        switch (kind_) {
        case SessionChooserKind::all:
            co_await openGeneral();
            co_return;
        case SessionChooserKind::none:
            co_await openNoDaw();
            co_return;
        case SessionChooserKind::logicPro:
            co_await openLogicProChooser();
            co_return;
        // The three Pro Tools kinds, which share one way of opening.
        default:
            co_await openAndWaitForLocalServer();
            co_return;
        }
    case ChooserAction::createProTools:
        // The two general choosers create without a time limit; the Pro Tools ones work against a
        // deadline.
        if (kind_ == SessionChooserKind::all || kind_ == SessionChooserKind::none) {
            co_await createProToolsNoLimit();
        } else {
            co_await createProToolsWithDeadline();
        }
        co_return;
    case ChooserAction::createLogicPro:
        // For Logic Pro only the batch import works against a deadline.
        if (kind_ == SessionChooserKind::proToolsBatchImport) {
            co_await createLogicProWithDeadline();
        } else {
            // Of the kinds that offer this tile and get here, all and none pass true and logicPro
            // passes false.
            co_await createLogicProNoLimit(kind_ != SessionChooserKind::logicPro);
        }
        co_return;
    // Neither queue tile closes the chooser; it comes back into view when the queue's page leaves.
    case ChooserAction::printQueue:
        co_await printQueue();
        co_return;
    case ChooserAction::importQueue:
        co_await pushOverChooser(ChooserPage::importQueue);
        co_return;
    }
}

} // namespace kavrin
