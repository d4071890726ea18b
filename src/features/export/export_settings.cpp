/*
 * Replaces the working category list with fresh copies of the stored ones, then pushes the
 * settings page and waits until it is left.
 */
#include "features/export/export_settings.h"

#include "features/export/internal/export_settings_page.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"

namespace kavrin {

QCoro::Task<> showExportSettings(AppContext &context) {
    ProviderContainer &providers = context.providers;
    // The page edits copies, so nothing it does reaches a stored category before "Confirm".
    auto copies = std::make_shared<ExportCategoryList>();
    for (const auto &category : providers.read(exportCategoriesProvider)->categories()) {
        copies->push_back(ExportCategory::fromExportCategory(*category));
    }
    providers.read(tempExportCategoriesProvider)->setAllCategories(std::move(copies));

    // Looked up after the copies are stored, so a call that finds no navigator has still reset the
    // working list.
    Navigator *navigator = context.exportNavigatorKey.currentState();
    if (navigator == nullptr) {
        co_return;
    }
    auto *page = new ExportSettingsRoutePage(context);
    navigator->push(page);
    co_await waitForRouteLeft(page);
}

} // namespace kavrin
