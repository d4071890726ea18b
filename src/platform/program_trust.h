#pragma once

#include <QString>

#include <optional>

namespace kavrin {

// Why a companion program must not be started, or nothing when it may. Until the updater records
// a digest per staged file, a program is trusted when nobody but the user could have put it there:
// a regular file (not a link), executable, owned by the user, writable neither by the group nor by
// others, in a folder that others can't write to either.
std::optional<QString> untrustedProgramReason(const QString &path);

} // namespace kavrin
