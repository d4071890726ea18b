#pragma once

#include <QString>

namespace kavrin {

// The suffix that tells the formats of one print apart in file names: the rate in kilohertz
// ("48k", "44-1k"; a rate below 1000 as it stands), "@" and the bit depth, e.g. "44-1k@24".
QString generateFormatSuffix(int sampleRate, int bitDepth);

} // namespace kavrin
