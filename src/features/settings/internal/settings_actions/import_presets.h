#pragma once

#include "features/settings/settings_needs.h"
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kavrin {


// Import presets: the import settings and the instrument classes in a ".zelta" file.

// Writes the current settings and classes to a file the user picks in the save dialog, which
// proposes `presetName`. The preset name becomes the file's name only once the file is written;
// a failed write throws, naming the file, and leaves the name and any earlier file as they were.
QCoro::Task<> saveSettingsToFile(SettingsNeeds needs, QWidget *anchor, std::optional<QString> presetName = {});

// Reads a preset the user picks into the stores. The whole file is checked first: one that can't
// be read, is too large, isn't a JSON object, holds no valid class list or a setting of the wrong
// kind or out of its range throws, naming the file, the key and the reason, and changes nothing.
// An export preset is ignored without a word. A setting that is missing is logged and left as it
// is, so older presets still load.
QCoro::Task<> loadSettingsFromFile(SettingsNeeds needs, QWidget *anchor);

// The preset name a path stands for: its last part without any ".zelta".
QString presetNameFromPath(const QString &path);

} // namespace kavrin
