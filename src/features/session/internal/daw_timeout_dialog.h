#pragma once

#include <QCoroTask>
#include <QString>

namespace kavrin {

class NavigatorKey;

// "Couldn't reach <daw>" over the root navigator; completes when it closes ("OK", a press
// outside, Escape), at once when there is no root navigator.
QCoro::Task<> showDawTimeoutDialog(NavigatorKey &navigatorKey, QString dawName);

} // namespace kavrin
