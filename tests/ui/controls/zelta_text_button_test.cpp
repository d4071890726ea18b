/*
 * Checks the text button's size presets, its colours per variant and when it runs its action.
 * Expected metrics and looks are compared with buttonMetrics and buttonLook directly, and then
 * with the width, height and pixels of real buttons. The width tests compare two buttons, since
 * the width of a text depends on the font. The input tests count calls of the action passed to the
 * constructor.
 */
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QIcon>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(ZeltaTextButton, SizesFixHeightWidthAndFont) {
    // An empty width marks a preset that follows its content; md2lg and lg set their own.
    const struct {
        Sizes size;
        QString text;
        int height;
        std::optional<int> width;
        int fontSize;
    } cases[] = {
        {Sizes::sm, u"Sizes.sm"_s, 25, std::nullopt, 12},
        {Sizes::md, u"Sizes.md"_s, 35, std::nullopt, 13},
        {Sizes::md2lg, u"Sizes.md2lg"_s, 35, 150, 13},
        {Sizes::lg, u"Sizes.lg"_s, 40, 200, 16},
        {Sizes::adaptableLg, u"Sizes.adaptableLg"_s, 40, std::nullopt, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The string form is the type name, a dot and the enumerator, and the table fixes it
        // exactly.
        EXPECT_EQ(toString(c.size), c.text);
        const ZeltaButtonMetrics m = buttonMetrics(c.size);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.fontSize, c.fontSize);

        // A fixed width holds whatever the label; otherwise the box follows its content.
        ZeltaTextButton shortButton(u"Go"_s, ZeltaTextButtonVariant::primary, c.size, [] {});
        ZeltaTextButton longButton(u"Export all selected prints now"_s,
                                   ZeltaTextButtonVariant::primary, c.size, [] {});
        EXPECT_EQ(shortButton.height(), c.height);
        EXPECT_EQ(longButton.height(), c.height);
        if (c.width) {
            EXPECT_EQ(shortButton.width(), *c.width);
            EXPECT_EQ(longButton.width(), *c.width);
        } else {
            // "Go" is too short to fill the minimum, so the button stops at kInnerMinWidth, while
            // the long label must push past it.
            EXPECT_EQ(shortButton.width(), ZeltaTextButton::kInnerMinWidth);
            EXPECT_GT(longButton.width(), shortButton.width());
        }
    }
}

TEST(ZeltaTextButton, ContentWidthCountsIconsGapAndPadding) {
    // The label is long on purpose: if the plain button were held at the minimum width, the
    // difference below would be smaller than what the icons and padding add.
    ZeltaTextButton plain(u"Export all selected prints"_s, ZeltaTextButtonVariant::ghost, Sizes::md);
    ZeltaTextButton decorated(u"Export all selected prints"_s, ZeltaTextButtonVariant::ghost,
                              Sizes::md);
    QPixmap dot(12, 12);
    dot.fill(Qt::white);
    decorated.setIcon(QIcon(dot));
    decorated.setTrailingIcon(QIcon(dot));
    decorated.setPadding(QMargins(10, 0, 6, 0));
    // The difference is two icons, a single gap, and the left and right padding of 10 and 6, which
    // make 16.
    EXPECT_EQ(decorated.width() - plain.width(),
              2 * ZeltaTextButton::kIconSize + ZeltaTextButton::kTrailingGap + 16);
}

// A button given a new label or weight takes the size a button made with it would have.
TEST(ZeltaTextButton, ANewLabelOrWeightResizesTheButton) {
    const QString longLabel = u"Export all selected prints now"_s;
    ZeltaTextButton relabelled(u"Go"_s, ZeltaTextButtonVariant::primary, Sizes::md, [] {});
    ZeltaTextButton madeLong(longLabel, ZeltaTextButtonVariant::primary, Sizes::md, [] {});
    relabelled.setLabel(longLabel);
    EXPECT_EQ(relabelled.width(), madeLong.width());
    relabelled.setLabel(u"Go"_s);
    // The button must shrink again as well as grow, so a width left over from the long label would
    // fail here.
    EXPECT_EQ(relabelled.width(), ZeltaTextButton::kInnerMinWidth);

    ZeltaTextButton madeBold(longLabel, ZeltaTextButtonVariant::primary, Sizes::md, [] {});
    madeBold.setFontWeight(QFont::Black);
    ZeltaTextButton reweighted(longLabel, ZeltaTextButtonVariant::primary, Sizes::md, [] {});
    // The button passes through Thin first, so a width kept from an earlier weight would show up
    // against madeBold, which went straight to Black.
    reweighted.setFontWeight(QFont::Thin);
    const int thin = reweighted.width();
    reweighted.setFontWeight(QFont::Black);
    EXPECT_EQ(reweighted.width(), madeBold.width());
    // If the font had the same width at both weights, the equality above would hold even without a
    // new measurement. This check rules that out.
    EXPECT_NE(reweighted.width(), thin) << "the label's weight does not change its width in this font";
}

TEST(ZeltaTextButton, VariantsPaintTheirFillBorderAndLabel) {
    const ZeltaTheme theme = buildZeltaTheme();
    // Colours are written as ARGB, so the alpha is checked too: the secondary fill's 0x99 is 153
    // of 255, or 60 percent.
    const struct {
        ZeltaTextButtonVariant variant;
        QString text;
        QRgb fill;
        qreal borderWidth;
        QRgb label;
    } cases[] = {
        {ZeltaTextButtonVariant::primary, u"ZeltaTextButtonVariant.primary"_s, 0xFFFF6B3D, 0,
         0xFFFFFFFF},
        {ZeltaTextButtonVariant::hero, u"ZeltaTextButtonVariant.hero"_s, 0xFFFF4402, 0, 0xFFFFFFFF},
        {ZeltaTextButtonVariant::secondary, u"ZeltaTextButtonVariant.secondary"_s, 0x99252528, 0.5,
         0xB0DCDCE6},
        {ZeltaTextButtonVariant::disabled, u"ZeltaTextButtonVariant.disabled"_s, 0x3D767680, 1,
         0xB0DCDCE6},
        {ZeltaTextButtonVariant::ghost, u"ZeltaTextButtonVariant.ghost"_s, 0xFF1E1E1E, 1,
         0xB0DCDCE6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(toString(c.variant), c.text);
        const ZeltaButtonLook look = buttonLook(c.variant, theme);
        // rgba() keeps the alpha channel; rgb() would report every colour as opaque and the
        // translucent fills would not match.
        EXPECT_EQ(look.fill.rgba(), c.fill);
        EXPECT_EQ(look.borderWidth, c.borderWidth);
        // The table gives no border colour, and a border of zero width is not drawn, so the colour
        // is checked for bordered variants alone.
        if (c.borderWidth > 0) {
            EXPECT_EQ(look.border.rgba(), 0x1F545458U);
        }
        EXPECT_EQ(look.label.rgba(), c.label);
    }
}

TEST(ZeltaTextButton, PaintsTheVariantFillInsideItsBox) {
    ZeltaTextButton button(u"Print"_s, ZeltaTextButtonVariant::hero, Sizes::lg, [] {});
    // The lg preset is 200 by 40, so the sample at (30, 20) is at mid height, and rounded ends can
    // reach in 20 pixels at most.
    const QImage image = button.grab().toImage();
    // Left of the label, clear of the rounded ends.
    EXPECT_EQ(image.pixelColor(30, 20).rgba(), 0xFFFF4402U);
}

TEST(ZeltaTextButton, FiresOnlyWithAnActionAndNeverWhenDisabled) {
    const struct {
        const char *name;
        ZeltaTextButtonVariant variant;
        bool withAction;
        int expectedTaps;
    } cases[] = {
        {"primary with action", ZeltaTextButtonVariant::primary, true, 1},
        {"ghost with action", ZeltaTextButtonVariant::ghost, true, 1},
        {"primary without action", ZeltaTextButtonVariant::primary, false, 0},
        {"disabled with action", ZeltaTextButtonVariant::disabled, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int taps = 0;
        // An empty std::function means no action. The case with an action on the disabled variant
        // shows that the variant wins over it.
        ZeltaTextButton button(u"Save"_s, c.variant, Sizes::md2lg,
                               c.withAction ? std::function<void()>([&taps] { ++taps; })
                                            : std::function<void()>());
        test::showForInput(button);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        // Space goes to the button after it takes focus, as it would when reached by Tab.
        button.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&button, Qt::Key_Space);
        // The action is offered two triggers, the click and Space, so a working button counts 2
        // and the others 0.
        EXPECT_EQ(taps, 2 * c.expectedTaps);
        EXPECT_EQ(button.isActionable(), c.expectedTaps > 0);
    }
}

TEST(ZeltaTextButton, ReleaseOutsideTheBoxCancelsTheTap) {
    QWidget window;
    window.resize(300, 100);
    int taps = 0;
    auto *button = new ZeltaTextButton(u"Save"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                       [&taps] { ++taps; }, &window);
    test::showForInput(window);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    // The event goes to the button although the point lies 20 pixels past its corner, as happens
    // in Qt when a widget holds the mouse from press to release. The button must therefore check
    // the position itself.
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().bottomRight() + QPoint(20, 20));
    EXPECT_EQ(taps, 0);
}

} // namespace
} // namespace kavrin
