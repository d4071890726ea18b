#pragma once

#include "models/enum_names.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace kavrin {

// One DAW: the one the app works with (UtilityStates::currentDaw), a queued session belongs to, an
// automation back-end drives or a colour style follows.
enum class Daw { protools, logicpro };

// As a queued session names it ("protools", "logicpro"); text form "Daw.protools".
template <>
struct EnumNames<Daw> {
    static constexpr std::string_view type = "Daw";
    static constexpr std::array<std::string_view, 2> names{"protools", "logicpro"};
};

// The DAW's own name, as the screens show it and analytics carry it ("current_daw"): "Pro Tools",
// "Logic Pro".
QString dawDisplayName(Daw daw);
// The name read back, exactly; any other text is no DAW.
std::optional<Daw> dawFromDisplayName(QStringView name);

// The DAWs found running. The app holds it as std::optional<RunningDaw>: empty until the first
// detection, and a failed detection is an empty result.
enum class RunningDaw { none, logic, proTools, both };

// Text form "RunningDaw.proTools", as the detection logs it.
template <>
struct EnumNames<RunningDaw> {
    static constexpr std::string_view type = "RunningDaw";
    static constexpr std::array<std::string_view, 4> names{"none", "logic", "proTools", "both"};
};

// The running-DAW code analytics and the logs carry: "none", "logic", "protools", "all" (both);
// empty before any detection.
QString runningDawCode(std::optional<RunningDaw> daw);
// The code read back; any other text (the empty one included) is no detection.
std::optional<RunningDaw> runningDawFromCode(QStringView code);

} // namespace kavrin
