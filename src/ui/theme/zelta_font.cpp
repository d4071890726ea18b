#include "ui/theme/zelta_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace kavrin {

using namespace Qt::StringLiterals;

QString chooseFontFamily(const QStringList &available) {
    // Closest first: the system font under its own and its public names, then the look-alikes.
    static const QStringList candidates = {
        QString::fromLatin1(kSystemFontFamily), u"SF Pro Text"_s, u"SF Pro"_s, u"Inter"_s,
        u"Helvetica Neue"_s, u"Helvetica"_s, u"Arial"_s, u"Noto Sans"_s, u"DejaVu Sans"_s,
    };
    for (const QString &family : candidates) {
        if (available.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return {};
}

QString zeltaFontFamily() {
#ifdef Q_OS_MACOS
    // Qt does not list the dot-named system family, but it resolves it.
    static const QString family = QString::fromLatin1(kSystemFontFamily);
#else
    static const QString family = chooseFontFamily(QFontDatabase::families());
#endif
    return family;
}

QFont zeltaFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    const QString family = zeltaFontFamily();
    if (!family.isEmpty()) {
        font.setFamilies({family});
    }
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

std::vector<QFont> keepFontsLoaded(std::vector<QFont> fonts) {
    for (const QFont &font : fonts) {
        // Measuring loads the font's engine into the font itself, which the copies returned share.
        QFontMetricsF(font).horizontalAdvance(u"Aa 0_"_s);
    }
    return fonts;
}

} // namespace kavrin
