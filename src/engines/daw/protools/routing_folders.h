#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "engines/services/applescript_runner.h"
#include "models/export/track_model.h"
#include "platform/desktop_notifications.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace kavrin {

class LocalServerApi;
class PostHogClient;
class ProviderContainer;
class PTSLRepository;

// Routing folder name to the name of the input that feeds it, in the order the scrape read the
// folders: the import engine takes the first folder that fits a route.
using FolderInputs = QList<std::pair<QString, QString>>;

// The three aligned lists of the Edit window's I/O scrape.
struct BusScrape {
    QStringList names;
    QStringList inputs;
    QStringList outputs;
};

// The Pro Tools half of the data operations: routing folders opened and closed over PTSL, and the
// Edit window's I/O column read by UI scripting, with one recovery from a dialog that blocks it.
// Only made by create(): its scripts outlive the call that started them.
class RoutingFolders : public std::enable_shared_from_this<RoutingFolders> {
    struct Made {
        explicit Made() = default;
    };

public:
    static constexpr std::chrono::seconds scrapeLimit{120};
    static constexpr std::chrono::seconds dismissLimit{15};

    static std::shared_ptr<RoutingFolders> create(ProcessRunner &processes, DesktopNotifications &notifications);
    RoutingFolders(Made, ProcessRunner &processes, DesktopNotifications &notifications);

    // Fails when the answer lacks its marker or its two lists don't line up.
    QCoro::Task<FolderInputs> getProtoolsFolderInputs();
    // The tracks with the input and output the scrape read for their names; a blocked or slow
    // Edit window gives them back unchanged. The routing folders are opened first and stay open.
    QCoro::Task<std::vector<TrackModel>> getProtoolsFolderInputsAndOutputsList(
        std::vector<TrackModel> tracks, std::shared_ptr<PTSLRepository> repository);
    // Never fails.
    void _notifyBusReadBlocked();

private:
    // Nothing when the script was killed at its limit or its answer has fewer than three parts.
    QCoro::Task<std::optional<BusScrape>> runScrape();

    AppleScriptRunner scripts_;
    DesktopNotifications &notifications_;
    // Held until the next one, so the notice stays up whatever the platform does with a dropped one.
    std::unique_ptr<DesktopNotification> blockedNotice_;
};

QCoro::Task<> openAllProtoolsRoutingFolders(std::shared_ptr<PTSLRepository> repository);
QCoro::Task<> closeAllProtoolsRoutingFolders(std::shared_ptr<PTSLRepository> repository);

// The local server's answer for a file classified again as `instrumentName`. `fileName` comes
// percent-encoded already; the instrument name is encoded here.
QCoro::Task<nlohmann::json> refreshInstrument(QString fileName, QString instrumentName,
                                              std::shared_ptr<LocalServerApi> localServer);

// After 5 s, sends the analytics screen event with the current DAW; the send itself is not awaited.
QCoro::Task<> sendScreenToPostHog(QString screenName, ProviderContainer &providers, PostHogClient &analytics,
                                  Clock &clock);

// The scripts, each opening with a comment that names it. Entries of a list are logged each behind
// the entry mark, so no name can shift the entries after it.
QString folderInputsScript();
QString busScrapeScript();
QString dismissDialogsScript();

// Parsing of the scripts' answers (their standard error).
FolderInputs parseFolderInputs(const QString &answer);
std::optional<BusScrape> parseBusScrape(const QString &answer);

inline constexpr char16_t kListMarker[] = u"@@@Zelta@@@";
// A control character: no track, folder or bus name holds one.
inline constexpr char16_t kEntryMark = u'\x1f';

inline constexpr char kBusReadBlockedTitle[] = "Could not read bus routing";
inline constexpr char kBusReadBlockedBody[] =
    "A Pro Tools dialog is open. Close it (click OK) and refresh the export again to load the buses.";

} // namespace kavrin
