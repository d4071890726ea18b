#pragma once

#include "app/app_screens.h"
#include "engines/daw/daw_services.h"
#include "stand_in_services.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace kavrin::test {

// What a rig of the Import module's pages wires into their context; the rig owns each part.
struct ImportScreenParts {
    FakeClock &clock;
    ProcessRunner &processes;
    // Where the DAWs' applications are looked for.
    QString applications;
    int localServerPort;
    FakeFileDialogs &dialogs;
    PostHogClient &analytics;
    ManagerClient &manager;
    StandInServices &standIns;
    // Each session chooser a page opens, by name ("batchImport", "all", "logic", "protools",
    // "none"), instead of the chooser itself.
    QStringList &choosers;
};

// The app's own screen factories over the rig's parts; what the rig wired into the context before
// stays, and stand-ins fill the rest.
inline void wireImportScreens(ProviderContainer &container, AppContext &context, const ImportScreenParts &parts) {
    container.overrideWith(dawServicesProvider,
                           std::make_shared<DawServices>(DawServices{.clock = parts.clock,
                                                                     .processes = parts.processes,
                                                                     .applications = parts.applications}));
    context.endpoints.localServerPort = parts.localServerPort;
    context.clock = &parts.clock;
    context.fileDialogs = &parts.dialogs;
    context.analytics = &parts.analytics;
    context.manager = &parts.manager;
    context.screens = appScreens();
    QStringList *choosers = &parts.choosers;
    for (auto [slot, name] : {std::pair{&context.screens.sessionDialogProToolsBatchImport, "batchImport"},
                              std::pair{&context.screens.sessionDialogAll, "all"},
                              std::pair{&context.screens.sessionDialogLogicPro, "logic"},
                              std::pair{&context.screens.sessionDialogProTools, "protools"},
                              std::pair{&context.screens.sessionDialogNone, "none"}}) {
        *slot = [choosers, name = QString::fromLatin1(name)](QWidget *, AppContext &) { choosers->push_back(name); };
    }
    parts.standIns.wire(context);
}

} // namespace kavrin::test
