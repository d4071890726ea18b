#pragma once

#include "base/async/clock.h"
#include "base/async/process_runner.h"
#include "engines/services/app_updater.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavrin {

class SupabaseClient;

// The newest row of a version table through the backend: all columns, newest `release_date` first
// with undated rows last, one row as an object; fails when there is none.
QCoro::Task<nlohmann::ordered_json> selectNewestVersionRow(SupabaseClient &backend, QString table);

// What the updater reaches; the start-up hands in the real ones, tests their own.
struct UpdaterServices {
    Clock &clock;
    ProcessRunner &processes;
    // The newest row of the version table `table`, newest release first; fails when there is none.
    std::function<QCoro::Task<nlohmann::ordered_json>(QString table)> newestVersionRow;
    // The app's version text; empty when unknown.
    std::function<QString()> currentVersion;
    QString hiddenFolder;   // "<parent of Documents>/.zelta"
    QString executablePath; // the running executable; its file name picks the version table
    // The built-in Ed25519 public key (base64); empty turns updates off.
    QString publicKey;
    // Shows the notice on the root view, whose "Restart Now" runs `restartNow`; false when the root
    // view is gone.
    std::function<bool(std::function<QCoro::Task<>()> restartNow)> showNotice;
    // Asks the manager app to install the staged update (GET /update).
    std::function<QCoro::Task<>()> updateManager;

    qint64 maxArchiveBytes = qint64(2) * 1024 * 1024 * 1024;
    // Bounds of each child run (uname, unzip or ditto, the warm-up, defaults) and of each attempt
    // of a download.
    std::chrono::milliseconds programLimit{std::chrono::minutes(10)};
    std::chrono::milliseconds downloadAttemptLimit{std::chrono::minutes(30)};
    int downloadRetries = 5;
};

// The one AppUpdater: the update loop, the downloads, the checks and the staging the manager app
// installs from:
//
//   <hidden>/update/.download/        the archives, private to the user (0700)
//   <hidden>/update/.staging-<v>/     filled here; nothing counts until it is renamed
//   <hidden>/update/<v>/staged.json   written last: a staged update
//       companions/main, companions/ZeltaManager.app, <Name>.app
class ZeltaUpdater : public AppUpdater, public std::enable_shared_from_this<ZeltaUpdater> {
public:
    static constexpr std::chrono::milliseconds kPassWait{std::chrono::seconds(300)};
    static constexpr std::chrono::milliseconds kStagedWait{std::chrono::seconds(1800)};

    static std::shared_ptr<ZeltaUpdater> create(UpdaterServices services);
    ~ZeltaUpdater() override;

    QCoro::Task<> init() override;
    QCoro::Task<> checkForUpdates() override;

    // Whether an update is staged: an "update/<version>/staged.json" exists. Fails when the hidden
    // folder does not exist.
    bool hasAlredyDownloadedUpdate() const;
    // Downloads application.zip, main.zip and manager.zip into the download folder, one after
    // another; a failed download stops neither the others nor the caller (the checks find it).
    QCoro::Task<> downloadUpdate(QString applicationFolderUrl, QString serverArchiveUrl);
    // Runs the staged local server once with "--warmup" and unpacks the manager app beside it;
    // fails when either does not end well.
    QCoro::Task<> warmUpLocalServer(QString version);
    // Asks the manager app to install the staged update; its failure reaches the caller.
    QCoro::Task<> triggerUpdateManager();

    QString stagingFolder() const;  // <hidden>/update
    QString downloadFolder() const; // <hidden>/update/.download

    // The version table for the running executable's file name.
    static QString versionTable(const QString &executablePath);

private:
    enum class PassEnd { next, stop };
    explicit ZeltaUpdater(UpdaterServices services);

    QCoro::Task<PassEnd> pass();
    QCoro::Task<QString> machineName();
    QCoro::Task<bool> verifyArchives(nlohmann::ordered_json row, QString version, QString machine);
    QCoro::Task<> stage(QString version);
    QCoro::Task<> unpack(QString archive, QString target, QString label);
    QCoro::Task<ProcessResult> runBounded(QString program, QStringList args, QString label);
    void prepareDownloadFolder() const;
    void removeLeftoverStaging() const;
    QString stagingDir(const QString &version) const;

    UpdaterServices services_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<QByteArray> publicKey_;
};

} // namespace kavrin
