/*
 * Finds out what a DAW has open. For Logic Pro, a script logs the project's document URL, which
 * the string helpers turn into a path and a folder for the session info and the export location. A
 * separate function just returns what either DAW shows and writes no store.
 */
#include "engines/daw/session_reads.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/daw_services.h"
#include "engines/services/applescript_runner.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"

#include <QUrl>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace kavrin {

// osascript sends "log" output to standard error, which is why the caller takes the URL from
// stdErr, not stdOut.
QString logicProjectPathScript() {
    return u"-- kavrin: logic project path\n"
           "tell application \"System Events\"\n"
           "\ttell process \"Logic Pro\"\n"
           "\t\tset projectWindow to first window whose name contains \"- Tracks\"\n"
           "\t\tlog (value of attribute \"AXDocument\" of projectWindow)\n"
           "\tend tell\n"
           "end tell\n"_s;
}

QString logicProjectPathOf(const QString &documentUrl) {
    QString path = documentUrl.trimmed();
    path.remove(u"file://"_s);
    path = QUrl::fromPercentEncoding(path.toUtf8());
    // A project that is a folder has a URL ending in "/". If the slash stayed, projectFolderOf
    // would return the project itself, not the folder around it.
    if (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

QString projectFolderOf(const QString &path) {
    const qsizetype last = path.lastIndexOf(u'/');
    // "/Users/me/My Song.logicx" gives "/Users/me"; a text without any "/" gives an empty folder.
    return last < 0 ? QString() : path.left(last);
}

QCoro::Task<> getLogicProjectPath(ProviderContainer &ref) {
    const std::shared_ptr<DawServices> services = ref.read(dawServicesProvider);
    std::optional<ProcessResult> result;
    QString failure;
    try {
        result = co_await AppleScriptRunner(services->processes).runScript(logicProjectPathScript());
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // No result means the run threw, and its text is in failure; otherwise the script's own error
    // output is logged.
    if (!result || result->exitCode != 0) {
        logDebug(u"Error retrieving Logic Pro project path: "_s + (result ? result->stdErr : failure));
        co_return;
    }
    const QString path = logicProjectPathOf(result->stdErr);
    logDebug(u"Logic Pro project path: "_s + path);
    ref.read(sessionInfoProvider)->setSessionPath(path);
    ref.read(exportProvider)->setLocation(LocationModel{.isSessionFolder = false, .customDirectory = projectFolderOf(path)});
}

QCoro::Task<QString> shownSession(ProviderContainer &ref, Daw daw) {
    const std::shared_ptr<DawServices> services = ref.read(dawServicesProvider);
    if (daw == Daw::logicpro) {
        co_return co_await getLogicSessionName(*services);
    }
    const ProToolsSessionInfo info = co_await getProToolsSessionInfo(*services);
    co_return info.sessionPath.value_or(QString());
}

} // namespace kavrin
