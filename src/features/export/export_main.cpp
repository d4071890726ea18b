#include "features/export/export_main.h"

#include "core/models/export/export_data_model.h"
#include "features/batch/batch_sessions.h"
#include "shared/shell/zelta_app_bar.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

ExportMain::ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data,
                       bool openCreateCustomPrint, std::optional<std::vector<RouteOutput>> routes,
                       QWidget *parent)
    : PlaceholderPage(u"ExportMain"_s, parent), data_(std::move(data)),
      openCreateCustomPrint_(openCreateCustomPrint), routes_(std::move(routes)) {
    setHeader(new ZeltaAppBar(context, true, true, true, this));
    // The queued sessions sit between the app bar and the print list.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, new BatchSessions(context, this));
}

} // namespace kavrin
