/*
 * Makes the drop-down for choosing an output: a picker button of the routing menu kind, tied to
 * the route outputs store and the caller's two callbacks.
 */
#include "features/routing/routing_destination_picker.h"

#include "features/kit/output_picker_button.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"

namespace kavrin {

QWidget *routingDestinationPicker(QWidget *anchor, ProviderContainer &providers,
                                  std::function<QCoro::Task<>()> onOpen,
                                  std::function<void(const RouteOutput &)> onSelect, const QString &label) {
    auto *button = new OutputPickerButton({.height = 34, .labelSize = 12, .gap = 6},
                                          {.kind = OutputMenuKind::routing,
                                           .routes = providers.read(routeOutputProvider),
                                           .maxSize = {},
                                           .onOpen = std::move(onOpen),
                                           .onSelect = std::move(onSelect)},
                                          anchor);
    // The label is given once, here; a routing row whose destination gets another name makes a new
    // picker instead.
    button->setLabel(label);
    return button;
}

} // namespace kavrin
