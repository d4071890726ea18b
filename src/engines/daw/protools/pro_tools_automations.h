#pragma once

#include "engines/daw/automations/automations.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace kavrin {

// Pro Tools behind the Automations interface: the selection through the local server, prints
// through its own PTSL channel. A handle: its work runs in frames that share the repository and
// the local server with it, and its destructor closes the repository, so a running bounce ends
// with CancelledError at its next wait instead of resuming into an object that is gone.
class ProToolsAutomations final : public Automations {
public:
    struct Services {
        Clock &clock;
        ProcessRunner &processes;
        DesktopNotifications &notifications;
        QString ptslAddress;
    };

    ProToolsAutomations(Services services, std::unique_ptr<LocalServerApi> localServer);
    ~ProToolsAutomations() override;

    QCoro::Task<std::vector<TrackModel>> getSelectedTracks() override;
    QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop) override;

    PTSLRepository &repository() const { return *repository_; }
    // The channel this object owns; closed when the object goes.
    const std::shared_ptr<PtslClient> &channel() const { return client_; }

private:
    std::shared_ptr<LocalServerApi> localServer_;
    std::shared_ptr<PtslClient> client_;
    std::shared_ptr<PTSLRepository> repository_;
    CancellationSource closed_;
};

// The local server's selected-track answer as tracks; a shape it doesn't promise fails with a
// type error.
std::vector<TrackModel> selectedTracksFromLocalServer(const nlohmann::json &answer);

} // namespace kavrin
