#pragma once

class QWidget;

namespace kavrin {

struct AppContext;

// Empties the import workspace (tracks, undo log, files, session info, import-flow flags) and
// pops the navigator that holds `anchor` to its first page. Nothing in it waits.
void clearSession(QWidget *anchor, AppContext &context);

} // namespace kavrin
