#include "features/settings/settings_actions/confirm_sequence.h"

namespace kavrin {

// Stands in until the stored settings and the recolouring land with the Import track tab.
QCoro::Task<> runConfirmSequence(AppContext &) { co_return; }

} // namespace kavrin
