#pragma once

#include "shared/shell/placeholder_page.h"

namespace kavrin {

struct AppContext;

// Where the import list's "Set routing outputs" leads: destinations per class and track.
class RoutingPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RoutingPage(AppContext &context, QWidget *parent = nullptr);
};

} // namespace kavrin
