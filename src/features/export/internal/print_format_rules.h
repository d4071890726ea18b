#pragma once

#include <QString>

namespace kavrin {

// The most formats the audio format card lets a run hold.
inline constexpr int kMaxAudioFormats = 6;

// Which format stays shown after format `removed` went: the one before a removed shown format
// (the first when it was the first), the same format, one place earlier, when an earlier one went.
int selectedIndexAfterRemoval(int removed, int selected);

// A stored index brought back into a list of `count` formats: the last one when past the end, the
// first when negative or when the list is empty.
int clampedFormatIndex(int index, int count);

// The sample-rate entry a stored rate shows as: the first of the six whose whole kilohertz match
// (44100 and 44000 both show 44.1 kHz), 48000 when none does. The stored rate itself is kept.
int shownSampleRate(int hertz);

// "24 Bit"; also for a depth the picker has no entry for, taken from a session.
QString bitDepthLabel(int bits);

} // namespace kavrin
