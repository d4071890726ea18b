/*
 * Looks for a newer app version in a loop, then downloads, verifies and unpacks it into a finished
 * folder for the manager app. A pass reads the newest version row, fetches three archives into a
 * private download folder, checks their signatures, and builds the update in a ".staging-" folder
 * that is renamed to the bare version at the end. Nothing is unpacked or run before
 * verifyArchives() accepts all three. The folders on disk are the lasting state: a version folder
 * with a manifest means an update is waiting. Errors other than cancellation end one pass, not the
 * loop.
 */
#include "engines/services/updater.h"

#include "base/async/errors.h"
#include "base/paths/companion_folders.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/services/local_server_start.h"
#include "engines/services/supabase_client.h"
#include "engines/services/update_download.h"
#include "engines/services/update_signature.h"
#include "engines/services/zip_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kavrin {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

namespace fs = std::filesystem;

// Its presence in a version folder marks an update as completely staged.
const auto kManifest = u"staged.json"_s;
// The leading dot keeps work folders out of the listing in hasAlredyDownloadedUpdate(), and
// removeLeftoverStaging() finds them by this prefix.
const auto kStagingPrefix = u".staging-"_s;
const auto kCompanions = u"companions"_s;
const auto kManagerBundle = u"ZeltaManager.app"_s;

struct Archive {
    QString file;   // in the download folder
    QString signedPath; // under "<base>/<version>/"
};

// The signed path is both the key in the row's signatures and part of the signed text, and pass()
// builds the download addresses to match. For "arm64" the server archive is "svr/arm64/main.zip".
std::vector<Archive> archivesOf(const QString &machine) {
    return {{u"application.zip"_s, u"application/application.zip"_s},
            {u"manager.zip"_s, u"application/manager.zip"_s},
            {u"main.zip"_s, u"svr/"_s + machine + u"/main.zip"_s}};
}

QString textOf(const ordered_json &row, const char *key) {
    // For log lines: a missing key reads "null", a text prints without quotes, and another value
    // prints as JSON, so true gives "true".
    if (!row.contains(key)) {
        return u"null"_s;
    }
    const auto &value = row.at(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// A plain file the user can run, reached without links from `folder`.
bool isExecutableFile(const QString &folder, const QString &relative) {
    // Goes down one part at a time because a check of the full path would follow links in the
    // middle. With "Contents" being a link, the walk stops there and refuses. `folder` itself
    // isn't checked.
    fs::path path = folder.toStdString();
    for (const auto &part : fs::path(relative.toStdString())) {
        path /= part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error)) || error) {
            return false;
        }
    }
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

void removeTree(const QString &path) {
    // Errors are dropped, and a missing path isn't one. If the old version folder can't be
    // emptied, the rename in stage() is what fails.
    std::error_code error;
    fs::remove_all(path.toStdString(), error); // never follows a link
}

// application.zip holds one bundle, "<Name>.app/…" (and the resource forks some zippers add).
QString bundleNameOf(const std::vector<ZipEntry> &entries) {
    static const QRegularExpression bundle(u"^([^/]+\\.app)/"_s);
    QString name;
    for (const ZipEntry &entry : entries) {
        if (entry.name.startsWith(u"__MACOSX/"_s)) {
            continue;
        }
        // "Kavrin.app/Contents/Info.plist" gives "Kavrin.app". A top-level file, a second bundle
        // or a name starting with a dot throws, since stage() builds the executable's path from
        // this one name.
        const auto match = bundle.match(entry.name);
        if (!match.hasMatch() || (!name.isEmpty() && match.captured(1) != name) || match.captured(1).startsWith(u'.')) {
            throw Failure(u"application.zip holds more than one app bundle: \"%1\""_s.arg(entry.name));
        }
        name = match.captured(1);
    }
    if (name.isEmpty()) {
        throw Failure(u"application.zip holds no app bundle"_s);
    }
    return name;
}

} // namespace

QCoro::Task<ordered_json> selectNewestVersionRow(SupabaseClient &backend, QString table) {
    // The row is picked by its release_date; whether its version is newer than the running one is
    // decided in pass().
    co_return co_await backend.selectSingle(
        TableQuery::from(std::move(table)).select(u"*"_s).order(u"release_date"_s, false, false).limit(1));
}

std::shared_ptr<ZeltaUpdater> ZeltaUpdater::create(UpdaterServices services) {
    // The coroutines call shared_from_this(), which throws unless a shared_ptr owns the object.
    return std::shared_ptr<ZeltaUpdater>(new ZeltaUpdater(std::move(services)));
}

// The key is decoded from the member, as the parameter has been moved from by then; services_ must
// therefore be declared before publicKey_.
ZeltaUpdater::ZeltaUpdater(UpdaterServices services)
    : services_(std::move(services)), network_(std::make_unique<QNetworkAccessManager>()),
      publicKey_(decodeUpdatePublicKey(services_.publicKey)) {}

ZeltaUpdater::~ZeltaUpdater() = default;

QString ZeltaUpdater::versionTable(const QString &executablePath) {
    // The name must match exactly, case included: a path ending in "/Kavrin Beta" reads the beta
    // table, another last part the regular one.
    return executablePath.split(u'/').last() == u"Kavrin Beta"_s ? u"product_versions_beta"_s
                                                                   : u"product_versions"_s;
}

QString ZeltaUpdater::stagingFolder() const { return services_.hiddenFolder + u"/update"_s; }

QString ZeltaUpdater::downloadFolder() const { return stagingFolder() + u"/.download"_s; }

// For 2.1.0 this is "update/.staging-2.1.0", next to the final "update/2.1.0", so the closing
// rename stays in one folder.
QString ZeltaUpdater::stagingDir(const QString &version) const { return stagingFolder() + u'/' + kStagingPrefix + version; }

QCoro::Task<> ZeltaUpdater::init() { co_await checkForUpdates(); }

QCoro::Task<> ZeltaUpdater::checkForUpdates() {
    // The loop holds the updater only during a pass: between passes it waits on the clock alone,
    // so the updater (and its connections) goes with its owner.
    const std::weak_ptr<ZeltaUpdater> weak = weak_from_this();
    // Fetched up front, because the loop waits on it while holding no updater; the clock has to
    // outlive this coroutine.
    Clock &clock = services_.clock;
    // verifyArchives() dereferences the key without a check of its own and relies on this one.
    if (!publicKey_) {
        // Unsigned code never runs: without a key nothing could be checked.
        logDebug(u"Updates are off: this build has no update key"_s, LogLevel::error);
        co_return;
    }
    while (true) {
        // Stays `next` when the pass throws, so a failed pass is tried again after kPassWait.
        PassEnd end = PassEnd::next;
        {
            const auto self = weak.lock();
            if (!self) {
                co_return;
            }
            try {
                end = co_await self->pass();
            } catch (const CancelledError &) {
                // Cancellation must leave the loop; the handler below would log it and carry on.
                throw;
            } catch (const std::exception &error) {
                printLine(u"Error checking for updates: "_s + errorText(error));
            }
        }
        if (end == PassEnd::stop) {
            co_return;
        }
        co_await clock.delay(kPassWait);
    }
}

bool ZeltaUpdater::hasAlredyDownloadedUpdate() const {
    const QFileInfo hidden(services_.hiddenFolder);
    if (!hidden.isDir()) {
        throw Failure(u"The folder %1 does not exist"_s.arg(services_.hiddenFolder));
    }
    const QFileInfo update(stagingFolder());
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. Such a
    // link is then refused below, not taken for a missing folder.
    if (!update.exists() && !update.isSymLink()) {
        logDebug(u"No update directory found"_s);
        return false;
    }
    if (update.isSymLink() || !update.isDir()) {
        throw Failure(u"%1 is not a folder"_s.arg(stagingFolder()));
    }
    const QDir folder(stagingFolder());
    // Names starting with a dot aren't listed without QDir::Hidden, which leaves out the download
    // and staging folders.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || !isVersionFolderName(entry.fileName())) {
            continue;
        }
        // stage() writes the manifest before its rename, so a version folder holding one was
        // finished.
        const QFileInfo manifest(entry.filePath() + u'/' + kManifest);
        if (manifest.isFile() && !manifest.isSymLink()) {
            return true;
        }
    }
    return false;
}

void ZeltaUpdater::removeLeftoverStaging() const {
    const QDir folder(stagingFolder());
    if (!folder.exists()) {
        return;
    }
    // QDir::Hidden is needed here, as the names looked for start with a dot. The download folder
    // lacks the prefix and stays.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName().startsWith(kStagingPrefix)) {
            logDebug(u"Removing the unfinished "_s + entry.fileName());
            removeTree(entry.filePath());
        }
    }
}

void ZeltaUpdater::prepareDownloadFolder() const {
    const QByteArray update = QFile::encodeName(stagingFolder());
    const QByteArray download = QFile::encodeName(downloadFolder());
    // EEXIST is accepted, and the lstat after it decides whether what exists will do. lstat
    // doesn't follow links, so a link to a folder is refused.
    if (::mkdir(update.constData(), 0755) != 0 && errno != EEXIST) {
        throw Failure(u"%1 could not be made: %2"_s.arg(stagingFolder(), QString::fromLocal8Bit(strerror(errno))));
    }
    struct stat info {};
    if (::lstat(update.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw Failure(u"%1 is not a folder"_s.arg(stagingFolder()));
    }
    // Private from the moment it exists: nobody else may put or swap an archive in it.
    if (::mkdir(download.constData(), 0700) != 0 && errno != EEXIST) {
        throw Failure(u"%1 could not be made: %2"_s.arg(downloadFolder(), QString::fromLocal8Bit(strerror(errno))));
    }
    if (::lstat(download.constData(), &info) != 0 || S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        throw Failure(u"%1 is refused: it is not a folder of its own"_s.arg(downloadFolder()));
    }
    // An owner can change the mode again at will, so the mode bits alone would prove little about
    // a folder that already existed.
    if (info.st_uid != ::getuid()) {
        throw Failure(u"%1 is refused: another user owns it"_s.arg(downloadFolder()));
    }
    // An existing folder may be more open: 0755 & 077 is 055, not zero, so it is set back to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(download.constData(), 0700) != 0) {
        throw Failure(u"%1 could not be made private"_s.arg(downloadFolder()));
    }
}

QCoro::Task<ProcessResult> ZeltaUpdater::runBounded(QString program, QStringList args, QString label) {
    // Holds the updater across the awaits, here and in the other coroutines, since its owner may
    // let go while one is suspended.
    const auto self = shared_from_this();
    const auto result = co_await services_.processes.run(
        ProcessRequest{program, args, {}, services_.programLimit, LimitKind::Kill});
    // No result is reported as the time limit having passed; the count is in milliseconds, so
    // 90000 prints as 90 s. A non-zero exit code is no failure here and is left to the caller.
    if (!result) {
        throw Failure(u"%1 did not end within %2 s"_s.arg(label).arg(services_.programLimit.count() / 1000));
    }
    co_return *result;
}

QCoro::Task<QString> ZeltaUpdater::machineName() {
    const auto self = shared_from_this();
    // The name becomes part of an address and of a signature key, so slashes and dots are kept
    // out: "x86_64" passes, "../x" gives the empty text.
    static const QRegularExpression plain(u"^[A-Za-z0-9_]+$"_s);
    try {
        const ProcessResult result = co_await runBounded(u"uname"_s, {u"-m"_s}, u"uname"_s);
        const QString machine = result.stdOut.trimmed();
        co_return result.exitCode == 0 && plain.match(machine).hasMatch() ? machine : QString();
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"uname failed: "_s + errorText(error), LogLevel::error);
    }
    // Without a name pass() goes on with "svr//main.zip", and verifyArchives() refuses the archive
    // unless the row has a matching signature under that very path.
    co_return QString();
}

QCoro::Task<> ZeltaUpdater::downloadUpdate(QString applicationFolderUrl, QString serverArchiveUrl) {
    const auto self = shared_from_this();
    struct Item {
        QString file;
        QString url;
        QString done;
    };
    const std::vector<Item> items{
        {u"application.zip"_s, applicationFolderUrl + u"/application.zip"_s, u"app downloaded"_s},
        {u"main.zip"_s, serverArchiveUrl, u"server downloaded"_s},
        {u"manager.zip"_s, applicationFolderUrl + u"/manager.zip"_s, u"manager downloaded"_s},
    };
    // One after another, and a failed download doesn't stop the next. The status is just logged:
    // downloadFile() removes the file of a failed transfer, so verifyArchives() then reports it
    // missing.
    for (const Item &item : items) {
        const DownloadStatus status = co_await downloadFile(
            *network_, services_.clock,
            DownloadRequest{QUrl(item.url), downloadFolder() + u'/' + item.file, services_.maxArchiveBytes,
                            services_.downloadRetries, services_.downloadAttemptLimit});
        logDebug(item.done);
        switch (status) {
        case DownloadStatus::complete: logDebug(u"Success!"_s); break;
        case DownloadStatus::canceled: logDebug(u"Download was canceled"_s); break;
        default: logDebug(u"Download not successful"_s); break;
        }
    }
}

QCoro::Task<bool> ZeltaUpdater::verifyArchives(ordered_json row, QString version, QString machine) {
    const auto self = shared_from_this();
    // A missing or malformed field becomes an empty object, so no archive can pass.
    const ordered_json signatures =
        row.contains("signatures") && row.at("signatures").is_object() ? row.at("signatures") : ordered_json::object();
    bool allGood = true;
    // Goes on after a refusal, so the log names the other bad archives too and they are deleted as
    // well.
    for (const Archive &archive : archivesOf(machine)) {
        const QString local = downloadFolder() + u'/' + archive.file;
        QString reason;
        const std::string key = archive.signedPath.toStdString();
        const QFileInfo info(local);
        if (!info.isFile() || info.isSymLink()) {
            reason = u"it is missing"_s;
        } else if (!signatures.contains(key) || !signatures.at(key).is_string()) {
            reason = u"the version row has no signature for "_s + archive.signedPath;
        } else {
            const QByteArray digest = co_await sha256HexOfFile(local);
            const QByteArray signature = QByteArray::fromStdString(signatures.at(key).get<std::string>());
            // The text is rebuilt from the row's version, the expected path and the local file's
            // hash, so a valid signature for another version or archive doesn't match.
            if (!verifyUpdateSignature(*publicKey_, updateSignedText(version, archive.signedPath, digest), signature)) {
                reason = u"its signature does not match"_s;
            }
        }
        if (!reason.isEmpty()) {
            QFile::remove(local);
            logDebug(u"%1 failed verification: %2; nothing is staged"_s.arg(archive.file, reason), LogLevel::error);
            allGood = false;
        }
    }
    co_return allGood;
}

QCoro::Task<> ZeltaUpdater::unpack(QString archive, QString target, QString label) {
    const auto self = shared_from_this();
    // The archive is examined before anything is written, and its links once the files are on
    // disk.
    co_await requireSafeZipArchive(archive, services_.maxArchiveBytes * 4, label);
#ifdef Q_OS_MACOS
    const ProcessResult result = co_await runBounded(u"ditto"_s, {u"-xk"_s, archive, target + u'/'}, u"ditto"_s);
#else
    // -o overwrites without asking; a prompt would wait for an answer until the time limit.
    const ProcessResult result =
        co_await runBounded(u"unzip"_s, {u"-o"_s, u"-q"_s, archive, u"-d"_s, target}, u"unzip"_s);
#endif
    if (result.exitCode != 0) {
        throw Failure(u"%1 could not be unpacked (exit code %2): %3"_s.arg(label).arg(result.exitCode).arg(
            result.stdErr.trimmed()));
    }
    requireLinksInside(target);
}

QCoro::Task<> ZeltaUpdater::warmUpLocalServer(QString version) {
    const auto self = shared_from_this();
    const QString companions = stagingDir(version) + u'/' + kCompanions;
    // The new server runs from the staging folder, so main.zip must already be unpacked and its
    // program checked, as stage() does.
    const ProcessResult warmUp =
        co_await runBounded(companions + u"/main"_s, {u"--warmup"_s}, u"The local server's warm-up"_s);
    if (warmUp.exitCode != 0) {
        throw Failure(u"The local server's warm-up failed (exit code %1): %2"_s.arg(warmUp.exitCode).arg(
            warmUp.stdErr.trimmed()));
    }
    const QString manager = downloadFolder() + u"/manager.zip"_s;
    // Unpacked beside the server after a good warm-up, with the same checks as in unpack() plus a
    // log of the tool's output.
    co_await requireSafeZipArchive(manager, services_.maxArchiveBytes * 4, u"manager.zip"_s);
#ifdef Q_OS_MACOS
    const ProcessResult result = co_await runBounded(u"ditto"_s, {u"-xk"_s, manager, companions + u'/'}, u"ditto"_s);
#else
    const ProcessResult result =
        co_await runBounded(u"unzip"_s, {u"-o"_s, u"-q"_s, manager, u"-d"_s, companions}, u"unzip"_s);
#endif
    logDebug(u"ditto result: "_s + result.stdOut);
    logDebug(u"ditto error: "_s + result.stdErr);
    if (result.exitCode != 0) {
        throw Failure(u"manager.zip could not be unpacked (exit code %1)"_s.arg(result.exitCode));
    }
    requireLinksInside(companions);
    const QString managerProgram = kManagerBundle + u"/Contents/MacOS/ZeltaManager"_s;
    if (!isExecutableFile(companions, managerProgram)) {
        throw Failure(u"The update's companions/%1 is missing or not an executable file"_s.arg(managerProgram));
    }
}

QCoro::Task<> ZeltaUpdater::stage(QString version) {
    const auto self = shared_from_this();
    const QString staging = stagingDir(version);
    const QString companions = staging + u'/' + kCompanions;
    // Clears what an earlier try for this version left, which would otherwise mix with the new
    // files.
    removeTree(staging);
    if (!QDir().mkpath(companions)) {
        throw Failure(u"%1 could not be made"_s.arg(companions));
    }
    try {
        co_await unpack(downloadFolder() + u"/main.zip"_s, companions, u"main.zip"_s);
        if (!isExecutableFile(companions, u"main"_s)) {
            throw Failure(u"The update's companions/main is missing or not an executable file"_s);
        }
        logDebug(u"warming up"_s);
        co_await warmUpLocalServer(version);
        logDebug(u"warm up complete"_s);

        const QString application = downloadFolder() + u"/application.zip"_s;
        // Read from the archive's entries before unpacking, so an archive without exactly one
        // bundle is refused while none of it is in the staging folder.
        const QString bundle = bundleNameOf(readZipEntries(application));
        co_await unpack(application, staging, u"application.zip"_s);
        // chopped(4) drops ".app": "Kavrin.app" gives "Kavrin.app/Contents/MacOS/Kavrin".
        const QString executable = staging + u'/' + bundle + u"/Contents/MacOS/"_s + bundle.chopped(4);
        if (!isExecutableFile(staging, bundle + u"/Contents/MacOS/"_s + bundle.chopped(4))) {
            throw Failure(u"The update's %1 has no executable"_s.arg(bundle));
        }
        // The manager installs the companions under the bundle's version, where the app will look.
        const QString bundleVersion = co_await readBundleVersion(services_.processes, services_.clock, executable);
        // Compared as text: "2.1" and "2.1.0" count as different.
        if (bundleVersion != version) {
            throw Failure(u"The update's %1 is version \"%2\", not %3"_s.arg(bundle, bundleVersion, version));
        }

        // Written after the checks above, since hasAlredyDownloadedUpdate() takes it as the sign
        // of a finished update.
        QFile manifest(staging + u'/' + kManifest);
        const ordered_json content{{"version", version.toStdString()}, {"app", bundle.toStdString()}};
        const QByteArray text = QByteArray::fromStdString(content.dump());
        // flush() is part of the test because write() may just fill the buffer, and a full disk
        // would show up later.
        if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate) || manifest.write(text) != text.size() ||
            !manifest.flush()) {
            throw Failure(u"%1 could not be written"_s.arg(manifest.fileName()));
        }
        manifest.close();
        const QString final = stagingFolder() + u'/' + version;
        // rename can't replace a folder that has files in it. Within one file system it takes
        // effect in one step, so the version folder appears whole or not at all.
        removeTree(final);
        std::error_code error;
        fs::rename(staging.toStdString(), final.toStdString(), error);
        if (error) {
            throw Failure(u"%1 could not be renamed: %2"_s.arg(staging, QString::fromStdString(error.message())));
        }
    } catch (...) {
        // Cancellation comes through here too; after the cleanup the error goes on to
        // checkForUpdates().
        removeTree(staging);
        throw;
    }
}

// One full check. `stop` ends the checks for this run, `next` asks for another pass after the
// wait, and an exception other than cancellation has the effect of `next` in checkForUpdates().
QCoro::Task<ZeltaUpdater::PassEnd> ZeltaUpdater::pass() {
    const auto self = shared_from_this();
    // While a staged update waits, no newer one is looked for; the folder is looked at again after
    // each kStagedWait.
    while (hasAlredyDownloadedUpdate()) {
        logDebug(u"Update already downloaded, skipping check"_s);
        co_await services_.clock.delay(kStagedWait);
    }
    removeLeftoverStaging();
    if (!services_.newestVersionRow) {
        throw StateError(u"The updater has no backend"_s);
    }
    const ordered_json row = co_await services_.newestVersionRow(versionTable(services_.executablePath));
    const QString current = services_.currentVersion ? services_.currentVersion() : QString();
    if (current.isEmpty()) {
        logDebug(u"Current version unknown; skipping update check"_s);
        co_return PassEnd::stop;
    }
    // A number would lose digits (2.10 reads 2.1) and a path would climb out of the folder.
    if (!row.is_object() || !row.contains("version") || !row.at("version").is_string()) {
        throw Failure(u"The newest version row has no version text"_s);
    }
    const QString version = QString::fromStdString(row.at("version").get<std::string>());
    if (!isVersionFolderName(version)) {
        throw Failure(u"The newest version \"%1\" cannot name a folder"_s.arg(version));
    }
    // A version that isn't newer ends the checks for this run, not just this pass.
    if (!isRemoteVersionNewer(current, version)) {
        logDebug(u"No updates available"_s);
        co_return PassEnd::stop;
    }
    if (!row.contains("download_base_url") || !row.at("download_base_url").is_string()) {
        throw Failure(u"The newest version row has no download_base_url"_s);
    }
    QString base = QString::fromStdString(row.at("download_base_url").get<std::string>());
    // All trailing slashes go, so the addresses below get a single one at the join.
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    // Tested before an archive is asked for; downloadFile() tests the full addresses again.
    if (!isUpdateSource(QUrl(base))) {
        throw Failure(u"The download address \"%1\" is not https"_s.arg(base));
    }
    const QString machine = co_await machineName();
    // Both addresses follow the layout of archivesOf(): for 2.1.0 on arm64 the server archive is
    // "<base>/2.1.0/svr/arm64/main.zip".
    const QString applicationFolder = base + u'/' + version + u"/application"_s;
    const QString serverArchive = base + u'/' + version + u"/svr/"_s + machine + u"/main.zip"_s;

    logDebug(u"Current version: "_s + current);
    logDebug(u"Latest version: "_s + version);
    logDebug(u"Changelog: "_s + textOf(row, "changelog"));
    logDebug(u"Download URL: "_s + base);
    logDebug(u"Is mandatory: "_s + textOf(row, "mandatory_update"));
    logDebug(u"Download URL: "_s + applicationFolder);

    prepareDownloadFolder();
    co_await downloadUpdate(applicationFolder, serverArchive);
    logDebug(u"Update available"_s);
    // The refused files are gone by now, and the next pass downloads all three archives again.
    if (!co_await verifyArchives(row, version, machine)) {
        co_return PassEnd::next;
    }
    co_await stage(version);
    // The notice may keep this callback for long, and a strong pointer in it would keep the
    // updater alive.
    const std::weak_ptr<ZeltaUpdater> weak = self;
    const auto restartNow = [weak]() -> QCoro::Task<> {
        // Locked for the length of the call, so the updater lasts until triggerUpdateManager()
        // ends.
        const auto updater = weak.lock();
        if (!updater) {
            throw StateError(u"The updater is gone"_s);
        }
        co_await updater->triggerUpdateManager();
    };
    // A callback that isn't set or returns false ends the checks; the staged folder stays for
    // hasAlredyDownloadedUpdate() to find on a later run.
    if (!services_.showNotice || !services_.showNotice(restartNow)) {
        logDebug(u"The app's window is gone: no notice, no further check this run"_s);
        co_return PassEnd::stop;
    }
    // The next pass finds the folder just staged and waits in the loop at the top.
    co_return PassEnd::next;
}

QCoro::Task<> ZeltaUpdater::triggerUpdateManager() {
    const auto self = shared_from_this();
    if (!services_.updateManager) {
        throw StateError(u"The updater cannot reach the manager app"_s);
    }
    co_await services_.updateManager();
}

} // namespace kavrin
