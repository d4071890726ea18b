#pragma once

#include "shared/shell/placeholder_page.h"

namespace kavrin {

struct AppContext;

// The first-run tour; it ends in the shell.
class Onboarding : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Onboarding(AppContext &context, QWidget *parent = nullptr);
};

} // namespace kavrin
