/*
 * Plain functions without state that keep the shown format's index inside its list and turn stored
 * audio values into picker entries.
 */
#include "features/export/internal/print_format_rules.h"

#include <array>

using namespace Qt::StringLiterals;

namespace kavrin {

int selectedIndexAfterRemoval(int removed, int selected) {
    if (removed == selected) {
        return removed > 0 ? removed - 1 : 0;
    }
    // With 3 shown, removing 1 gives 2, while removing 5 leaves 3.
    return removed < selected ? selected - 1 : selected;
}

int clampedFormatIndex(int index, int count) {
    if (count <= 0 || index < 0) {
        return 0;
    }
    return index >= count ? count - 1 : index;
}

int shownSampleRate(int hertz) {
    static constexpr std::array rates{44100, 48000, 88200, 96000, 176400, 192000};
    for (const int rate : rates) {
        // Integer division: 47999 gives 47, matches nothing and falls to the default.
        if (rate / 1000 == hertz / 1000) {
            return rate;
        }
    }
    return 48000;
}

QString bitDepthLabel(int bits) { return QString::number(bits) + u" Bit"_s; }

} // namespace kavrin
