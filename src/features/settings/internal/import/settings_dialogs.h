#pragma once

#include <QCoroTask>

#include <exception>

class QWidget;

namespace kavrin {

struct AppContext;

// The detail dialogs of the import settings. Each opens over the window of `anchor` and
// completes when it has closed.
QCoro::Task<> showCustomInstrumentsDialog(QWidget *anchor, AppContext &context, int classIndex);
QCoro::Task<> showStripSilenceOverlay(QWidget *anchor, AppContext &context);
QCoro::Task<> showStripSilenceLogicOverlay(QWidget *anchor, AppContext &context);
QCoro::Task<> showStereoMonoConversionOverlay(QWidget *anchor, AppContext &context);

// A Save of one of these dialogs that failed: logged, and shown as a red bar on the dialog's own
// window, which stays open with the edits.
void showSaveFailure(QWidget *dialog, const std::exception &error, AppContext &context);

} // namespace kavrin
