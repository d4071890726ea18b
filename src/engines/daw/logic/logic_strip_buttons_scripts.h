#pragma once

#include "base/async/errors.h"
#include "models/export/track_model.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kavrin {

class Preferences;

// The Mixer's x, y, width and height in screen points, as a strip pass reports it.
using MixerGeometry = std::array<int, 4>;

// What one AppleScript pass over the Mixer's strips reports.
struct StripPassResult {
    // The names of the strips whose button could not be set, in the order the pass met them.
    QStringList failed;
    std::optional<MixerGeometry> mixerGeometry;

    bool operator==(const StripPassResult &) const = default;
};

// The strips' buttons stayed out of reach after every attempt; the text tells the user how to fix
// the layout.
class LogicStripActionException : public Failure {
public:
    LogicStripActionException(QString action, QStringList failedNames);

    const QString &action() const { return action_; }
    const QStringList &failedNames() const { return failedNames_; }

private:
    QString action_;
    QStringList failedNames_;
};

// The strips a request is meant for: their names, or nothing for every strip.
using StripTargets = std::optional<QStringList>;
StripTargets stripTargets(const std::optional<std::vector<TrackModel>> &tracks);

// One pass setting `button` ("solo" or "mute") of the targeted strips to on or off. Every result is
// logged as one line behind a marker: "@@OK@@name", "@@ALREADY@@name", "@@SKIP@@name",
// "@@FAIL@@name|x|y", "@@MISSING@@name|error" and "@@MIXGEO@@x|y|width|height".
QString buildStripButtonPassScript(const QString &button, bool engaged, const StripTargets &targets);

// Reads a pass's standard error. A strip without the button counts as failed only when the pass had
// targets: in a pass over every strip it simply has nothing to set.
StripPassResult parseStripPass(const QString &stdErr, bool targeted);

// Where the user keeps the mouse tool the Mixer remediation falls back on.
inline constexpr auto kCliclickPathKey = "cliclickPath";
// The path the preferences name, when they name one; else LogicServices keeps its default.
std::optional<QString> cliclickPathSetting(const Preferences &preferences);

} // namespace kavrin
