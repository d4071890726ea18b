#pragma once

#include "core/models/batch/zelta_session.h"
#include "core/models/change_notifier.h"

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

class ImportSessionStateNotifier : public SessionQueueNotifier<ZeltaSessionImport> {};
class ExportSessionStateNotifier : public SessionQueueNotifier<ZeltaSessionExport> {};

} // namespace kavrin
