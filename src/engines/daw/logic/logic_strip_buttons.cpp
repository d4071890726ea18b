#include "engines/daw/logic/logic_driver.h"

#include "base/utils/log.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace kavrin {

namespace {

// curl's --max-time for each call, as bounds on both halves of the exchange.
const HttpBounds kStripButtonsBounds{240s, 240s};
const HttpBounds kDragBounds{5s, 5s};

// The drag starts on the divider just above the Mixer and pulls it this far up.
constexpr int kDividerOffset = 2;
constexpr int kDragDistance = 140;
// Nearer the top of the screen than this, the menu bar and the Control Bar are in the way.
constexpr int kHighestDragEnd = 50;

// {"failed": [texts]} gives the names; anything else means the local server can't do this.
std::optional<QStringList> failedNamesFrom(const nlohmann::json &answer) {
    if (!answer.is_object() || !answer.contains("failed") || !answer["failed"].is_array()) {
        return std::nullopt;
    }
    QStringList names;
    for (const auto &name : answer["failed"]) {
        if (!name.is_string()) {
            return std::nullopt;
        }
        names << QString::fromStdString(name.get<std::string>());
    }
    return names;
}

} // namespace

QCoro::Task<> LogicDriver::setTracksToSolo(std::vector<TrackModel> tracks) {
    const auto self = shared_from_this();
    co_await setStripButtonsWithRemediation(u"solo"_s, u"solo"_s, true, std::move(tracks));
}

QCoro::Task<> LogicDriver::setTracksToMute(std::vector<TrackModel> tracks, bool engaged) {
    const auto self = shared_from_this();
    co_await setStripButtonsWithRemediation(engaged ? u"mute"_s : u"un-mute"_s, u"mute"_s, engaged, std::move(tracks));
}

QCoro::Task<> LogicDriver::unSoloTracks() {
    const auto self = shared_from_this();
    logDebug(u"unSoloTracks called"_s);
    co_await setStripButtonsWithRemediation(u"clear solo on"_s, u"solo"_s, false, std::nullopt);
}

QCoro::Task<> LogicDriver::setStripButtonsWithRemediation(QString action, QString button, bool engaged,
                                                          std::optional<std::vector<TrackModel>> tracks) {
    const auto self = shared_from_this();
    const auto helperFailed = co_await runStripPassViaHelper(button, engaged, tracks);
    if (helperFailed && helperFailed->isEmpty()) {
        co_return;
    }
    if (helperFailed) {
        logDebug(u"Helper strip "_s + action + u" failed for "_s + helperFailed->join(u", "_s) +
                 u" \u2014 retrying with AppleScript pass"_s);
    }
    // The local server may have waited minutes; an owner that left meanwhile gets no more clicks.
    closed_.token().throwIfCancellationRequested("Logic Pro's automations were closed.");

    // Every target again, not only the ones the local server named: its view of the strips may
    // differ from what the Mixer shows now.
    StripPassResult pass = co_await runStripButtonPass(button, engaged, tracks);
    if (pass.failed.isEmpty()) {
        co_return;
    }
    logDebug(u"Strip "_s + action + u" failed for "_s + pass.failed.join(u", "_s) +
             u" \u2014 trying mixer pane remediation"_s);
    if (pass.mixerGeometry && co_await enlargeMixerPane(*pass.mixerGeometry)) {
        pass = co_await runStripButtonPass(button, engaged, tracks);
        if (pass.failed.isEmpty()) {
            co_return;
        }
    }
    throw LogicStripActionException(action, pass.failed);
}

QCoro::Task<std::optional<QStringList>> LogicDriver::runStripPassViaHelper(
    QString button, bool engaged, std::optional<std::vector<TrackModel>> tracks) {
    const auto self = shared_from_this();
    const StripTargets targets = stripTargets(tracks);
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const QString &name : targets.value_or(QStringList())) {
        names.push_back(name.toStdString());
    }
    const nlohmann::ordered_json body{
        {"names", names}, {"button", button.toStdString()}, {"engaged", engaged}, {"all", !targets.has_value()}};
    try {
        const auto localServer = services_.makeLocalServer(kStripButtonsBounds);
        const HttpResponse answer = co_await localServer->postOrdered(u"/set_strip_buttons"_s, body);
        co_return failedNamesFrom(answer.data);
    } catch (const CancelledError &) {
        throw;
    } catch (const Failure &) {
        // Unusable for this request: the AppleScript pass takes over, and says so itself.
    }
    co_return std::nullopt;
}

QCoro::Task<StripPassResult> LogicDriver::runStripButtonPass(QString button, bool engaged,
                                                             std::optional<std::vector<TrackModel>> tracks) {
    const auto self = shared_from_this();
    const StripTargets targets = stripTargets(tracks);
    const ProcessResult result = co_await runner_.runLogicScript(buildStripButtonPassScript(button, engaged, targets));
    co_return parseStripPass(result.stdErr, targets.has_value());
}

QCoro::Task<bool> LogicDriver::enlargeMixerPane(MixerGeometry mixerGeometry) {
    const auto self = shared_from_this();
    const auto [left, top, width, height] = mixerGeometry;
    const int x = left + width / 2;
    const int fromY = top - kDividerOffset;
    const int toY = top - kDividerOffset - kDragDistance;
    if (toY < kHighestDragEnd) {
        co_return false;
    }

    co_await runner_.runLogicScript(u"-- kavrin:activateLogic\ntell application \"Logic Pro\" to activate\n"_s);
    co_await wait(400ms);

    bool dragged = false;
    try {
        const auto localServer = services_.makeLocalServer(kDragBounds);
        const HttpResponse answer = co_await localServer->post(
            u"/drag"_s, nlohmann::json{{"x1", x}, {"y1", fromY}, {"x2", x}, {"y2", toY}});
        dragged = answer.body.contains("ok");
    } catch (const CancelledError &) {
        throw;
    } catch (const Failure &) {
        // Not there or no answer in time: cliclick may still do it.
    }

    if (!dragged && QFileInfo(services_.cliclickPath).isFile()) {
        try {
            const auto result = co_await services_.processes.run(ProcessRequest{
                services_.cliclickPath,
                {u"-e"_s, u"150"_s, u"dd:%1,%2"_s.arg(x).arg(fromY), u"du:%1,%2"_s.arg(x).arg(toY)},
                {},
                std::nullopt,
                LimitKind::StopWaiting});
            dragged = result && result->exitCode == 0;
        } catch (const CancelledError &) {
            throw;
        } catch (const Failure &) {
            // Couldn't run: reported below with the local server's failure.
        }
    }

    if (!dragged) {
        logDebug(u"Mixer pane remediation unavailable (no /drag endpoint, no cliclick)"_s);
        co_return false;
    }
    co_await wait(800ms);
    co_return true;
}

} // namespace kavrin
