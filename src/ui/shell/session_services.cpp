/*
 * Opens a queued session in its DAW and confirms the result by reading back what the DAW shows.
 * The early exit and the final check share showsQueuedSession, which compares names for Logic Pro
 * and paths otherwise.
 */
#include "ui/shell/session_services.h"

#include "base/async/errors.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Works on the text alone: "/a//b/../Mix" becomes "/a/Mix", while links on disk are not resolved.
QString cleanPath(const QString &path) { return path.isEmpty() ? path : QDir::cleanPath(path); }

} // namespace

// An empty `shown` never matches, so an unreadable session counts as not opened.
bool showsQueuedSession(const QString &shown, const QString &sessionPath, const QString &sessionName, Daw daw) {
    if (daw == Daw::logicpro) {
        return !shown.isEmpty() && shown == sessionName;
    }
    return !shown.isEmpty() && cleanPath(shown) == cleanPath(sessionPath);
}

QCoro::Task<> openQueuedSession(const SessionServices &services, QString sessionPath, QString sessionName, Daw daw,
                                WhenShown whenShown) {
    // Copied: the services may be replaced while the DAW works.
    const auto shownSession = requireService(services.shownSession, "shownSession");
    const auto openSession = requireService(services.openSession, "openSession");
    if (daw == Daw::protools && whenShown == WhenShown::keep) {
        const QString before = co_await shownSession(daw);
        if (showsQueuedSession(before, sessionPath, sessionName, daw)) {
            co_return;
        }
    }
    co_await openSession(sessionPath, daw);
    // openSession also completes when its wait runs out, so its return proves nothing yet.
    const QString shown = co_await shownSession(daw);
    if (!showsQueuedSession(shown, sessionPath, sessionName, daw)) {
        throw Failure((daw == Daw::logicpro ? u"Logic Pro did not open \""_s : u"Pro Tools did not open \""_s) +
                      sessionName + u"\""_s);
    }
}

} // namespace kavrin
