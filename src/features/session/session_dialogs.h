#pragma once

class QWidget;

namespace kavrin {

struct AppContext;

// The session choosers. Each opens as a dialog over the whole window and returns at once.
// Pro Tools: the current session, "Open existing session", "Create new Pro Tools session".
void sessionDialogProTools(QWidget *context, AppContext &appContext);
// Logic Pro: the current project, "Open existing project", "Create new Logic Pro project".
void sessionDialogLogicPro(QWidget *context, AppContext &appContext);
// No DAW running: open a session or project, or create one in either DAW.
void sessionDialogNone(QWidget *context, AppContext &appContext);
// Both DAWs running.
void sessionDialogAll(QWidget *context, AppContext &appContext);
// The next session of a batch import: the current Pro Tools session, a new session or project,
// "Open existing session", "Import queue".
void sessionDialogProToolsBatchImport(QWidget *context, AppContext &appContext);

} // namespace kavrin
