#pragma once

#include "models/batch/zelta_session.h"
#include "models/import/import_job.h"
#include "models/step_outcome.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kavrin {

// The work on DAW sessions that the Import and Export screens start: opening a queued session,
// the two import drivers and the small reads around them. The app fills these with the real
// operations; a test fills the ones its screen reaches. An empty entry fails with a StateError.
struct SessionServices {
    // BatchBoucer.openSession: opens the session file in its DAW and completes once the DAW is
    // ready or the wait has run out.
    std::function<QCoro::Task<>(QString sessionPath, Daw daw)> openSession;
    // What the DAW shows after an opening, to check it is the queued session: the Pro Tools
    // session's path, or the Logic Pro project's name; empty when nothing could be read.
    std::function<QCoro::Task<QString>(Daw daw)> shownSession;
    // The Pro Tools import driver (its dialogs only while `context` is shown) and the Logic Pro one:
    // each imports `job`, hands `report` what the engine reported as soon as it did, and tells what
    // its steps came to.
    std::function<QCoro::Task<ImportStepOutcomes>(QWidget *context, ImportJob job, ImportReportSink report)>
        sessionDialogImport;
    std::function<QCoro::Task<ImportStepOutcomes>(ImportJob job, ImportReportSink report)> sessionDialogImportLogic;
    // Brings the app itself to the front; never fails.
    std::function<QCoro::Task<>()> focusZelta;
    // Reads the open Logic Pro project's path into the session info; never fails for a script.
    std::function<QCoro::Task<>()> getLogicProjectPath;
    // A marketing event, once per installation; never fails.
    std::function<QCoro::Task<>(QString accessToken, QString eventName)> sendBrevoEvent;
};

[[noreturn]] void throwMissingService(const char *name);

// What an opening does when Pro Tools already shows the queued session: a queue run goes on with
// it as it is; a recall opens it again from its file, as the user asked.
enum class WhenShown { keep, openAgain };

// Opens a queued session by its path (unless `whenShown` keeps the one Pro Tools already shows at
// that same path), then checks what the DAW shows and fails with a Failure naming the session when
// it is not the queued one. A name never stands for a session: two "Mix" sessions in different
// folders are two sessions. Logic Pro tells only its project's name, so a Logic Pro session is
// always opened by its path and then checked by name. A refused opening fails with the DAW's reason.
QCoro::Task<> openQueuedSession(const SessionServices &services, QString sessionPath, QString sessionName, Daw daw,
                                WhenShown whenShown);

// Whether what `shownSession` read is the queued session.
bool showsQueuedSession(const QString &shown, const QString &sessionPath, const QString &sessionName, Daw daw);

// The entry, or a StateError naming it when this run has none.
template <typename Entry>
const Entry &requireService(const Entry &entry, const char *name) {
    if (!entry) {
        throwMissingService(name);
    }
    return entry;
}

} // namespace kavrin
