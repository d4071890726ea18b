#pragma once

#include "base/config/endpoints.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "engines/services/applescript_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace kavrin {

class LocalServerApi;
class PtslClient;
class PTSLRepository;

// Pro Tools was not the frontmost app when a click or key was about to be injected, so nothing
// was sent. Never retried: the next try would send it into whatever app the user is in.
class ProToolsNotInFrontError : public Failure {
public:
    ProToolsNotInFrontError();
};

inline constexpr char kRoutingStoppedText[] =
    "Routing stopped: Pro Tools was not in front, so no click or key press was sent.";

struct RouteResult {
    bool success = false;
    QString message;

    bool operator==(const RouteResult &) const = default;
};

struct ButtonPosition {
    int x = 0;
    int y = 0;

    bool operator==(const ButtonPosition &) const = default;
};

// What the routing driver asks of whoever sets outputs, so that the driver can be checked alone.
class TrackRouter {
public:
    virtual ~TrackRouter() = default;
    // Fails only for an empty list, and with ProToolsNotInFrontError; every other failure is
    // answered {false, "Failed to set route: <error>"}.
    virtual QCoro::Task<RouteResult> setRoute(QString routeName, QStringList trackNames) = 0;
    // Never fails (CancelledError aside).
    virtual QCoro::Task<> setNoOutput(QString trackName) = 0;
};

// Sets tracks' outputs as a user would: scroll to the first track, Shift+Option-click its output
// selector through the local server (which applies the choice to every selected track), walk the
// menu, type the destination, pick it and read the selectors back. Every step retries with
// growing pauses on the injected clock. Only made by create(); dropping it closes its PTSL
// channel, so running work ends with CancelledError.
class ProToolsRouting final : public TrackRouter, public std::enable_shared_from_this<ProToolsRouting> {
    struct Made {
        explicit Made() = default;
    };

public:
    struct Services {
        ProcessRunner &processes;
        Clock &clock;
        QString ptslAddress;
        // The local server's base address, e.g. "http://127.0.0.1:64183", with the user's secret.
        CompanionAddress localServer;
    };

    static constexpr std::chrono::seconds scriptLimit{30};
    static constexpr std::chrono::seconds connectTimeout{15};
    static constexpr std::chrono::seconds receiveTimeout{45};
    static constexpr int uiStepAttempts = 5;
    static constexpr int routingAttempts = 5;
    static constexpr int httpTries = 3;

    static std::shared_ptr<ProToolsRouting> create(Services services);
    ProToolsRouting(Made, Services services);
    ~ProToolsRouting() override;

    QCoro::Task<RouteResult> setRoute(QString routeName, QStringList trackNames) override;
    QCoro::Task<> setNoOutput(QString trackName) override;

private:
    enum class UiStep { disableIndexView, goToTrack, routingButtonPosition, ioView };

    QCoro::Task<> _disableIndexView();
    QCoro::Task<> _goToTrack(QString trackName);
    QCoro::Task<std::optional<ButtonPosition>> _getRoutingButtonPosition(QString trackName);
    QCoro::Task<> _setIOFromTab();
    // Steps 1 to 3 of both routings: the track in view and its output selector's position, asked
    // once more after switching the I/O column on.
    QCoro::Task<std::optional<ButtonPosition>> routingButtonOf(QString trackName);
    // Runs a step's script up to five times; the position when the step reads one.
    QCoro::Task<std::optional<ButtonPosition>> runUiStep(UiStep step, QString trackName, QString script);
    QCoro::Task<> _selectTracks(QStringList trackNames);
    QCoro::Task<> _setRouting(ButtonPosition position, QString cleanRoute, QStringList trackNames,
                              QString requestedRoute);
    QCoro::Task<> _clickWithModifiers(int x, int y, QStringList modifiers);
    QCoro::Task<> _sendMultipleKeyPresses(QString key, int count);
    QCoro::Task<> _sendKeyPress(QString key);
    QCoro::Task<> _typeText(QString text);
    QCoro::Task<> _performRouteSelection(QString route);
    QCoro::Task<bool> _checkRoutingSuccess(QStringList trackNames, QString requestedRoute);
    QCoro::Task<ProcessResult> _executeAppleScript(QString script);
    // Each try first makes sure Pro Tools is in front; only a 200 answer is done.
    QCoro::Task<int> _httpRequestWithRetry(QString path, nlohmann::json body);
    QCoro::Task<> ensureProToolsInFront();

    AppleScriptRunner scripts_;
    Clock &clock_;
    CompanionAddress localServerAddress_;
    std::shared_ptr<LocalServerApi> localServer_;
    std::shared_ptr<PtslClient> client_;
    std::shared_ptr<PTSLRepository> repository_;
};

// Removes every character outside 7-bit ASCII.
QString _sanitizeString(const QString &text);
// Exactly two integers split at ", "; anything else is nothing.
std::optional<ButtonPosition> parseButtonPosition(const QString &answer);
// The outputs a check script read, one per track; nothing when the answer holds no entry.
QStringList parseRoutingOutputs(const QString &answer);

// The scripts, each opening with a comment that names it; every name in them is escaped.
QString disableIndexViewScript();
QString scrollToTrackScript(const QString &trackName);
QString routingButtonPositionScript(const QString &trackName);
QString ioViewScript();
// `localServer` is where its curl clicks.
QString routeSelectionScript(const QString &route, const CompanionAddress &localServer);
QString routingCheckScript(const QStringList &trackNames);
QString frontmostAppScript();

// A script raises this when Pro Tools is not in front at a point where it would inject input.
inline constexpr char kNotInFrontMark[] = "@@@NOTFRONT@@@";

} // namespace kavrin
