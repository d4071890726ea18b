#pragma once

#include "features/settings/settings_needs.h"
#include <QCoroTask>

#include <exception>

class QWidget;

namespace kavrin {


// The detail dialogs of the import settings. Each opens over the window of `anchor` and
// completes when it has closed.
QCoro::Task<> showCustomInstrumentsDialog(QWidget *anchor, SettingsNeeds needs, int classIndex);
QCoro::Task<> showStripSilenceOverlay(QWidget *anchor, SettingsNeeds needs);
QCoro::Task<> showStripSilenceLogicOverlay(QWidget *anchor, SettingsNeeds needs);
QCoro::Task<> showStereoMonoConversionOverlay(QWidget *anchor, SettingsNeeds needs);

// A Save of one of these dialogs that failed: logged, and shown as a red bar on the dialog's own
// window, which stays open with the edits.
void showSaveFailure(QWidget *dialog, const std::exception &error, const SettingsNeeds &needs);

} // namespace kavrin
