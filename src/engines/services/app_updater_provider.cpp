/*
 * Builds the updater from services that have no default value, so reading appUpdaterProvider
 * without an override of updaterServicesProvider ends in a StateError.
 */
#include "engines/services/app_updater_provider.h"

#include "base/async/errors.h"

namespace kavrin {

using namespace Qt::StringLiterals;

const Provider<UpdaterServices> updaterServicesProvider(
    "updaterServicesProvider", [](ProviderContainer &) -> std::shared_ptr<UpdaterServices> {
        // Throwing stops the read here, before appUpdaterProvider would dereference a null
        // pointer.
        throw StateError(u"The updater's services are not available in this run"_s);
    });

const Provider<AppUpdater> appUpdaterProvider("appUpdaterProvider",
                                              [](ProviderContainer &container) -> std::shared_ptr<AppUpdater> {
                                                  return ZeltaUpdater::create(*container.read(updaterServicesProvider));
                                              });

} // namespace kavrin
