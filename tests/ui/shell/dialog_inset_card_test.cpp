#include "ui/shell/popup_backdrop.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// A panel inside a dialog card is opaque, so the card is not painted under it; what shows is
// still the card's surface with the panel's rounded shape over it, its corners included.
TEST(DialogInsetCard, ShowsAsARoundedPanelOverTheCardsSurface) {
    DialogCard card(16);
    card.resize(240, 200);
    auto *inset = new DialogInsetCard(&card);
    inset->setGeometry(24, 30, 180, 120);
    test::showForInput(card);
    EXPECT_TRUE(inset->testAttribute(Qt::WA_OpaquePaintEvent)) << "the card below skips what it covers";

    QImage expected(card.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        fillRoundedRect(painter, QRectF(card.rect()), 16, themeOf(&card).colorScheme.surface);
        fillRoundedRect(painter, QRectF(inset->geometry()), DialogInsetCard::kRadius, appTheme(&card).elevatedBackground);
    }
    // What the window shows, as painted on screen (a grab paints the card under its panels anew).
    card.repaint();
    const QImage shown =
        card.screen()->grabWindow(card.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), expected.size());
    // The panel and a margin of the card around it (the card's own corners show the window).
    const QRect compared = inset->geometry().adjusted(-4, -4, 4, 4);
    for (int y = compared.top(); y <= compared.bottom(); ++y) {
        for (int x = compared.left(); x <= compared.right(); ++x) {
            ASSERT_EQ(QColor::fromRgba(shown.pixel(x, y)), QColor::fromRgba(expected.pixel(x, y))) << x << "," << y;
        }
    }
}

} // namespace
} // namespace kavrin
