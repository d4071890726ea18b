#pragma once

#include "features/session/session_dialogs.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kavrin {

struct AppContext;

// The flows behind the choosers' "Open existing …" and "Create …" tiles. Each takes the chooser
// it runs for, which may close (or be closed by the user) while the flow waits: "close the
// chooser" then does nothing. The flows run on after the chooser closed; the bounded ones end in
// the time-out dialog, the others only once the DAW shows a session.
using ChooserRef = QPointer<SessionChooserDialog>;

// Open: every chooser's open dialog but the Logic Pro chooser's, and its own order.
inline const QStringList kSessionExtensions{QStringLiteral("ptx"), QStringLiteral("ptxt"), QStringLiteral("logicx")};
inline const QStringList kLogicChooserExtensions{QStringLiteral("logicx"), QStringLiteral("ptx"),
                                                 QStringLiteral("ptxt")};

QCoro::Task<> openGeneral(ChooserRef chooser, AppContext &context);
QCoro::Task<> openNoDaw(ChooserRef chooser, AppContext &context);
QCoro::Task<> openLogicProChooser(ChooserRef chooser, AppContext &context);
// Opens the file, then asks the local server for the session every 2 s for 45 s; past that, the
// time-out dialog names the DAW by the installed flag, not by the file.
QCoro::Task<> openAndWaitForLocalServer(ChooserRef chooser, AppContext &context);

// Close the open session (or start Pro Tools) and bring up File > New, then wait for a session
// whose path differs from the one open before: without a limit, or for 45 s and then the time-out
// dialog.
QCoro::Task<> createProToolsNoLimit(ChooserRef chooser, AppContext &context);
QCoro::Task<> createProToolsWithDeadline(ChooserRef chooser, AppContext &context);
QCoro::Task<> createLogicProNoLimit(ChooserRef chooser, AppContext &context, bool logSessionName);
QCoro::Task<> createLogicProWithDeadline(ChooserRef chooser, AppContext &context);

// "Couldn't reach <daw>" over the root navigator; completes when it closes ("OK", a press
// outside, Escape), at once when there is no root navigator.
QCoro::Task<> showDawTimeoutDialog(AppContext &context, QString dawName);

// A path whose lower-cased form ends in ".logicx".
bool isLogicProject(const QString &path);

inline constexpr std::chrono::seconds kSessionDeadline{45};
inline constexpr std::chrono::seconds kProToolsRetry{2};
inline constexpr std::chrono::seconds kLogicRetry{1};
inline constexpr std::chrono::seconds kSessionNameLimit{8};

} // namespace kavrin
