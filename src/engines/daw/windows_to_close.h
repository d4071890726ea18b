#pragma once

#include "base/async/process_runner.h"
#include "models/batch/zelta_session.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace kavrin {

// A dialog a DAW may put up while a session loads, and the script that dismisses it.
struct BlockingWindow {
    // The window's title as the window probe lists it.
    QString name;
    QString script;
};

// The dialogs that keep a just-opened session from being automated, and the two window probes
// that wait for them. Holds only the process runner, which must outlive its calls.
class WindowsToClose {
public:
    explicit WindowsToClose(ProcessRunner &processes);

    // Built anew with each object; in the order they are dismissed.
    std::map<Daw, std::vector<BlockingWindow>> blockingWindows;

    // Pro Tools: the title of every window. Logic Pro: the description of its first dialog, or one
    // empty text when it shows none. A failed probe gives an empty list; an empty answer gives a
    // list of one empty text.
    QCoro::Task<QStringList> getOpenedWindows(Daw daw);
    // Whether Pro Tools shows an Edit window.
    QCoro::Task<bool> checkProToolsReady();

private:
    ProcessRunner &processes_;
};

// The probe's answer as a list. Titles come joined with a character no title holds, so a comma
// inside one doesn't split it and no blank is left over in front of the next.
QStringList openedWindowsOf(const QString &stdErr);
// "[Edit: Song, Mix: Song]", as the waiting loop prints a list.
QString windowListText(const QStringList &windows);

QString openedWindowsScript(Daw daw);
QString checkProToolsReadyScript();

} // namespace kavrin
