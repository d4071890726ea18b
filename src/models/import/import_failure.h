#pragma once

#include <QString>

namespace kavrin {

// One group of an import that didn't make it: its label and the raw error text, which the import
// driver turns into the user's message.
struct ImportFailure {
    QString name;
    QString error;

    bool operator==(const ImportFailure &) const = default;
};

} // namespace kavrin
