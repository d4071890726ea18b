#pragma once

#include "features/batch/batch_needs.h"
#include "models/batch/zelta_session.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class ExportDataModel;
class Navigator;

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
void queueOpenExportSession(ProviderContainer &providers, Daw daw, QueueLog log = QueueLog::brief);

// The DAW the app works with now, as a queue entry names it.
Daw currentQueueDaw(ProviderContainer &providers);

// The app is busy from before `showOn` runs until the printing page, in queue mode, is left again
// from the navigator `showOn` gives (none: nothing is shown). The flag is cleared however
// `showOn` fails or the page fails to come; a run left going keeps it until it ends, and clears it
// itself.
QCoro::Task<> showPrintingPage(BatchNeeds needs, std::function<Navigator *()> showOn);

// The printing page over `over`'s navigator, the app busy meanwhile. Nothing is pushed once
// `over` is gone.
QCoro::Task<> showPrintQueue(QWidget *over, BatchNeeds needs);

} // namespace kavrin
