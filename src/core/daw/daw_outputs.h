#pragma once

#include "core/daw/daw_services.h"
#include "core/daw/daw_view.h"
#include "core/models/route_output.h"
#include "state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace kavrin {

class ExportDataModel;
class InstrumentNotifier;
class ProToolsLanguageCheck;
class RouteOutputNotifier;
class UtilityStates;

inline constexpr char readingDawSettingsText[] = "Reading your DAW settings..hold on.";

// The DAWs' outputs and buses, read from their user interface into RouteOutputNotifier: for import
// (routeOutputs) and for export (routeOutputsExport). One read at a time: a call made while
// another runs waits for it, so two scripts never drive I/O Setup (or Logic's menus) at once.
class DawOutputs : public std::enable_shared_from_this<DawOutputs> {
    struct Made {
        explicit Made() = default;
    };

public:
    // What a plain script may take before the read stops waiting for it.
    static constexpr std::chrono::seconds scriptWaitLimit{20};

    static std::shared_ptr<DawOutputs> create(DawServices services, std::shared_ptr<ProToolsLanguageCheck> language);
    DawOutputs(Made, DawServices services, std::shared_ptr<ProToolsLanguageCheck> language);

    // The import read for UtilityStates::currentDaw, behind the loading notice.
    QCoro::Task<> getOutputs(std::shared_ptr<DawView> context, std::shared_ptr<UtilityStates> utility,
                             std::shared_ptr<RouteOutputNotifier> routes,
                             std::shared_ptr<InstrumentNotifier> instruments);
    QCoro::Task<> getOutputsLogic(std::shared_ptr<RouteOutputNotifier> routes);
    QCoro::Task<> removeObstaclesLogicPro();
    // The export read for Pro Tools; the error notice only with a context.
    QCoro::Task<> getOutputsExport(ProviderContainer &ref, std::shared_ptr<DawView> context = nullptr);
    QCoro::Task<> getOutputsExportSettings(std::shared_ptr<DawView> context, std::shared_ptr<UtilityStates> utility,
                                           std::shared_ptr<RouteOutputNotifier> routes);
    // The export read for Logic Pro; also keeps the mixer's tracks and the project's rate.
    QCoro::Task<> getOutputsLogicExport(std::shared_ptr<RouteOutputNotifier> routes,
                                        std::shared_ptr<ExportDataModel> exportModel);

private:
    DawServices services_;
    std::shared_ptr<ProToolsLanguageCheck> language_;
};

// The Logic output-slot script; only numbers (the port) enter it.
QString getIOLogic(int localServerPort);

// Made from dawServicesProvider and proToolsLanguageProvider on first read.
extern const Provider<DawOutputs> dawOutputsProvider;

} // namespace kavrin
