#pragma once

#include "shared/shell/placeholder_page.h"

namespace kavrin {

struct AppContext;

// The printing page, until the real one lands: its name, the app bar and "Back". In queue mode it
// would print every queued export session in turn.
class ExportedPrints : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ExportedPrints(AppContext &context, bool queueMode = true, QWidget *parent = nullptr);
    bool queueMode() const { return queueMode_; }

private:
    bool queueMode_;
};

} // namespace kavrin
