/*
 * Waits for Pro Tools to report an open session and copies it into the session info. A shared view
 * model performs each read and publishes its state; setSession loops over it, reading, checking
 * for a name and a path, and pausing before the next try. The view model gets its read as a
 * function, so it knows neither Pro Tools nor the container.
 */
#include "engines/daw/session_setup.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_services.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace kavrin {

SessionSetupViewModel::SessionSetupViewModel(Read read) : read_(std::move(read)) {}

void SessionSetupViewModel::setState(SessionSetupState state) {
    state_ = std::move(state);
    notifyListeners();
}

QCoro::Task<> SessionSetupViewModel::loadProToolsSessionInfo() {
    setState(SessionSetupLoading{});
    try {
        Json info = co_await read_();
        setState(SessionSetupReady{std::move(info)});
    } catch (const CancelledError &) {
        // A called-off read isn't a failed one: the state stays at loading and the caller gets the
        // cancellation.
        throw;
    } catch (...) {
        setState(SessionSetupFailure{});
    }
}

Json sessionInfoMap(const ProToolsSessionInfo &info) {
    Json map = Json::object();
    if (info.isEmpty()) {
        return map;
    }
    // A name or path Pro Tools didn't give stays out: setSession waits for both.
    if (info.sessionName) {
        map["session_name"] = *info.sessionName;
    }
    if (info.sessionPath) {
        map["session_path"] = *info.sessionPath;
    }
    // An unknown rate or depth becomes 0, not a missing key, because wholeNumber throws on a
    // missing key and would end setSession.
    map["sample_rate"] = info.sampleRate.value_or(0);
    map["bit_depth"] = info.bitDepth.value_or(0);
    return map;
}

const StoreProvider<SessionSetupViewModel> sessionSetupViewModelProvider(
    "sessionSetupViewModelProvider", [](ProviderContainer &providers) {
        // The services are read per load, so the view model never holds the container's seams.
        return std::make_shared<SessionSetupViewModel>([&providers]() -> QCoro::Task<Json> {
            const std::shared_ptr<DawServices> services = providers.read(dawServicesProvider);
            co_return sessionInfoMap(co_await getProToolsSessionInfo(*services));
        });
    });

namespace {

// A missing key and a value of another type both count as no text, so an empty map simply leads to
// another try.
bool isText(const Json &map, const char *key) {
    const auto found = map.find(key);
    return found != map.end() && found->is_string();
}

// The whole number a key holds; fails for anything else.
int wholeNumber(const Json &map, const char *key) {
    // The JSON type decides: 48000 passes, while 48000.0 and "48000" throw.
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number_integer()) {
        throw Failure(u"\"%1\" is no whole number"_s.arg(QString::fromLatin1(key)));
    }
    return found->get<int>();
}

QString textOf(const Json &map, const char *key) {
    return QString::fromStdString(map.at(key).get<std::string>());
}

} // namespace

QCoro::Task<bool> setSession(ProviderContainer &ref, std::optional<std::chrono::milliseconds> limit) {
    const std::shared_ptr<SessionInfoNotifier> sessionInfo = ref.read(sessionInfoProvider);
    Clock &clock = ref.read(dawServicesProvider)->clock;
    // Fixed once before the first read, so slow reads use up the limit too. Without a limit the
    // loop goes on until a session comes or something throws.
    const std::optional<QDateTime> deadline =
        limit ? std::optional<QDateTime>(clock.now().addMSecs(limit->count())) : std::nullopt;
    sessionInfo->setLoading(true);
    bool stored = false;
    try {
        for (;;) {
            const std::shared_ptr<SessionSetupViewModel> model = ref.read(sessionSetupViewModelProvider);
            co_await model->loadProToolsSessionInfo();
            // Another call's read may have finished meanwhile; it is as fresh as this one.
            const SessionSetupState state = model->state();
            if (const auto *ready = std::get_if<SessionSetupReady>(&state);
                ready != nullptr && isText(ready->sessionInfo, "session_name") &&
                isText(ready->sessionInfo, "session_path")) {
                // Refers into the local copy of the state, so it stays valid even if a listener to
                // the setters below starts another load.
                const Json &info = ready->sessionInfo;
                sessionInfo->setSessionName(textOf(info, "session_name"));
                sessionInfo->setSessionPath(textOf(info, "session_path"));
                // A value that is no whole number throws here, after the name and path were
                // stored.
                sessionInfo->setSessionSampleRate(wholeNumber(info, "sample_rate"));
                sessionInfo->setSessionBitDepth(wholeNumber(info, "bit_depth"));
                stored = true;
                break;
            }
            // Checked after a read, so at least one read is made even with a limit of 0. If reads
            // took no time, a 45 s limit would end at the try at 46 s, the first one past it.
            if (deadline && clock.now() >= *deadline) {
                logDebug(u"No Pro Tools session came back in time; the wait ends"_s, LogLevel::error);
                break;
            }
            co_await clock.delay(sessionSetupRetry);
        }
    } catch (...) {
        sessionInfo->setLoading(false);
        throw;
    }
    sessionInfo->setLoading(false);
    co_return stored;
}

} // namespace kavrin
