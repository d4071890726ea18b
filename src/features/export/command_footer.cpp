/*
 * Names the footer widget and keeps the app context by reference, so the context must outlive it.
 */
#include "features/export/command_footer.h"

namespace kavrin {

CommandFooter::CommandFooter(AppContext &access, const QString &hostText, QWidget *parent)
    : QWidget(parent), access_(access) {
    Q_UNUSED(hostText);
    setObjectName(QStringLiteral("CommandFooter"));
}

} // namespace kavrin
