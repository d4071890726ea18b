#pragma once

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// The detail dialogs of the import settings. Each opens over the window of `context` and
// completes when it has closed.
QCoro::Task<> showCustomInstrumentsDialog(QWidget *context, AppContext &access, int classIndex);
QCoro::Task<> showStripSilenceOverlay(QWidget *context, AppContext &access);
QCoro::Task<> showStripSilenceLogicOverlay(QWidget *context, AppContext &access);
QCoro::Task<> showStereoMonoConversionOverlay(QWidget *context, AppContext &access);

} // namespace kavrin
