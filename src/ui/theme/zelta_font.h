#pragma once

#include <QFont>
#include <QStringList>

#include <vector>

class QWidget;

namespace kavrin {

// The font family the app asks for first: the macOS system font.
inline constexpr auto kSystemFontFamily = ".AppleSystemUIFont";

// The first of the system font and its close sans-serif stand-ins that `available` holds, or an
// empty text when none is there (the platform's default font then stays).
QString chooseFontFamily(const QStringList &available);

// chooseFontFamily over the families installed on this machine (looked up once).
QString zeltaFontFamily();

// The app font at a size in pixels (the toolkit's logical points) and weight.
QFont zeltaFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Opens the fonts now (their files read, their shaping readied) and keeps them open while the
// fonts returned live: the first text measured in a font otherwise pays a few milliseconds for
// it, on whatever turn first shows that text.
std::vector<QFont> keepFontsLoaded(std::vector<QFont> fonts);

} // namespace kavrin
