/*
 * Ties each shared store of the app to the factory that makes it. Loading the program builds only
 * these constants; ProviderContainer::read runs a factory on the first read and keeps the result
 * under the provider's address, not its name or type. Stores that depend on nothing share
 * makeDefault, while the instrument type and class stores draw on the container for the settings
 * or for each other. The constants are set up at run time, so another source file's static
 * initialiser must not read them: the order between files is not fixed.
 */
#include "state/providers.h"

#include "base/async/errors.h"

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// The factory of a store that needs nothing but its own defaults.
template <typename T>
std::shared_ptr<T> makeDefault(ProviderContainer &) {
    // The container goes unused; the parameter is there only to fit Provider's Factory signature.
    return std::make_shared<T>();
}

} // namespace

const StoreProvider<UtilityStates> utilityStatesProvider("utilityStatesProvider", makeDefault<UtilityStates>);
const StoreProvider<InstrumentNotifier> instrumentNotifierProvider("instrumentNotifierProvider",
                                                                   makeDefault<InstrumentNotifier>);
const StoreProvider<InstrumentTypeNotifier>
    instrumentTypeProvider("instrumentTypeProvider", [](ProviderContainer &providers) {
        // Passes on the settings store the container was built with, so a container made with
        // MemoryPreferences hands that one over here.
        return std::make_shared<InstrumentTypeNotifier>(providers.preferences());
    });
const StoreProvider<InstrumentClassNotifier> instrumentProvider("instrumentProvider", [](ProviderContainer &providers) {
    // This nested read makes the type store first if nobody has yet, so an override of
    // instrumentTypeProvider must come before the first read of instrumentProvider. The container
    // keeps its own pointer to the type store, so the reference stays valid after this call. Were
    // the type factory to read instrumentProvider in turn, beginCreating would throw a StateError.
    return std::make_shared<InstrumentClassNotifier>(*providers.read(instrumentTypeProvider));
});
const StoreProvider<RouteOutputNotifier> routeOutputProvider("routeOutputProvider", makeDefault<RouteOutputNotifier>);
const StoreProvider<SessionInfoNotifier> sessionInfoProvider("sessionInfoProvider", makeDefault<SessionInfoNotifier>);
const StoreProvider<FileNotifier> fileProvider("fileProvider", makeDefault<FileNotifier>);
const StoreProvider<ImportSessionStateNotifier> importSessionStateProvider("importSessionStateProvider",
                                                                           makeDefault<ImportSessionStateNotifier>);
const StoreProvider<ExportSessionStateNotifier> exportSessionStateProvider("exportSessionStateProvider",
                                                                           makeDefault<ExportSessionStateNotifier>);
const StoreProvider<ImportStateFlowNotifier> importStateFlowProvider("importStateFlowProvider",
                                                                     makeDefault<ImportStateFlowNotifier>);
const StoreProvider<AppModuleController> appModuleProvider("appModuleProvider", makeDefault<AppModuleController>);

const StoreProvider<ExportDataModel> exportProvider("exportProvider",
                                                    [](ProviderContainer &) { return ExportDataModel::create(); });
const StoreProvider<ExportLocalData> exportCategoriesProvider("exportCategoriesProvider", makeDefault<ExportLocalData>);
// Same type and factory as exportCategoriesProvider but another address, so the container holds
// two separate objects.
const StoreProvider<ExportLocalData> tempExportCategoriesProvider("tempExportCategoriesProvider",
                                                                  makeDefault<ExportLocalData>);
const StoreProvider<AudioFormatList> exportAudioFormatsProvider("exportAudioFormatsProvider",
                                                                makeDefault<AudioFormatList>);
// The initial value is captured by copy, so each container starts its own notifier at 0.
const ValueProvider<int> selectedAudioFormatIndexProvider("selectedAudioFormatIndexProvider", 0);
const ValueProvider<bool> printCancelledProvider("printCancelledProvider", false);
const ValueProvider<bool> logicTracksViewVisualization("logicTracksViewVisualization", true);
const ValueProvider<bool> printRunActiveProvider("printRunActiveProvider", false);

const ValueProvider<bool> importStopRequestedProvider("importStopRequestedProvider", false);

} // namespace kavrin
