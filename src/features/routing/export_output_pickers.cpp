#include "features/routing/export_output_pickers.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_outputs.h"
#include "features/kit/output_picker_button.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"

#include <QPointer>
#include <QStringList>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kShortLength = 16;
// Both twins' menus are at most this wide; the category's also at most kMenuHeight high.
constexpr int kMenuWidth = 240;
constexpr int kMenuHeight = 400;

QString listText(const std::vector<RouteOutput> &outputs) {
    QStringList texts;
    for (const RouteOutput &output : outputs) {
        texts << output.toString();
    }
    return u"["_s + texts.join(u", "_s) + u"]"_s;
}

// Free coroutines with their arguments by value: the lambda that started them may be gone before
// the read ends; the button's going ends them at their wait.
QCoro::Task<> openOutputCategory(ProviderContainer &providers, NavigatorKey &root, OutputPickerButton *button,
                                 std::function<void()> rebuild) {
    // The button's: once it went, nothing of it is touched after the read.
    const CancellationToken owned = button->token();
    const auto routes = providers.read(routeOutputProvider);
    logDebug(listText(routes->routeOutputsExport));
    if (!routes->routeOutputsExport.empty()) {
        co_return;
    }
    try {
        co_await whileOwned(owned, providers.read(dawOutputsProvider)
                                       ->getOutputsExportSettings(dawViewOf(root, root.currentState()),
                                                                  providers.read(utilityStatesProvider), routes));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // The open menu says why it stays empty; an empty list alone would claim there are none.
        logDebug(u"The export outputs could not be read: "_s + errorText(error), LogLevel::error);
        if (button->openMenu()) {
            button->openMenu()->body()->showReadFailure(errorText(error));
        }
        co_return;
    }
    if (rebuild) {
        rebuild();
    }
}

QCoro::Task<> openMixSource(ProviderContainer &providers) {
    const auto routes = providers.read(routeOutputProvider);
    if (routes->isRoutingActive || !routes->routeOutputsExport.empty()) {
        co_return;
    }
    co_await providers.read(dawOutputsProvider)->getOutputsExport(providers);
}

QString mixSourceLabel(const ExportDataModel &data) {
    return data.routeOutput ? data.routeOutput->getDisplayName() : QString();
}

QString categoryLabel(const ExportCategory &category) {
    return category.routeOutput ? shortOutputLabel(category.routeOutput->getDisplayName()) : QString();
}

// One twin over the export list. A choice goes through `write` (no notification), relabels the
// button and then runs the caller's rebuild, which may drop the button. The label follows `source`.
QWidget *exportTwin(QWidget *anchor, ProviderContainer &providers, OutputPickerLook look, QSize maxSize,
                    std::function<QCoro::Task<>(OutputPickerButton *)> onOpen,
                    std::function<void(const RouteOutput &)> write, std::function<QString()> labelNow,
                    std::shared_ptr<ChangeNotifier> source, std::function<void()> rebuild) {
    auto button = std::make_shared<QPointer<OutputPickerButton>>();
    auto *picker = new OutputPickerButton(
        look,
        {.kind = OutputMenuKind::exportOutputs,
         .routes = providers.read(routeOutputProvider),
         .maxSize = maxSize,
         .onOpen = [button, onOpen] { return onOpen(button->data()); },
         .onSelect =
             [button, write, labelNow, rebuild](const RouteOutput &output) {
                 write(output);
                 if (*button) {
                     (*button)->setLabel(labelNow());
                 }
                 if (rebuild) {
                     rebuild();
                 }
             }},
        anchor);
    *button = picker;
    picker->setLabel(labelNow());
    picker->subscriptions().listen(source, [picker, labelNow] { picker->setLabel(labelNow()); });
    return picker;
}

} // namespace

QString shortOutputLabel(const QString &displayName) {
    return displayName.size() > kShortLength ? displayName.left(kShortLength) + u"..."_s : displayName;
}

QWidget *selectOutputCategory(QWidget *anchor, ProviderContainer &providers, NavigatorKey &root,
                              std::shared_ptr<ExportCategory> category, std::function<void()> rebuild) {
    ProviderContainer *stores = &providers;
    NavigatorKey *rootKey = &root;
    return exportTwin(
        anchor, providers, {.height = 34, .labelSize = 12, .gap = 0}, {kMenuWidth, kMenuHeight},
        [stores, rootKey, rebuild](OutputPickerButton *button) {
            return openOutputCategory(*stores, *rootKey, button, rebuild);
        },
        [category](const RouteOutput &output) { category->routeOutput = output; },
        [category] { return categoryLabel(*category); }, category, rebuild);
}

QWidget *selectMixSourcePrint(QWidget *anchor, ProviderContainer &providers, std::function<void()> rebuild) {
    const auto data = providers.read(exportProvider);
    ProviderContainer *stores = &providers;
    return exportTwin(
        anchor, providers, {.height = 38, .labelSize = 13, .gap = 5}, {kMenuWidth, QWIDGETSIZE_MAX},
        [stores](OutputPickerButton *) { return openMixSource(*stores); },
        [data](const RouteOutput &output) { data->routeOutput = output; }, [data] { return mixSourceLabel(*data); },
        data, rebuild);
}

} // namespace kavrin
