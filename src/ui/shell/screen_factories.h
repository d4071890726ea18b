#pragma once

#include "models/route_output.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kavrin {

class ExportDataModel;
struct AppContext;

// How the shell reaches the screens it opens. The screens live above the shell, so the app fills
// this table and the shell only calls it; a test fills in the entries it uses. An empty entry
// fails with a StateError naming the screen.
struct ScreenFactories {
    // Full pages; the caller puts the page on a navigator, which takes it.
    std::function<QWidget *(AppContext &context, bool needImportDialog)> home;
    std::function<QWidget *(AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                            std::optional<std::vector<RouteOutput>> routes)>
        exportMain;
    std::function<QWidget *(AppContext &context, std::optional<QString> token)> login;
    std::function<QWidget *(AppContext &context)> onboarding;
    // The printing page; in queue mode it prints every queued export session in turn.
    std::function<QWidget *(AppContext &context, bool queueMode)> exportedPrints;

    // Push their page themselves. The settings page completes once it has been closed, the export
    // settings page once it is pushed.
    std::function<QCoro::Task<>(AppContext &context)> showSettings;
    std::function<QCoro::Task<>(AppContext &context)> showExportSettings;

    // The session choosers: each starts its chooser over the root navigator and returns at once.
    using SessionDialog = std::function<void(QWidget *over, AppContext &context)>;
    SessionDialog sessionDialogProTools;
    SessionDialog sessionDialogLogicPro;
    SessionDialog sessionDialogNone;
    SessionDialog sessionDialogAll;
    // The next session of a batch import.
    SessionDialog sessionDialogProToolsBatchImport;
    // The print queue's chooser, which the print settings' "Add to queue" starts.
    SessionDialog sessionDialogProToolsBatch;
};

[[noreturn]] void throwMissingScreen(const char *name);

// The entry, or a StateError naming the screen when this run has none.
template <typename Factory>
const Factory &requireScreen(const Factory &factory, const char *name) {
    if (!factory) {
        throwMissingScreen(name);
    }
    return factory;
}

} // namespace kavrin
