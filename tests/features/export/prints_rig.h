#pragma once

// What the prints view, its table and the command footer live in during a test: the stores in a
// container of their own, a root navigator for the alerts and dialogs, and the export model.

#include "fake_clock.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "recording_error_presenter.h"
#include "recording_global_hotkeys.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kavrin::test {

using namespace Qt::StringLiterals;

// A session track; `folder` makes it a routing folder.
inline TrackModel printTrack(const QString &name, bool selected = true, bool folder = false) {
    return TrackModel({.name = name, .selected = selected, .type = folder ? TrackType::routingFolder : TrackType::audio});
}

struct PrintRow {
    QString name;
    std::vector<TrackModel> tracks = {printTrack(u"Kick"_s)};
    bool selected = false;
    bool favorite = false;
    // One category, ticked or not; none: no categories at all.
    std::optional<bool> categorySelected = true;
    bool solo = true;
    bool individual = false;
    Channel channel = Channel::stereo;
};

inline std::shared_ptr<PrintModel> makePrint(const PrintRow &row) {
    auto categories = std::make_shared<ExportCategoryList>();
    if (row.categorySelected) {
        categories->push_back(ExportCategory::create({.categoryName = u"Drums"_s, .id = u"drums"_s,
                                                      .selected = *row.categorySelected}));
    }
    return PrintModel::create({.format = FormatModel{.channel = row.channel, .individualTracks = row.individual},
                               .name = row.name,
                               .selected = row.selected,
                               .tracks = row.tracks,
                               .categories = categories,
                               .favorite = row.favorite,
                               .isSetSoloExport = row.solo});
}

// A window with the root navigator; the widget under test goes on its first page.
class PrintsRig : public ::testing::Test {
protected:
    PrintsRig() {
        context.clock = &clock;
        context.errorPresenter = errors;
        context.globalHotkeys = &hotkeys;
        context.screens.sessionDialogNone = [this](QWidget *, AppContext &) { ++sessionChoosers; };
        root.resize(1000, 640);
    }

    // Puts `widget` on a page of the root navigator and shows the window.
    template <typename W>
    W *place(W *widget) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(10, 10, 10, 10);
        column->addWidget(widget, 1);
        root.push(page);
        showForInput(root);
        settle();
        return widget;
    }

    std::shared_ptr<PrintModel> add(const PrintRow &row) {
        auto print = makePrint(row);
        model->addPrint(print);
        return print;
    }

    // Lets queued rebuilds, resumed waiters and deletions happen.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static void click(QWidget *widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, widget->rect().center());
        settle();
    }

    // The pop-up on top of the root navigator, if it is of that kind.
    template <typename Popup>
    Popup *popup() const {
        return root.findChild<Popup *>(QString(), Qt::FindChildrenRecursively);
    }

    // The stored favourites as JSON; null when the key is absent.
    nlohmann::json storedFavorites() const {
        const auto text = preferences->getString(u"favoritePrints"_s);
        return text ? nlohmann::json::parse(text->toStdString()) : nlohmann::json();
    }
    std::vector<std::string> storedFavoriteNames() const {
        std::vector<std::string> names;
        for (const auto &entry : storedFavorites()) {
            names.push_back(entry.at("name").get<std::string>());
        }
        return names;
    }

    InstalledTheme theme;
    FakeClock clock{FakeClock::Mode::manual};
    RecordingGlobalHotkeys hotkeys;
    std::shared_ptr<RecordingErrorPresenter> errors = std::make_shared<RecordingErrorPresenter>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer providers{preferences};
    AppContext context{providers};
    std::shared_ptr<ExportDataModel> model = providers.read(exportProvider);
    std::shared_ptr<UtilityStates> utility = providers.read(utilityStatesProvider);
    std::shared_ptr<SessionInfoNotifier> sessionInfo = providers.read(sessionInfoProvider);
    std::shared_ptr<RouteOutputNotifier> routes = providers.read(routeOutputProvider);
    Navigator root{&context.navigatorKey};
    int sessionChoosers = 0;
};

} // namespace kavrin::test
