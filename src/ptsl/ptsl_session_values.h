#pragma once

#include <QString>

namespace kavrin {

// Pro Tools' session texts as numbers: "SR_48000" is 48000, "Bit24" 24 and "Bit32Float" 32;
// anything unreadable is 0.
int ptslSampleRateValue(const QString &text);
int ptslBitDepthValue(const QString &text);

} // namespace kavrin
