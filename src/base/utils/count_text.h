#pragma once

#include <QString>

namespace kavrin {

// "1 print", "0 prints", "3 prints": a count with its noun, singular only for one.
QString countText(qsizetype count, const QString &singular, const QString &plural);

} // namespace kavrin
