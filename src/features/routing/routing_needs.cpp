#include "features/routing/routing_needs.h"

#include "features/routing/internal/routing_action_buttons.h"
#include "ui/shell/app_context.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/zelta_app_bar.h"

namespace kavrin {

RoutingPageNeeds routingPageNeeds(AppContext &context) {
    return {.list = {.providers = context.providers,
                     .getOutputs = requireService(context.getOutputs, "getOutputs")},
            .clock = clockOf(context),
            .sidebar = [&context](QWidget *parent) -> QWidget * { return new Sidebar(context, parent); },
            // This form of the bar has no Routing switch: routing stays on while the page is up.
            .appBar = [&context](QWidget *parent) -> QWidget * {
                return new ZeltaAppBar(context, true, true, false, parent);
            },
            .actionButtons = [&context](QWidget *parent) { return new RoutingActionButtons(context, parent); }};
}

} // namespace kavrin
