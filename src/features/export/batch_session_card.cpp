/*
 * Shows the queued session's name in a label inside a column that fills the card. The label holds
 * its own text, so the session needn't outlive the constructor.
 */
#include "features/export/batch_session_card.h"

#include "core/models/batch/zelta_session.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavrin {

BatchSessionCard::BatchSessionCard(AppContext &access, int index, const ZeltaSessionExport &session,
                                   const PrintRunView &run, std::function<void()> onToggleExpanded, QWidget *parent)
    : QWidget(parent) {
    Q_UNUSED(access);
    Q_UNUSED(index);
    Q_UNUSED(run);
    Q_UNUSED(onToggleExpanded);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(session.sessionName, this));
}

} // namespace kavrin
