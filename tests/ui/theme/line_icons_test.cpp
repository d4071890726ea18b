#include "ui/theme/line_icons.h"

#include "pixels.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace kavrin {
namespace {

struct Rendered {
    int inked = 0;
    int outside = 0;
};

// Draws `icon` into the middle third of an image three times its size at `ratio`, and counts the
// pixels it inked inside its box and around it.
Rendered render(LineIcon icon, int size, qreal ratio) {
    const int side = int(3 * size * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF box(size, size, size, size);
    // Stroked anew: what the kept copies are drawn from must not reach past what they keep.
    strokeLineIcon(painter, icon, box, Qt::white);
    painter.end();
    // A stroke's half width and its antialiasing may spill a pixel over the edge.
    const QRect inside = QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect().adjusted(-2, -2, 2, 2);
    Rendered rendered;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++(inside.contains(x, y) ? rendered.inked : rendered.outside);
            }
        }
    }
    return rendered;
}

// The table the tests walk holds every icon once, in order (tileInput is the last name).
static_assert([] {
    for (std::size_t i = 0; i < kAllLineIcons.size(); ++i) {
        if (int(kAllLineIcons[i]) != int(i)) {
            return false;
        }
    }
    return kAllLineIcons.size() == std::size_t(LineIcon::tileInput) + 1;
}());

class LineIconTable : public ::testing::TestWithParam<LineIcon> {};

TEST_P(LineIconTable, DrawsInsideItsBoxAtEachDensity) {
    // The chooser's tiles are drawn for 20 px with a margin in pixels: no smaller box.
    for (const int size : {16, 20, 24}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " at " << ratio << "x");
            const Rendered rendered = render(GetParam(), size, ratio);
            EXPECT_GT(rendered.inked, size / 2) << "too little of the icon is drawn";
            EXPECT_EQ(rendered.outside, 0);
        }
    }
}

TEST_P(LineIconTable, AKeptIconLooksAsStrokedAnewInEachColourSizeAndDensity) {
    // Over a surface, as views draw them; the second of each is copied from the kept one.
    const auto canvas = [](int side, qreal ratio) {
        QImage image(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(0x1C, 0x1C, 0x1E));
        return image;
    };
    for (const int size : {16, 20, 24, 40}) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QColor colour : {QColor(Qt::white), QColor(0xFF, 0x44, 0x02), QColor(0x98, 0x98, 0x9D, 0x99)}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " at " << ratio << "x in " << colour.name(QColor::HexArgb).toStdString());
                const int side = 2 * size;
                const QRectF box(size / 2, size / 2, size, size);
                QImage stroked = canvas(side, ratio);
                {
                    QPainter painter(&stroked);
                    strokeLineIcon(painter, GetParam(), box, colour);
                }
                for (int pass = 0; pass < 2; ++pass) {
                    QImage kept = canvas(side, ratio);
                    {
                        QPainter painter(&kept);
                        paintLineIcon(painter, GetParam(), box, colour);
                    }
                    // Blended onto a clear tile first, an antialiased edge may round a level or two
                    // apart; a stroke cut at the tile's edge or another colour's copy is off by far more.
                    EXPECT_LE(test::largestDifference(kept, stroked), 2) << "pass " << pass;
                }
            }
        }
    }
}

TEST_P(LineIconTable, AnIconIsSharpOnADenseScreenAndTakesItsColour) {
    const QColor colour(0x20, 0xC0, 0x60);
    const QPixmap pixmap = lineIcon(GetParam(), 16, colour).pixmap(QSize(16, 16), 2.0);
    ASSERT_EQ(pixmap.size(), QSize(32, 32));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++solid;
                // Within the rounding of a premultiplied pixel.
                EXPECT_LE(std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                              std::abs(pixel.blue() - colour.blue()),
                          3)
                    << "at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(solid, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryIcon, LineIconTable, ::testing::ValuesIn(kAllLineIcons),
                         [](const auto &info) { return std::to_string(int(info.param)); });

TEST(LineIcons, EachIconLooksUnlikeEveryOther) {
    std::set<QByteArray> seen;
    for (const LineIcon icon : kAllLineIcons) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintLineIcon(painter, icon, QRectF(0, 0, 24, 24), Qt::white);
        painter.end();
        const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        EXPECT_TRUE(seen.insert(bytes).second) << "icon " << int(icon) << " repeats another";
    }
}

} // namespace
} // namespace kavrin
