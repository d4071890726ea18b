#pragma once

#include "features/export/print_states.h"

#include <QWidget>

#include <functional>

namespace kavrin {

struct AppContext;
struct ZeltaSessionExport;

// One queued session on the printing page: position, name, prints and mix source, its state in
// the run, and, expanded, one row per selected print with its progress. Holds no state: the page
// builds it anew from the run on every rebuild.
class BatchSessionCard : public QWidget {
    Q_OBJECT
public:
    BatchSessionCard(AppContext &access, int index, const ZeltaSessionExport &session, const PrintRunView &run,
                     std::function<void()> onToggleExpanded, QWidget *parent = nullptr);
};

} // namespace kavrin
