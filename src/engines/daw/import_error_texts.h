#pragma once

#include <QString>

namespace kavrin {

// What the user is told for a failed group import, from its raw error text (a PTSL error JSON, an
// exception text, or either inside the other). Never empty.
QString humanizeImportError(const QString &raw);

// The text a failure shows the user: a Pro Tools that can't be reached (quit, or gone mid-run,
// which gRPC reports as UNAVAILABLE) in plain words; any other text as it is. The log keeps `raw`.
QString failureTextForUser(const QString &raw);

// The value of `"field": "..."` in `raw`, read without parsing JSON since the text may not be JSON
// at all; escaped quotes are kept, escaped line breaks become blanks, the value is trimmed of
// blanks. "" when the field isn't there.
QString _extractField(const QString &raw, const QString &field);

} // namespace kavrin
