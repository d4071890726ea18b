#pragma once

class QWidget;

namespace kavrin {

struct AppContext;

// Empties the import workspace (tracks, undo log, files, session info, import-flow flags) and
// pops the navigator that holds `context` to its first page. Nothing in it waits.
void clearSession(QWidget *context, AppContext &appContext);

} // namespace kavrin
