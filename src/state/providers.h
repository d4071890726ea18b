#pragma once

// Every provider of the app's shared state. A store is made when something first reads its
// provider through the container and then serves the whole run.

#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/multiple_audio_format_model.h"
#include "state/app_module_controller.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_notifier.h"
#include "state/instrument_type_notifier.h"
#include "state/provider_container.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"

namespace kavrin {

extern const StoreProvider<UtilityStates> utilityStatesProvider;
extern const StoreProvider<InstrumentNotifier> instrumentNotifierProvider;
// The built-in types at once; the stored custom types a moment later.
extern const StoreProvider<InstrumentTypeNotifier> instrumentTypeProvider;
// Makes the type catalogue first, to build the template classes from it.
extern const StoreProvider<InstrumentClassNotifier> instrumentProvider;
extern const StoreProvider<RouteOutputNotifier> routeOutputProvider;
extern const StoreProvider<SessionInfoNotifier> sessionInfoProvider;
extern const StoreProvider<FileNotifier> fileProvider;
extern const StoreProvider<ImportSessionStateNotifier> importSessionStateProvider;
extern const StoreProvider<ExportSessionStateNotifier> exportSessionStateProvider;
extern const StoreProvider<ImportStateFlowNotifier> importStateFlowProvider;
extern const StoreProvider<AppModuleController> appModuleProvider;

// The export settings, prints and favourites of the current session.
extern const StoreProvider<ExportDataModel> exportProvider;
// The export categories in use, and the working copy the export settings page edits.
extern const StoreProvider<ExportLocalData> exportCategoriesProvider;
extern const StoreProvider<ExportLocalData> tempExportCategoriesProvider;
// The audio formats of the print being prepared, and which of them the print dialog shows.
extern const StoreProvider<AudioFormatList> exportAudioFormatsProvider;
extern const ValueProvider<int> selectedAudioFormatIndexProvider;
// Set by "Stop printing"; the printing page clears it when a run starts.
extern const ValueProvider<bool> printCancelledProvider;
// With Logic Pro, the print dialog lists only exportable tracks (true) or all tracks (false).
extern const ValueProvider<bool> logicTracksViewVisualization;

// Set by "Stop import", cleared when the batch import starts its queue; the import drivers and
// engines read it between their steps. Not kept across runs.
extern const ValueProvider<bool> importStopRequestedProvider;

// True while the printing page's run bounces the queue, also after its page was left: whoever
// showed the page leaves the busy flag to the run then.
extern const ValueProvider<bool> printRunActiveProvider;

} // namespace kavrin
