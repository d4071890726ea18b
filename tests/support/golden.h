#pragma once

#include <QString>

namespace kavrin::test {

// Compares `text` with tests/golden/<name>. With KAVRIN_UPDATE_GOLDEN=1 in the environment the
// file is written instead, so a deliberate change of a script is one reviewed diff.
void expectMatchesGolden(const QString &text, const QString &name);

} // namespace kavrin::test
