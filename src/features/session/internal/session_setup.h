#pragma once

#include "features/session/session_needs.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

class QWidget;

namespace kavrin {

// Waits for the open Pro Tools session and stores it (the core setSession), up to `limit` when one
// is given. With getOuts it then reads the DAW's outputs, only while `anchor` still lives and a
// session was stored, and brings the app to the front in any case. Fails with what stopped the wait.
QCoro::Task<> setSession(QWidget *anchor, SessionNeeds needs, bool getOuts = true,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

} // namespace kavrin
