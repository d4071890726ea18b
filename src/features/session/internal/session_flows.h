#pragma once

#include "features/session/internal/session_chooser_model.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace kavrin {

// What the choosers' "Open existing …" and "Create …" tiles (SessionChooserModel) go by. The
// bounded flows end in the time-out notice, the others only once the DAW shows a session.

// Open: every chooser's open dialog but the Logic Pro chooser's, and its own order.
inline const QStringList kSessionExtensions{QStringLiteral("ptx"), QStringLiteral("ptxt"), QStringLiteral("logicx")};
inline const QStringList kLogicChooserExtensions{QStringLiteral("logicx"), QStringLiteral("ptx"),
                                                 QStringLiteral("ptxt")};

// A path whose lower-cased form ends in ".logicx".
bool isLogicProject(const QString &path);

// How long the bounded flows wait for the session, and how often they look: Open asks the local
// server every 2 s, Create Pro Tools reads Pro Tools every 2 s, Create Logic Pro looks for its
// window every second; one /session_name request is bounded by kSessionNameLimit.
inline constexpr std::chrono::seconds kSessionDeadline{45};
inline constexpr std::chrono::seconds kProToolsRetry{2};
inline constexpr std::chrono::seconds kLogicRetry{1};
inline constexpr std::chrono::seconds kSessionNameLimit{8};

} // namespace kavrin
