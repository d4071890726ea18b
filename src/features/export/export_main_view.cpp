/*
 * Sets up the prints view as a bare named widget that holds the app context by reference.
 */
#include "features/export/export_main_view.h"

namespace kavrin {

ExportMainView::ExportMainView(AppContext &access, bool fromRecall, QWidget *parent)
    : QWidget(parent), access_(access), fromRecall_(fromRecall) {
    setObjectName(QStringLiteral("ExportMainView"));
}

QCoro::Task<> initData(AppContext &access) {
    Q_UNUSED(access);
    co_return;
}

} // namespace kavrin
