#pragma once

#include "models/batch/zelta_session.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace kavrin {

class ExportDataModel;
struct AppContext;

// A deep copy of export data through its JSON form. When the copy came out without the audio
// formats the source has, it gets copies of them: never the source's own objects, which the
// print dialog goes on editing.
std::shared_ptr<ExportDataModel> copyExportData(const ExportDataModel &source);
// The same repair on a copy made elsewhere.
void restoreFormatCopies(ExportDataModel &copy, const ExportDataModel &source);

// Queues the session open now for printing: the print dialog's audio formats go into the
// export data, and the queue gets a deep copy of that data and of the export route outputs under
// the session's name and path (an entry with that path is replaced).
// `steps` also logs each step of the copy, as the session chooser's "Print queue" does.
enum class QueueLog { brief, steps };
void queueOpenExportSession(AppContext &context, Daw daw, QueueLog log = QueueLog::brief);

// The DAW the app works with now, as a queue entry names it.
Daw currentQueueDaw(AppContext &context);

// The app is busy while the printing page, in queue mode, is over `over`'s navigator; the flag
// is cleared however the page leaves or fails to come. Nothing is pushed once `over` is gone.
QCoro::Task<> showPrintQueue(QWidget *over, AppContext &context);

} // namespace kavrin
