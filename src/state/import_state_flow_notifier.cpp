/*
 * Sets the import progress flags and tells listeners.
 */
#include "state/import_state_flow_notifier.h"

#include "state/store_setters.h"

namespace kavrin {

void ImportStateFlowNotifier::setClassifying(bool flag) {
    setAndNotify(*this, isClassifying, flag);
}

void ImportStateFlowNotifier::setConvertingToMono(bool flag) {
    setAndNotify(*this, isConvertingToMono, flag);
}

// One notification covers both flags. Conversion ends up false here, although a new store starts
// with it true.
void ImportStateFlowNotifier::resetValues() {
    isClassifying = false;
    isConvertingToMono = false;
    notifyListeners();
}

} // namespace kavrin
