#pragma once

#include "base/async/async_mutex.h"
#include "engines/daw/daw_services.h"
#include "engines/daw/daw_view.h"
#include "models/route_output.h"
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
    QCoro::Task<> removeObstaclesLogicPro();
    // The export read for Pro Tools; the error notice only with a context.
    QCoro::Task<> getOutputsExport(ProviderContainer &ref, std::shared_ptr<DawView> context = nullptr);
    QCoro::Task<> getOutputsExportSettings(std::shared_ptr<DawView> context, std::shared_ptr<UtilityStates> utility,
                                           std::shared_ptr<RouteOutputNotifier> routes);
    // The export read for Logic Pro; also keeps the mixer's tracks and the project's rate.
    QCoro::Task<> getOutputsLogicExport(std::shared_ptr<RouteOutputNotifier> routes,
                                        std::shared_ptr<ExportDataModel> exportModel);

private:
    QCoro::Task<> readProToolsOutputs(std::shared_ptr<DawView> context, std::shared_ptr<RouteOutputNotifier> routes,
                                      std::shared_ptr<InstrumentNotifier> instruments);
    QCoro::Task<> readOutputsLogic(std::shared_ptr<RouteOutputNotifier> routes);
    QCoro::Task<> readOutputsExport(std::shared_ptr<DawView> context, std::shared_ptr<RouteOutputNotifier> routes);
    QCoro::Task<> warnIfShown(std::shared_ptr<DawView> context);
    QCoro::Task<ProcessResult> runLimited(QString script);

    DawServices services_;
    std::shared_ptr<ProToolsLanguageCheck> language_;
    // Held by each read for its whole run.
    AsyncMutex reading_;
};

// ---- The scripts; each opens with its "-- kavrin:<step>" comment and logs one cell per line. ----

QString proToolsOutputScript();
QString proToolsBusScript();
// Output page, "@@@Zelta@@@", Bus page, in one run.
QString proToolsExportScript();
// The pages' titles with a "|||" line between two titles.
QString proToolsExportOutputScript();
QString proToolsExportBusScript();
QString removeObstaclesLogicProScript();

// ---- Reading the answers (standard error) --------------------------------------------------------

// The logged titles as the pieces the rules below take: each line one piece, every piece after the
// first of a page with the blank a ", " join would have put before it.
QStringList ioSetupPieces(const QString &stdErr);
// Pieces holding "Active." or "Inactive.", without " Active. " and " Inactive. ".
QStringList proToolsHardwareNames(const QStringList &pieces);
// Rows opened by their checkbox piece ("Checked." or " Unchecked. "); items trimmed, empty ones left out.
std::vector<QStringList> proToolsBusRows(const QStringList &pieces);
// One entry per row: "out" when an item is a hardware name, else "bus". Fails on a row of fewer
// than three items.
std::vector<RouteOutput> proToolsRowOutputs(const std::vector<QStringList> &rows, const QStringList &hardwareNames);
// The pieces holding "Active.", without the state words, as entries of `type`.
std::vector<RouteOutput> proToolsActiveEntries(const QStringList &pieces, const QString &type);
// The one-run export answer: outputs before the "@@@Zelta@@@" line, buses after it.
std::vector<RouteOutput> proToolsExportEntries(const QString &stdErr);
// A "|||" answer: the titles between the marker lines.
QStringList barSeparatedPieces(const QString &stdErr);
// The Logic output-slot answer: buses, then outputs after "@@OUTS@@".
std::vector<RouteOutput> logicIOEntries(const QString &stdErr);

// The Logic output-slot script; only numbers (the port) enter it.
QString getIOLogic(int localServerPort, const QString &secretFile = {});

// Made from dawServicesProvider and proToolsLanguageProvider on first read.
extern const Provider<DawOutputs> dawOutputsProvider;

} // namespace kavrin
