#pragma once

#include "core/models/route_output.h"
#include "shared/shell/placeholder_page.h"

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class ExportDataModel;
struct AppContext;

// The Export module's root screen. `data` is a recalled queued session (none: the current
// export settings); with openCreateCustomPrint the print dialog opens at start.
class ExportMain : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                        bool openCreateCustomPrint = false,
                        std::optional<std::vector<RouteOutput>> routes = {},
                        QWidget *parent = nullptr);

    const std::shared_ptr<ExportDataModel> &data() const { return data_; }
    bool openCreateCustomPrint() const { return openCreateCustomPrint_; }
    const std::optional<std::vector<RouteOutput>> &routes() const { return routes_; }

private:
    std::shared_ptr<ExportDataModel> data_;
    bool openCreateCustomPrint_;
    std::optional<std::vector<RouteOutput>> routes_;
};

} // namespace kavrin
