#pragma once

#include "models/batch/zelta_session.h"
#include "models/change_notifier.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kavrin {

// A queue of sessions for a batch run, in arrival order; the session path identifies an entry.
template <typename Entry>
class SessionQueueNotifier : public ChangeNotifier {
public:
    std::vector<Entry> sessions;

    // A session queued again takes its old place.
    void addSession(Entry entry) {
        const auto queued = std::find_if(sessions.begin(), sessions.end(), [&](const Entry &session) {
            return session.sessionPath == entry.sessionPath;
        });
        if (queued != sessions.end()) {
            *queued = std::move(entry);
        } else {
            sessions.push_back(std::move(entry));
        }
        notifyListeners();
    }

    void clearSessions() {
        sessions.clear();
        notifyListeners();
    }

    // An index outside the queue changes nothing and tells nobody.
    void removeAt(int index) {
        if (index < 0 || index >= int(sessions.size())) {
            return;
        }
        sessions.erase(sessions.begin() + index);
        notifyListeners();
    }
};

class ImportSessionStateNotifier : public SessionQueueNotifier<ZeltaSessionImport> {
public:
    // A session queued again takes its old place. The same work queued again keeps its done
    // mark, so it is never imported twice; changed work, or a session that failed, goes back to
    // pending.
    void addSession(ZeltaSessionImport entry) {
        const auto queued = std::find_if(sessions.begin(), sessions.end(), [&](const ZeltaSessionImport &session) {
            return session.sessionPath == entry.sessionPath;
        });
        if (queued != sessions.end() && queued->outcome == ZeltaSessionImport::Outcome::done &&
            queued->data.isSameWork(entry.data)) {
            entry.outcome = ZeltaSessionImport::Outcome::done;
        }
        SessionQueueNotifier::addSession(std::move(entry));
    }

    // Marks the entry of `sessionPath`; none such (deleted meanwhile) changes nothing.
    void recordOutcome(const QString &sessionPath, ZeltaSessionImport::Outcome outcome, QString failure = {},
                       ImportStepOutcomes steps = {}) {
        for (ZeltaSessionImport &session : sessions) {
            if (session.sessionPath == sessionPath) {
                session.outcome = outcome;
                session.failure = std::move(failure);
                session.steps = std::move(steps);
                notifyListeners();
                return;
            }
        }
    }
};
class ExportSessionStateNotifier : public SessionQueueNotifier<ZeltaSessionExport> {};

} // namespace kavrin
