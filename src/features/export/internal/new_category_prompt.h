#pragma once

#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>

class QWidget;

namespace kavrin {

struct AppContext;

// The prompt that explains categories are made on the export categories page: "Cancel" (or a
// click outside) leaves everything as it was; "Add category" accepts.
class NewCategoryPrompt : public PopupBackdrop {
    Q_OBJECT
public:
    explicit NewCategoryPrompt(QWidget *parent = nullptr);
};

// Shows the prompt on the root navigator and completes when it has closed. On "Add category" the
// way to the categories page is started (goToExportSettings), not waited for.
QCoro::Task<> showDecisionDialog(QWidget *anchor, AppContext &context);

// Closes every dialog and page over the root navigator's first route (the print dialog closes as
// on a click outside it) and opens the export categories page; completes once that page closed.
QCoro::Task<> goToExportSettings(AppContext &context);

} // namespace kavrin
