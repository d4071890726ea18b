#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kavrin {

class ProcessRunner;

// What the print-name dialog answers when the user cancels it.
inline constexpr char trackNameCancelled[] = "ZELTAERROR";

// The app bundle's icon beside the running executable ("<bundle>/Contents/Resources/AppIcon.icns"),
// or none when the executable is not inside a bundle or the icon is missing.
std::optional<QString> trackNameDialogIcon(const QString &executablePath);

// The system dialog "Name your print"; the icon enters only as an escaped string literal.
QString _buildTrackNameDialogScript(const std::optional<QString> &iconPath);

// Asks for a print name: the typed text trimmed, trackNameCancelled, or "" (an empty name or a
// failed script). Waits as long as the user takes.
QCoro::Task<QString> setTrackNameExport(ProcessRunner &processes, QString executablePath);

} // namespace kavrin
