#pragma once

#include "engines/daw/logic/logic_runner.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

// Switches Logic Pro between queued projects. Goes through the runner, so Logic running as
// "Logic Pro Creator Studio" is addressed too. Failures are logged or answered false, never thrown
// (but for CancelledError). Copyable; a call needs only the process runner to outlive it.
class LogicProjectControl {
public:
    explicit LogicProjectControl(LogicScriptRunner runner);

    // Whether Logic shows a project window ("<name> - Tracks").
    QCoro::Task<bool> checkLogicRunning() const;
    // `open <path>`, the path one argument; a path that isn't absolute is refused (logged, nothing
    // run), so it can never be read as an option of `open`.
    QCoro::Task<> openProjectLogic(QString path) const;
    // Cmd+S, then Cmd+W; true when both keystrokes were sent.
    QCoro::Task<bool> closeLogic() const;

private:
    LogicScriptRunner runner_;
};

QString checkLogicRunningScript();
QString saveProjectScript();
QString closeProjectScript();

} // namespace kavrin
