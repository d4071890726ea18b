/*
 * Builds a window that export category tests can work in without real dialogs or stored user
 * settings. The constructor points the context at the fakes, nests the navigators with a blank
 * export screen on the inner one, and fills the stored category list through the provider
 * container. Tests then act through the context and look at the results in the stores, the fakes
 * and the navigators.
 */
#pragma once

// The Export module's navigator inside the root one, with two stored export categories and the
// file dialogs, preferences and shown failures recorded.

#include "fake_file_dialogs.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "popup_calls.h"
#include "recording_error_presenter.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace kavrin::test {

struct ExportCategoriesRig {
    ExportCategoriesRig() {
        // The context keeps a pointer to a member of this rig, so the rig has to outlive whatever
        // uses the context.
        context.fileDialogs = &dialogs;
        context.errorPresenter = shown;
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator(&context.navigatorKey, &window);
        layout->addWidget(root);
        exportNavigator = new Navigator(&context.exportNavigatorKey);
        root->push(exportNavigator);
        exportScreen = new QWidget;
        exportScreen->setObjectName(QStringLiteral("exportScreen"));
        exportNavigator->push(exportScreen);

        auto list = std::make_shared<ExportCategoryList>();
        // Drums carries a colour, a match flag, a route and a tick; Bass gives just a name and id,
        // leaving the rest at the defaults.
        list->push_back(ExportCategory::create({.categoryName = QStringLiteral("Drums"),
                                                .id = QStringLiteral("drums-id"),
                                                .color = 0xFF0000CC,
                                                .match = true,
                                                .routeOutput = RouteOutput{QStringLiteral("Drum Bus"), QStringLiteral("bus")},
                                                .selected = true}));
        list->push_back(ExportCategory::create({.categoryName = QStringLiteral("Bass"), .id = QStringLiteral("bass-id")}));
        // Fills the stored list; the working list from working() is not set here.
        stored()->setAllCategories(list);
    }

    std::shared_ptr<ExportLocalData> stored() { return container.read(exportCategoriesProvider); }
    std::shared_ptr<ExportLocalData> working() { return container.read(tempExportCategoriesProvider); }
    std::shared_ptr<ExportDataModel> model() { return container.read(exportProvider); }

    // Follows the list's order, so a fresh rig gives Drums, then Bass.
    QStringList storedNames() {
        QStringList names;
        for (const auto &category : stored()->categories()) {
            names << category->categoryName;
        }
        return names;
    }

    // Declaration order matters from here: the container is built from the preferences and the
    // context from the container. Destruction runs backwards, so the window and its child widgets
    // go before the context they use.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    FakeFileDialogs dialogs;
    std::shared_ptr<RecordingErrorPresenter> shown = std::make_shared<RecordingErrorPresenter>();
    QTemporaryDir folder;
    QWidget window;
    Navigator *root = nullptr;
    Navigator *exportNavigator = nullptr;
    QWidget *exportScreen = nullptr;
    PopupCalls calls;
};

} // namespace kavrin::test
