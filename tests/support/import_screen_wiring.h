#pragma once

#include "engines/daw/daw_services.h"
#include "stand_in_screens.h"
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
    // Each session chooser or self-pushing page a page opens, by name (as standInScreens notes
    // them), instead of the page itself.
    QStringList &choosers;
};

// The rig's parts and stand-in screens (standInScreens) wired in, so the pages run without the
// app; what the rig wired into the context before stays, and stand-ins fill the rest.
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
    context.screens = standInScreens(&parts.choosers);
    parts.standIns.wire(context);
}

// The services the Import feature's needs hold that a list or classification test does not look
// at (the pass's report, the drivers' notices): stand-ins that reach nothing, where the test left
// them empty.
inline AppContext &wireImportNeeds(AppContext &context, StandInServices &standIns) {
    if (context.systemInfo == nullptr) {
        context.systemInfo = &standIns.systemInfo;
    }
    if (context.analytics == nullptr) {
        context.analytics = &standIns.analytics;
    }
    if (context.notifications == nullptr) {
        context.notifications = &standIns.notifications;
    }
    return context;
}

} // namespace kavrin::test
