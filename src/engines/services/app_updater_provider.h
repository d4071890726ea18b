#pragma once

#include "engines/services/app_updater.h"
#include "engines/services/updater.h"
#include "state/provider_container.h"

namespace kavrin {

// The updater's seams; only the start-up (or a test) can put them in.
extern const Provider<UpdaterServices> updaterServicesProvider;
// The run's one updater, a ZeltaUpdater made from updaterServicesProvider on the first read.
extern const Provider<AppUpdater> appUpdaterProvider;

} // namespace kavrin
