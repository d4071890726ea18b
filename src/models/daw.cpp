#include "models/daw.h"

#include <array>

namespace kavrin {

namespace {

// In RunningDaw's order.
const std::array<QStringView, 4> runningCodes{u"none", u"logic", u"protools", u"all"};

} // namespace

QString runningDawCode(std::optional<RunningDaw> daw) {
    return daw ? runningCodes.at(static_cast<std::size_t>(*daw)).toString() : QString();
}

std::optional<RunningDaw> runningDawFromCode(QStringView code) {
    for (std::size_t i = 0; i < runningCodes.size(); ++i) {
        if (runningCodes[i] == code) {
            return static_cast<RunningDaw>(i);
        }
    }
    return std::nullopt;
}

} // namespace kavrin
