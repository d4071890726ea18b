#pragma once

#include "core/models/export/track_model.h"
#include "ptsl/ptsl_client.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace kavrin {

// The declared type of the app-wide Pro Tools provider; PTSLRepository is its only kind.
class PTSLApi {
public:
    virtual ~PTSLApi() = default;
};

// Every Pro Tools operation over PTSL. Each one registers again first (bounded, 8 s by default),
// so a Pro Tools restarted between two operations is picked up without a reset, and each decides
// which failures reach the caller and which are only logged.
class PTSLRepository : public PTSLApi {
public:
    static constexpr std::chrono::milliseconds defaultRegisterTimeout = std::chrono::seconds(8);

    explicit PTSLRepository(std::shared_ptr<PtslClient> client,
                            std::chrono::milliseconds registerTimeout = defaultRegisterTimeout);

    PtslClient &client() const { return *client_; }

    // True when "track_attributes" marks the track inactive or hidden (any value but "None").
    static bool isInactiveOrHidde(const PtslJson &track);

    // Selected tracks, without inactive or hidden ones. Only a registration failure reaches the
    // caller; a failing command is logged and yields an empty list.
    QCoro::Task<std::vector<TrackModel>> getSelectedTracks();
    QCoro::Task<std::vector<TrackModel>> getAllTracks();
    // The selection without tracks whose routing folder is selected too, each with an empty parent.
    QCoro::Task<std::vector<TrackModel>> getIndivisualFoldersSelecet();

    // Selection failures, registration included, are logged and swallowed.
    QCoro::Task<> selectTracksString(QString trackName);
    QCoro::Task<> selectTracksList(QStringList trackNames);

    // A registration failure reaches the caller; a command failure is logged.
    QCoro::Task<> selectAllClipsOnTrack(QString trackName);
    QCoro::Task<> setOpenStateRoutingFolders(bool enabled);
    QCoro::Task<> remaneTargetClips(QString clipName, QString newName, bool renameFile);

    // Every failure reaches the caller.
    QCoro::Task<> createMemoryLocation();
    QCoro::Task<> selectMemoryLocation();
    QCoro::Task<> clearMemoryLocation();
    QCoro::Task<> renameTargetTrack(QString currentName, QString newName);
    QCoro::Task<> closeSession();

    // Every failure is logged and swallowed; the caller watches Pro Tools' windows instead.
    QCoro::Task<> openSession(QString sessionPath);

private:
    QCoro::Task<> connect();

    std::shared_ptr<PtslClient> client_;
    std::chrono::milliseconds registerTimeout_;
};

// How a PTSL track object becomes a TrackModel.
struct PtslTrackConversion {
    bool selected = false;
    // Keep "parent_folder_name" as the parent; otherwise the parent stays empty.
    bool keepParent = true;
};

// The colour a track without a readable "color" gets.
inline constexpr quint32 ptslDefaultTrackColor = 0x66151515;

TrackModel trackModelFromPtsl(const PtslJson &track, PtslTrackConversion conversion);
// The answer's "track_list" without inactive or hidden tracks, converted, in Pro Tools' order.
std::vector<TrackModel> trackModelsFromPtsl(const PtslJson &answer, PtslTrackConversion conversion);

} // namespace kavrin
