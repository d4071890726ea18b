/*
 * Turns the DAW enums into fixed texts and back by using the enum value as an array index, so a
 * new member needs its text at the same position. A value outside the array makes at() throw,
 * while an unknown text gives an empty optional.
 */
#include "models/daw.h"

#include <array>

namespace kavrin {

namespace {

// In RunningDaw's order.
const std::array<QStringView, 4> runningCodes{u"none", u"logic", u"protools", u"all"};
// In Daw's order.
const std::array<QStringView, 2> displayNames{u"Pro Tools", u"Logic Pro"};

// The member whose text, in `texts`, is exactly `text`.
template <typename E, std::size_t N>
std::optional<E> memberOf(const std::array<QStringView, N> &texts, QStringView text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

} // namespace

QString dawDisplayName(Daw daw) { return displayNames.at(static_cast<std::size_t>(daw)).toString(); }

std::optional<Daw> dawFromDisplayName(QStringView name) { return memberOf<Daw>(displayNames, name); }

QString runningDawCode(std::optional<RunningDaw> daw) {
    return daw ? runningCodes.at(static_cast<std::size_t>(*daw)).toString() : QString();
}

// For example, "protools" is found at index 2 and gives RunningDaw::proTools.
std::optional<RunningDaw> runningDawFromCode(QStringView code) { return memberOf<RunningDaw>(runningCodes, code); }

} // namespace kavrin
