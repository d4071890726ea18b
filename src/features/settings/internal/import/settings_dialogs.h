#pragma once

#include <QCoroTask>

#include <exception>

class QWidget;

namespace kavrin {

struct AppContext;

// The detail dialogs of the import settings. Each opens over the window of `context` and
// completes when it has closed.
QCoro::Task<> showCustomInstrumentsDialog(QWidget *context, AppContext &access, int classIndex);
QCoro::Task<> showStripSilenceOverlay(QWidget *context, AppContext &access);
QCoro::Task<> showStripSilenceLogicOverlay(QWidget *context, AppContext &access);
QCoro::Task<> showStereoMonoConversionOverlay(QWidget *context, AppContext &access);

// A Save of one of these dialogs that failed: logged, and shown as a red bar on the dialog's own
// window, which stays open with the edits.
void showSaveFailure(QWidget *dialog, const std::exception &error, AppContext &access);

} // namespace kavrin
