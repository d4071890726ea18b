#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

class QWidget;

namespace kavrin {

class Clock;
class NavigatorKey;

inline constexpr std::chrono::milliseconds kUpdateNoticeShownFor{std::chrono::seconds(1200)};
// The notice's left edge, as a share of the window's width.
inline constexpr double kUpdateNoticeLeft = 0.45;

// The notice of a staged update in the snack-bar host of `context`'s window, at the bottom right:
// "Dismiss" hides it; "Restart Now" awaits `restartNow` (the manager app installs the update) and
// then hides it if it is still there. A failed restart reaches the uncaught-error log and the
// notice stays.
void showUpdateNotice(QWidget *context, Clock &clock, std::function<QCoro::Task<>()> restartNow);

// The updater's notice seam on the root view: shows the notice over the navigator `rootKey` names;
// false, showing nothing, once that navigator is gone.
std::function<bool(std::function<QCoro::Task<>()> restartNow)> rootViewUpdateNotice(NavigatorKey &rootKey,
                                                                                   Clock &clock);

} // namespace kavrin
