#include "features/settings/internal/import/settings_dialogs.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "features/settings/settings_needs.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"

#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

void showSaveFailure(QWidget *dialog, const std::exception &error, const SettingsNeeds &needs) {
    const QString text = errorText(error);
    logDebug(u"Settings not saved: "_s + text, LogLevel::error);
    // On the dialog's own window: it covers the page, whose bars would sit under its veil.
    showSnackBar(dialog, SnackBar{.text = text, .background = appTheme(dialog).errorRed}, needs.clock);
}

} // namespace kavrin
