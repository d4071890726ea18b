#pragma once

#include "models/change_notifier.h"

namespace kavrin {

// The progress flags of the import list: classification and stereo-to-mono conversion.
class ImportStateFlowNotifier : public ChangeNotifier {
public:
    bool isClassifying = false;
    // Starts set: the list waits for the first conversion pass to clear it.
    bool isConvertingToMono = true;

    void setClassifying(bool flag);
    void setConvertingToMono(bool flag);
    void resetValues();
};

} // namespace kavrin
