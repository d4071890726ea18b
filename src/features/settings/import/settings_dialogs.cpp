#include "features/settings/import/settings_dialogs.h"

#include "core/async/errors.h"
#include "core/utils/log.h"
#include "shared/shell/app_context.h"
#include "shared/shell/snack_bar.h"
#include "shared/theme/zelta_theme.h"

#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

void showSaveFailure(QWidget *dialog, const std::exception &error, AppContext &access) {
    const QString text = errorText(error);
    logDebug(u"Settings not saved: "_s + text, LogLevel::error);
    // On the dialog's own window: it covers the page, whose bars would sit under its veil.
    showSnackBar(dialog, SnackBar{.text = text, .background = appTheme(dialog).errorRed}, clockOf(access));
}

} // namespace kavrin
