#pragma once

#include "features/export/internal/print_states.h"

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
    // How the session stands in the run; `none` is a session the run has not reached.
    enum class State { none, opening, failed, completed, active };

    BatchSessionCard(AppContext &context, int index, const ZeltaSessionExport &session, const PrintRunView &run,
                     std::function<void()> onToggleExpanded, QWidget *parent = nullptr);

    // The state the card is coloured by: failed, then completed, then opening or active.
    State colorState() const { return colorState_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    State colorState_ = State::none;
};

} // namespace kavrin
