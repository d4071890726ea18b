#include "engines/daw/logic/logic_import_engine.h"

#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/async/one_shot.h"
#include "base/utils/log.h"
#include "engines/daw/import_colour_maps.h"
#include "engines/daw/import_groups.h"
#include "engines/daw/window_operations.h"
#include "models/import/instrument.h"
#include "state/providers.h"
#include "state/stop_flag.h"

#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 opaqueBlack = 0xFF000000;

QString decimalText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// System Events is asked, not Logic itself: that is what the import's scripts need to be allowed.
QString probeScript() {
    return u"-- kavrin:probeLogicAutomation\n"
           "tell application \"System Events\"\n"
           "\tif not (exists process \"Logic Pro\") then return \"NO_LOGIC\"\n"
           "\treturn name of process \"Logic Pro\"\n"
           "end tell\n"_s;
}

QString probeMessage(const ProcessResult &result) {
    if (result.stdOut.trimmed() == u"NO_LOGIC"_s) {
        return u"Logic Pro isn't running.\n\nOpen Logic Pro with a project, then try the import again."_s;
    }
    const QString error = result.stdErr;
    const QString lower = error.toLower();
    const QString automation =
        u"macOS is blocking Zelta from controlling Logic Pro.\n\nOpen System Settings → Privacy & Security "
        "→ Automation → Zelta and turn ON \"Logic Pro\" and \"System Events\". Then quit and reopen Zelta."_s;
    if (error.contains(u"-1743"_s)) {
        return automation;
    }
    // Before the wording test below: macOS words the Accessibility refusal "is not allowed assistive
    // access. (-25211)", which would otherwise send the user to the Automation pane.
    if (error.contains(u"-25211"_s) || lower.contains(u"assistive"_s) || lower.contains(u"accessibility"_s)) {
        return u"Zelta needs Accessibility permission.\n\nOpen System Settings → Privacy & Security → "
               "Accessibility, turn ON Zelta, then reopen it."_s;
    }
    if (lower.contains(u"not authoriz"_s) || lower.contains(u"not allowed"_s)) {
        return automation;
    }
    return u"Zelta couldn't control Logic Pro.\n\nCheck Accessibility and Automation permissions for Zelta in "
           "System Settings, make sure Logic Pro is set to English, then try again.\n\nDetails: "_s +
           error.trimmed();
}

QCoro::Task<> runInto(OneShot<ProcessResult> outcome, LogicScriptRunner runner, QString script) {
    try {
        outcome.setValue(co_await runner.runLogicScript(std::move(script)));
    } catch (...) {
        outcome.setException(std::current_exception());
    }
}


// The Logic colour of a group: its last track's, black and unknown colours as Logic's first swatch.
QString groupColor(const LogicImportEngine::Tracks &group) {
    QString color = u"2"_s;
    for (const auto &track : group) {
        color = track->color == opaqueBlack ? u"2"_s : logicColorNumberOf(track->color).value_or(u"2"_s);
    }
    return color;
}

struct ImportSettings {
    QString audioOperation;
    QString colorOption;
    bool renameClips = false;
    bool stripSilence = false;
};

nlohmann::ordered_json importRequest(const LogicImportEngine::Tracks &group, const ImportSettings &settings) {
    auto paths = nlohmann::ordered_json::array();
    for (const auto &track : group) {
        paths.push_back({{"path", fileDisplayPath(track->file).toStdString()},
                         {"name", track->name.toStdString()},
                         {"file_name", track->oldName.toStdString()}});
    }
    const QString route = group.front()->outputRoute ? group.front()->outputRoute->getDisplayName() : QString();
    return {{"track_paths", std::move(paths)},
            {"color", groupColor(group).toStdString()},
            {"routing_destination", route.toStdString()},
            {"audio_operation", settings.audioOperation.toStdString()},
            {"color_option", settings.colorOption.toStdString()}};
}

} // namespace

QList<std::pair<QString, QString>> logicStripSilenceQuery(double threshold, double minimum, double preAttack,
                                                         double postRelease) {
    return {{u"threshold_param"_s, QString::number(std::trunc(threshold), 'f', 0)},
            {u"minimum_param"_s, decimalText(minimum)},
            {u"pre_param"_s, decimalText(preAttack)},
            {u"post_param"_s, decimalText(postRelease)}};
}

std::shared_ptr<LogicImportEngine> LogicImportEngine::create(LogicServices services,
                                                             ShowCantControlLogic showCantControl) {
    return std::make_shared<LogicImportEngine>(Made{}, std::move(services), std::move(showCantControl));
}

LogicImportEngine::LogicImportEngine(Made, LogicServices services, ShowCantControlLogic showCantControl)
    : services_(std::move(services)), runner_(services_.processes, services_.processName),
      showCantControl_(std::move(showCantControl)) {}

QCoro::Task<> LogicImportEngine::addTrackInBatchLogic(QStringList classNames, Tracks tracks,
                                                      ProviderContainer &providers) {
    const auto self = shared_from_this();
    if (const auto blocker = co_await blockerShown()) {
        // Failing, not returning: the import queue must not count this session as imported.
        throw LogicNotControllableError(*blocker);
    }
    makeInstrumentNamesUnique(tracks);

    DawWindowOperations windows(services_.processes);
    const QString logic = co_await runner_.logicProcessName();
    co_await windows.reopenLogic(logic);
    co_await windows.createNewTrackDialog(logic);
    co_await windows.closeMixerLogic(logic);

    providers.read(importStateFlowProvider)->resetValues();
    const auto store = providers.read(instrumentNotifierProvider);
    const ImportSettings settings{store->importSettingsLogic == u"2"_s ? u"change"_s : u"convert"_s,
                                  store->colorCodeSettingsLogic, store->clipRenameSettingsLogic == u"2"_s,
                                  store->isStripSilenceActive};
    const auto localServer = services_.makeLocalServer(HttpBounds{});
    const StopFromFlag stopFlag(providers.read(importStopRequestedProvider));
    const CancellationToken stop = stopFlag.token();

    std::exception_ptr failure;
    try {
        for (const QString &className : std::as_const(classNames)) {
            if (stop.isCancellationRequested()) {
                break;
            }
            const Tracks classTracks = importTracksOfClass(tracks, className);
            const auto routes = groupedInOrder(classTracks, [](const Instrument &track) {
                return track.outputRoute ? track.outputRoute->getDisplayName() : QString();
            });
            for (const Tracks &route : routes) {
                const auto folders = groupedInOrder(route, [](const Instrument &track) {
                    return QFileInfo(fileDisplayPath(track.file)).path();
                });
                for (const Tracks &folder : folders) {
                    if (stop.isCancellationRequested()) {
                        break;
                    }
                    co_await localServer->postOrdered(u"/import_audio_logic"_s, importRequest(folder, settings));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        co_await localServer->post(u"/close_color_palette_and_delete_first_track"_s);
    } catch (const std::exception &error) {
        if (!failure) {
            throw;
        }
        // The group's failure is the one the user needs to see.
        logDebug(u"Could not tidy up Logic Pro after a failed import: "_s + errorText(error), LogLevel::error);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!stop.isCancellationRequested() && settings.renameClips) {
        co_await localServer->post(u"/rename_clips_logic"_s);
    }
    if (!stop.isCancellationRequested() && settings.stripSilence) {
        co_await stripSilenceLogicPro(providers);
    }
}

void LogicImportEngine::makeInstrumentNamesUnique(const Tracks &tracks) {
    QHash<QString, int> counts;
    QSet<QString> taken;
    for (const auto &track : tracks) {
        ++counts[track->name];
        taken.insert(track->name);
    }
    QHash<QString, int> lastNumber;
    for (const auto &track : tracks) {
        const QString name = track->name;
        if (counts.value(name) < 2) {
            continue;
        }
        int number = lastNumber.value(name) + 1;
        while (taken.contains(name + u' ' + QString::number(number))) {
            ++number;
        }
        lastNumber.insert(name, number);
        track->name = name + u' ' + QString::number(number);
        track->nameText = track->name;
        taken.insert(track->name);
    }
}

QCoro::Task<bool> LogicImportEngine::ensureLogicAutomationReady() {
    const auto self = shared_from_this();
    co_return !(co_await blockerShown()).has_value();
}

QCoro::Task<std::optional<QString>> LogicImportEngine::blockerShown() {
    const auto self = shared_from_this();
    const auto message = co_await _probeLogicAutomation();
    if (message && showCantControl_) {
        co_await showCantControl_(*message, [self]() -> QCoro::Task<> { co_await self->_openAutomationSettings(); });
    }
    co_return message;
}

QCoro::Task<std::optional<QString>> LogicImportEngine::_probeLogicAutomation() {
    const auto self = shared_from_this();
    OneShot<ProcessResult> outcome;
    startDetached(runInto(outcome, runner_, probeScript()));
    // Called off with the answer, or with this frame.
    std::optional<TimeLimit> limit;
    if (!outcome.isSet()) {
        limit.emplace(services_.clock, kLogicProbeLimit, [outcome]() mutable {
            outcome.setException(std::make_exception_ptr(TimeoutError(u"The Logic Pro probe timed out"_s)));
        });
    }
    ProcessResult result;
    try {
        result = co_await outcome.wait();
    } catch (const TimeoutError &) {
        co_return u"Logic Pro didn't respond in time.\n\nMake sure it's open and not waiting on a dialog (and that "
                  "you allowed the macOS automation prompt), then try again."_s;
    } catch (const std::exception &error) {
        co_return u"Zelta couldn't reach Logic Pro: "_s + errorText(error);
    }
    if (result.stdOut.trimmed() != u"NO_LOGIC"_s && result.exitCode == 0 &&
        !result.stdErr.contains(u"execution error"_s)) {
        co_return std::nullopt;
    }
    co_return probeMessage(result);
}

QCoro::Task<> LogicImportEngine::_openAutomationSettings() {
    const auto self = shared_from_this();
    co_await services_.processes.run(
        ProcessRequest{u"open"_s, {QString::fromLatin1(kLogicAutomationSettingsUrl)}, {}, std::nullopt,
                       LimitKind::StopWaiting});
}

QCoro::Task<> LogicImportEngine::stripSilenceLogicPro(ProviderContainer &providers) {
    co_await postStripSilence(u"/strip_silence_on_each_tracks_logic"_s, providers);
}

QCoro::Task<> LogicImportEngine::stripSilenceSelectedTracksLogicPro(ProviderContainer &providers) {
    co_await postStripSilence(u"/strip_silence_on_selected_tracks_logic"_s, providers);
}

QCoro::Task<> LogicImportEngine::postStripSilence(QString path, ProviderContainer &providers) {
    const auto self = shared_from_this();
    const auto store = providers.read(instrumentNotifierProvider);
    const auto query =
        logicStripSilenceQuery(store->stripTresholdLogic, store->minimunTime, store->preAttack, store->postRelease);
    const auto localServer = services_.makeLocalServer(HttpBounds{});
    co_await localServer->post(path, std::nullopt, query);
}

} // namespace kavrin
