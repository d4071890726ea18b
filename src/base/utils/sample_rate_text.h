#pragma once

#include <QString>

namespace kavrin {

// A rate in kHz as the app writes it everywhere: the decimal part is kept (44.1, 48.0, 22.05).
QString sampleRateText(double kHz);

} // namespace kavrin
