/*
 * Pins the colours, fonts and theme lookup that widgets rely on, and drives a clickable row with
 * real input events. The colour tests work from contrast figures: text and swatch edges must stand
 * out from their background, over whole palettes and several surfaces. The theme tests build a
 * theme, turn it into a Qt palette and compare exact values, then install it and read it back
 * through the application and through nested widgets. Colours are mostly compared as ARGB numbers,
 * so a change in transparency alone fails too.
 */
#include "models/import/instrument_catalogue.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"
#include "ui/theme/zelta_tile.h"
#include "widget_harness.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The digits run alpha, red, green, blue, as in the literals below. Leading zeros are not padded,
// so an alpha below 0x10 gives fewer than eight digits.
std::string hex(const QColor &c) { return QString::number(c.rgba(), 16).toStdString(); }

TEST(ReadableTextColor, WhiteOnDarkAndSoftBlackOnLight) {
    const QColor white = Qt::white;
    const QColor softBlack = QColor::fromRgba(0xDD000000);
    // The switch from white to soft black lies between the two greys: with (L + 0.05)² at about
    // 0.137 white is still expected, and at about 0.153 soft black. Moving either grey further
    // away would loosen the test.
    const struct {
        QRgb background;
        QColor expected;
    } cases[] = {
        {0xFFFF4402, white},     // the brand accent: L ≈ 0.254, (L + 0.05)² ≈ 0.092
        {0xFFFFFFFF, softBlack}, // (1.05)² = 1.1025
        {0xFF000000, white},
        {0xFF1E1E1E, white},
        {0xFFFFEB3B, softBlack}, // a light yellow
        {0xFF9E9E9E, softBlack}, // just above the line: (L + 0.05)² ≈ 0.153
        {0xFF969696, white},     // just below it: ≈ 0.137
        {0x00FFFFFF, softBlack}, // alpha does not make a colour dark
    };
    for (const auto &c : cases) {
        // Comparing the ARGB values keeps soft black's alpha of 0xDD in the check; an opaque black
        // would fail.
        EXPECT_EQ(readableTextColor(QColor::fromRgba(c.background)).rgba(), c.expected.rgba())
            << hex(QColor::fromRgba(c.background));
    }
    EXPECT_NEAR(relativeLuminance(QColor::fromRgba(0xFFFF4402)), 0.254, 0.001);
}

// Every colour a class can take, from the templates and both DAWs' pickers.
std::vector<QColor> everyClassColour() {
    std::vector<QColor> colours;
    // The entries are read as ARGB, so one written without its alpha byte would count as fully
    // transparent. Colours found in more than one palette are kept, which costs a repeated check
    // and nothing else.
    for (const auto &row : proToolsPickerPalette) {
        for (std::uint32_t c : row) {
            colours.push_back(QColor::fromRgba(c));
        }
    }
    for (const auto &row : classColorPalette) {
        for (std::uint32_t c : row) {
            colours.push_back(QColor::fromRgba(c));
        }
    }
    for (const auto &row : logicPickerPalette) {
        for (std::uint32_t c : row) {
            colours.push_back(QColor::fromRgba(c));
        }
    }
    return colours;
}

// The surfaces class swatches and chips sit on, and a light one.
std::vector<QColor> swatchBackgrounds() {
    // Three of the surfaces are read from the theme's defaults, so changing one there puts the
    // whole class palette to the test against the new value.
    const AppleHigTheme &hig = AppleHigTheme::defaults();
    return {hig.windowBackground, hig.elevatedBackground, hig.sidebarBackground, QColor(Qt::white),
            QColor::fromRgba(0xFFF2F2F7)};
}

TEST(ClassColourOutline, EveryClassColourGetsAnEdgeThatStandsOutAndKeepsItselfWhenItDoes) {
    for (const QColor &background : swatchBackgrounds()) {
        for (const QColor &colour : everyClassColour()) {
            const QColor edge = visibleEdgeColor(colour, background);
            EXPECT_GE(contrastRatio(edge, background), kVisibleEdgeContrast)
                << hex(colour) << " on " << hex(background);
            // A colour that already reaches the required contrast must come back unchanged.
            // Without this half, a function that returned black or white for all input could pass.
            if (contrastRatio(colour, background) >= kVisibleEdgeContrast) {
                EXPECT_EQ(edge.rgba(), colour.rgba()) << hex(colour);
            }
        }
    }
}

TEST(ClassColourOutline, APaintedSwatchShowsAPixelThatStandsOutOnEveryTheme) {
    // The classes that vanished on the dark surfaces, and a light yellow for the light one.
    const QRgb hardest[] = {0xFF102E52, 0xFF122052, 0xFF2A1A52, 0xFF3A3A1A, 0xFF000000, 0xFFFFFF66};
    for (const QColor &background : swatchBackgrounds()) {
        for (QRgb rgba : hardest) {
            // The swatch covers 4 to 20 on both axes, leaving a 4 px rim of bare surface for its
            // edge to be seen against.
            QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
            image.fill(background);
            {
                QPainter painter(&image);
                paintClassSwatch(painter, QRectF(4, 4, 16, 16), QColor::fromRgba(rgba), background);
            }
            // A contrast ratio of 1 is the least there is, that of two equal colours, so the bare
            // rim adds nothing and the result comes from the swatch. One pixel that stands out is
            // enough here.
            qreal best = 1;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
                }
            }
            EXPECT_GE(best, kVisibleEdgeContrast) << hex(QColor::fromRgba(rgba)) << " on " << hex(background);
            // The middle keeps the class's own colour: it is what the DAW gets.
            EXPECT_EQ(image.pixelColor(12, 12).rgba(), QColor::fromRgba(rgba).rgba());
        }
    }
}

TEST(AppleHigTheme, LerpReachesBothEndsAndKeepsItselfWithoutAnOther) {
    const AppleHigTheme &base = AppleHigTheme::defaults();
    AppleHigTheme other;
    // Every colour differs, so a colour left out of the interpolation shows up at t = 1.
    for (QColor *c : {&other.brandAccent, &other.brandAccentSoft, &other.windowBackground,
                      &other.sidebarBackground, &other.elevatedBackground, &other.translucentFill,
                      &other.barBackground, &other.primaryLabel, &other.secondaryLabel,
                      &other.tertiaryLabel, &other.quaternaryLabel, &other.opaqueSeparator,
                      &other.separatorLine, &other.separatorSoft, &other.hairline,
                      &other.successGreen, &other.errorRed, &other.alertRed, &other.controlFill,
                      &other.recessedFill}) {
        *c = QColor(255 - c->red(), 255 - c->green(), 255 - c->blue(), 255 - c->alpha());
    }
    EXPECT_EQ(base.lerp(&other, 0), base);
    EXPECT_EQ(base.lerp(&other, 1), other);
    EXPECT_EQ(base.lerp(nullptr, 0.5), base);

    const QColor mid = base.lerp(&other, 0.5).hairline; // 0x1F545458 towards 0xE0ABABA7
    // The midpoints all fall on a half: alpha (31 + 224) / 2, red (84 + 171) / 2 and blue (88 +
    // 167) / 2 are each 127.5. Expecting 128 means a result cut down to 127 fails.
    EXPECT_EQ(mid.alpha(), 128);
    EXPECT_EQ(mid.red(), 128);
    EXPECT_EQ(mid.blue(), 128);
}

TEST(ZeltaTheme, MapsTheSchemeOntoThePlatformPalette) {
    const QPalette p = zeltaPalette(buildZeltaTheme());
    // Qt keeps separate colours for active, inactive and disabled widgets. The inactive highlight
    // is expected to equal the active one, so a selection keeps its colour when the window loses
    // focus, while disabled text shares the faint placeholder colour.
    const struct {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QRgb expected;
    } cases[] = {
        {QPalette::Active, QPalette::Window, 0xFF1E1E1E},
        {QPalette::Active, QPalette::Base, 0xFF1E1E1E},
        {QPalette::Active, QPalette::AlternateBase, 0xFF161617},
        {QPalette::Active, QPalette::WindowText, 0xFFFFFFFF},
        {QPalette::Active, QPalette::Text, 0xFFFFFFFF},
        {QPalette::Active, QPalette::Highlight, 0xFFFF6B3D},
        {QPalette::Active, QPalette::HighlightedText, 0xFFFFFFFF},
        {QPalette::Active, QPalette::Button, 0xFF2C2C2E},
        {QPalette::Active, QPalette::ToolTipBase, 0xFF2C2C2E},
        {QPalette::Active, QPalette::ToolTipText, 0xFFFFFFFF},
        {QPalette::Active, QPalette::PlaceholderText, 0x4DEBEBF5},
        {QPalette::Inactive, QPalette::Highlight, 0xFFFF6B3D},
        {QPalette::Disabled, QPalette::Text, 0x4DEBEBF5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hex(p.color(c.group, c.role)), hex(QColor::fromRgba(c.expected)))
            << "group " << c.group << " role " << c.role;
    }
}

TEST(ZeltaTheme, SchemeReplacesTheStandardDarkRoles) {
    const ZeltaTheme theme = buildZeltaTheme();
    const ZeltaColorScheme &s = theme.colorScheme;
    EXPECT_EQ(hex(s.primary), "ffff6b3d");
    EXPECT_EQ(hex(s.surface), "ff1e1e1e");
    EXPECT_EQ(hex(s.surfaceContainer), "ff161617");
    EXPECT_EQ(hex(s.surfaceContainerHigh), "ff2c2c2e");
    EXPECT_EQ(hex(s.error), "ffff453a");
    // The outline and its variant share one grey and differ in alpha alone, 0x61 against 0x26, so
    // swapping them shows up in the first two digits.
    EXPECT_EQ(hex(s.outline), "61545458");
    EXPECT_EQ(hex(s.outlineVariant), "26545458");
    EXPECT_EQ(hex(theme.card), "ff161617");
    // The palette is optional, and the next line dereferences it; the assertion stops the test
    // before it would read an empty one.
    ASSERT_TRUE(theme.hig.has_value());
    EXPECT_EQ(*theme.hig, AppleHigTheme::defaults());
}

TEST(ChooseFontFamily, PrefersTheSystemFontThenTheClosestSansSerif) {
    // The order of preference counts, not the order in the list: the system font wins though it
    // comes last. Matching ignores case but returns the preferred spelling, so "inter" gives
    // "Inter". With no known family in the list the result is an empty string.
    const struct {
        QStringList available;
        QString expected;
    } cases[] = {
        {{u"DejaVu Sans"_s, u"Inter"_s, u".AppleSystemUIFont"_s}, u".AppleSystemUIFont"_s},
        {{u"DejaVu Sans"_s, u"inter"_s}, u"Inter"_s},
        {{u"Arial"_s, u"Helvetica Neue"_s}, u"Helvetica Neue"_s},
        {{u"DejaVu Sans"_s, u"DejaVu Serif"_s}, u"DejaVu Sans"_s},
        {{u"Some Serif"_s}, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chooseFontFamily(c.available), c.expected) << c.available.join(u',').toStdString();
    }
}

TEST(InstalledTheme, InstallSetsPaletteFontAndStyleSheet) {
    const test::InstalledTheme installed;
    EXPECT_EQ(hex(QApplication::palette().color(QPalette::Window)), "ff1e1e1e");
    EXPECT_EQ(hex(QApplication::palette().color(QPalette::Highlight)), "ffff6b3d");
    EXPECT_TRUE(qApp->styleSheet().contains(u"QToolTip"_s));
    // Without a chosen family there is no name to expect at the head of the application font's
    // list, so the check is skipped on such machines.
    if (!zeltaFontFamily().isEmpty()) {
        EXPECT_EQ(QApplication::font().families().value(0), zeltaFontFamily());
    }
    QWidget widget;
    EXPECT_EQ(widget.palette().color(QPalette::Window).rgba(), 0xFF1E1E1EU);
}

TEST(InstalledTheme, NearestScopeWinsAndAThemeWithoutThePaletteGivesTheDefaults) {
    ZeltaTheme appWide = buildZeltaTheme();
    appWide.hig->brandAccent = Qt::green;
    const test::InstalledTheme installed(appWide);

    ZeltaTheme scoped = buildZeltaTheme();
    scoped.hig->brandAccent = Qt::blue;
    // The parent is declared first because locals are destroyed in reverse: each child leaves its
    // parent before the parent goes, which would otherwise delete widgets that live on the stack.
    QWidget outer;
    QWidget middle(&outer);
    QWidget inner(&middle);
    setZeltaTheme(&middle, scoped);
    QWidget sibling(&outer);

    // The inner widget has no theme of its own and takes blue from its parent. The sibling's way
    // up does not pass through that widget, so it gets the application's green.
    EXPECT_EQ(appTheme(&inner).brandAccent, QColor(Qt::blue));
    EXPECT_EQ(appTheme(&sibling).brandAccent, QColor(Qt::green));

    ZeltaTheme bare = buildZeltaTheme();
    bare.hig.reset();
    setZeltaTheme(&middle, bare);
    // The nearest theme still decides, even without a palette: the lookup gives the defaults
    // instead of going on to the application's green.
    EXPECT_EQ(appTheme(&inner), AppleHigTheme::defaults());
    EXPECT_EQ(appTheme(&inner), *buildZeltaTheme().hig);

    // Clearing removes the scope altogether, unlike the bare theme above, so the application's
    // theme shows through again.
    clearZeltaTheme(&middle);
    EXPECT_EQ(appTheme(&inner).brandAccent, QColor(Qt::green));
}

TEST(ZeltaTile, TapsRunTheActionAndTheRowLiftsUnderThePointer) {
    QWidget window;
    window.resize(300, 120);
    int taps = 0;
    ZeltaTile *tile = zeltaTile(&window, u"Open session"_s, QIcon(), [&taps] { ++taps; });
    tile->setGeometry(0, 0, 300, tile->sizeHint().height());
    test::showForInput(window);

    EXPECT_EQ(tile->height(), ZeltaTile::kRowHeight + ZeltaTile::kGapBelow);
    EXPECT_FALSE(tile->isLifted());
    // Read before the pointer arrives, and from the same spot as the later sample near the left
    // edge, so the row's fill is the thing that can differ.
    const QColor resting = test::pixelAt(*tile, {4, ZeltaTile::kRowHeight / 2});

    QTest::mouseMove(tile, {150, 20});
    EXPECT_TRUE(tile->isLifted());
    const QColor lifted = test::pixelAt(*tile, {4, ZeltaTile::kRowHeight / 2});
    EXPECT_NE(resting, lifted);

    QTest::mouseClick(tile, Qt::LeftButton, {}, {150, 20});
    EXPECT_EQ(taps, 1);
    // The gap below the row is not part of the tile's action.
    QTest::mouseClick(tile, Qt::LeftButton, {}, {150, ZeltaTile::kRowHeight + 4});
    EXPECT_EQ(taps, 1);

    // Keyboard focus lifts the row as the pointer does, and Return taps it.
    QTest::mouseMove(&window, {150, 100});
    EXPECT_FALSE(tile->isLifted());
    // The earlier click may have left the focus on the tile, and setting focus on a widget that
    // already has it sends no new event. Clearing it first makes the Tab focus a real change.
    tile->clearFocus();
    tile->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tile->isLifted());
    // The count goes from 1 to 2, so the key press runs the action exactly once, and neither
    // moving the pointer nor taking focus has run it.
    QTest::keyClick(tile, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
}

} // namespace
} // namespace kavrin
