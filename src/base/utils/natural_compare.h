#pragma once

#include <QString>

namespace kavrin {

// Orders names the way people count: runs of ASCII digits compare as numbers, other runs by
// UTF-16 code unit (case-sensitive), a number before text, and a name that runs out of runs first
// comes first. 'Kick 2' < 'Kick 10', 'Kick' < 'Kick 1', '1 Kick' < 'Kick', 'a007' == 'a7'.
// Digit runs of any length compare correctly. Negative, zero or positive like QString::compare.
int compareNatural(const QString &a, const QString &b);

} // namespace kavrin
