/*
 * Asks the user for a print name through an AppleScript dialog run by osascript. The script writes
 * the answer with `log`, which osascript sends to standard error, so the name is read from there
 * and not from standard output.
 */
#include "engines/daw/protools_data_ops/track_name_dialog.h"

#include "base/utils/log.h"
#include "engines/services/applescript_runner.h"

#include <QFileInfo>

namespace kavrin {

using namespace Qt::StringLiterals;

std::optional<QString> trackNameDialogIcon(const QString &executablePath) {
    // Resolves symbolic links to the real place in the bundle. The result is empty for a path that
    // does not exist, hence the fallback.
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? executablePath : canonical;
    const qsizetype cut = resolved.lastIndexOf(u"/Contents/MacOS/"_s);
    if (cut < 0) {
        return std::nullopt;
    }
    const QString icon = resolved.left(cut) + u"/Contents/Resources/AppIcon.icns"_s;
    // `as alias` in the script fails on a missing file, so the icon is offered only if it exists.
    if (!QFileInfo::exists(icon)) {
        return std::nullopt;
    }
    return icon;
}

QString _buildTrackNameDialogScript(const std::optional<QString> &iconPath) {
    const QString icon = iconPath ? u" with icon (POSIX file "_s + appleScriptString(*iconPath) + u" as alias)"_s : QString();
    // Only the user's cancel (-128) is answered here; any other error reaches osascript's own report.
    return u"-- kavrin:setTrackNameExport\n"
           u"try\n"
           u"    set dialogResult to display dialog \"Enter your print prefix here: \" default answer \"\" "
           u"with title \"Name your print\" buttons {\"Cancel\", \"OK\"} default button \"OK\" "
           u"cancel button \"Cancel\""_s +
           icon +
           u"\n"
           u"    log (text returned of dialogResult)\n"
           u"on error number -128\n"
           u"    log \""_s +
           QString::fromLatin1(trackNameCancelled) +
           u"\"\n"
           u"end try\n"_s;
}

QCoro::Task<QString> setTrackNameExport(ProcessRunner &processes, QString executablePath) {
    AppleScriptRunner runner(processes);
    const ProcessResult result = co_await runner.runScript(_buildTrackNameDialogScript(trackNameDialogIcon(executablePath)));
    const QString text = result.stdErr.trimmed();
    // An empty answer and a script error both give an empty name; a cancel returns the
    // trackNameCancelled text, which the caller has to tell apart.
    if (text.isEmpty() || text.contains(u"execution error:"_s)) {
        co_return QString();
    }
    logDebug(u"Track name set: "_s + text);
    co_return text;
}

} // namespace kavrin
