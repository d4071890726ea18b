#pragma once

#include <QCoroTask>
#include <QString>

namespace kavrin {

struct AppContext;

// The Mac's serial number for an analytics event of a queue run; empty when it cannot be read:
// analytics never holds up the run.
QCoro::Task<QString> serialForAnalytics(AppContext &context);
// The marketing event `eventName` for the signed-in user, not waited for; without a user, a log line.
void sendClickedEvent(AppContext &context, const QString &eventName);

} // namespace kavrin
