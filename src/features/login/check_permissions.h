#pragma once

#include "shared/shell/placeholder_page.h"

namespace kavrin {

struct AppContext;

// Stands in for the sign-in screen while the Accessibility or Automation permission is missing.
class CheckPermissions : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CheckPermissions(AppContext &context, QWidget *parent = nullptr);
};

} // namespace kavrin
