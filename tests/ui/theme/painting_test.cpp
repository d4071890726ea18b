/*
 * Checks text, shapes and rounded boxes that are painted from kept copies against the same things
 * painted straight onto the image. Each comparison starts from two equal canvases, paints one
 * through the function under test and the other with plain QPainter calls, then bounds the largest
 * pixel difference. Most cases paint twice, because the first pass fills the store and the second
 * reads from it. What is kept outlives a single canvas, so the keys must tell looks apart, and a
 * few tests put near-identical looks side by side to prove it. Callables that draw a shape serve
 * both the cached path and the direct one.
 */
#include "ui/theme/painting.h"

#include "pixels.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using test::largestDifference;

// The rounded box as a plain antialiased path, the way it looked before it was drawn from tiles.
void paintReference(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
                    qreal borderWidth) {
    // Save and restore keep the antialiasing hint from leaking into whatever the caller paints
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the border. With a 2 px border
    // the inset is 1, and the stroke covers the band from the box's edge to 2 px inside it. With
    // no border the inset is 0 and the fill reaches the edge.
    const qreal inset = borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.fillPath(path, fill);
    if (borderWidth > 0) {
        painter.strokePath(path, QPen(border, borderWidth));
    }
    painter.restore();
}

QImage canvas(QSize size, int dpr) {
    // The size is in logical pixels: 320 by 240 at a ratio of 2 allocates 640 by 480. Setting the
    // ratio afterwards lets a painter go on using logical coordinates, so the same box suits both
    // densities.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A patterned ground, so a piece blended twice or not at all shows.
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    for (int x = 0; x < size.width(); x += 7) {
        painter.fillRect(QRect(x, 0, 3, size.height()), QColor(200, 120, 30));
    }
    return image;
}

// Four sizes times three weights give twelve fonts, and the italic makes thirteen. Neighbours
// differ in one attribute or two, which is what a lookup comparing too little of a font would
// confuse.
TEST(FontKey, IsTheFontsOwnKeyForMoreFontsThanItRemembers) {
    std::vector<QFont> fonts;
    for (const int pixels : {11, 12, 13, 14}) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
            QFont font;
            font.setPixelSize(pixels);
            font.setWeight(weight);
            fonts.push_back(font);
        }
    }
    // Equal to the first font, 11 px and normal weight, in all but its slant, so size and weight
    // alone cannot tell the two apart.
    QFont italic = fonts.front();
    italic.setItalic(true);
    fonts.push_back(italic);
    // Asked in turn, then again in the other order: a key remembered for a like font, or kept after
    // its slot went to another, shows as the wrong key.
    for (int round = 0; round < 2; ++round) {
        for (const QFont &font : fonts) {
            EXPECT_EQ(fontKey(font), font.key());
        }
        // After the turn, the font asked last is asked first, while its key is the most recently
        // used; the earliest ones come back after all the others have been through.
        std::reverse(fonts.begin(), fonts.end());
    }
}

// A line shaped once is drawn where drawText puts it, left or centred, and cut as elidedText cuts it. Each is drawn
// twice, the second time from the shapes kept, in fonts and on screens that shape the same text
// apart.
TEST(ShapedLine, DrawsAsDrawTextOfTheTextElidedToItsRoom) {
    // The fits column holds for the first font at the first density alone. A larger density or a
    // bold face widens the text, so the flag is not compared there, though the drawing still is.
    const struct {
        const char *name;
        QString text;
        int room;
        bool fits;
    } cases[] = {
        {"fits with room to spare", u"One file (interleaved)"_s, 220, true},
        {"longer than its room", u"Multiple mono files, one per track and channel"_s, 120, false},
        {"nothing", QString(), 40, true},
    };
    QFont bold(u"DejaVu Sans"_s, 12);
    bold.setBold(true);
    const QFont fonts[] = {QFont(u"DejaVu Sans"_s, 12), bold, QFont(u"DejaVu Sans"_s, 9)};
    // Dots per metre of a 96 and a 120 dpi screen.
    const int densities[] = {3780, 4724};
    for (const int density : densities) {
        for (const QFont &font : fonts) {
            for (const auto &c : cases) {
                for (int pass = 0; pass < 2; ++pass) {
                    SCOPED_TRACE(QStringLiteral("%1, %2 at %3 dots a metre, pass %4")
                                     .arg(QLatin1String(c.name), font.toString())
                                     .arg(density)
                                     .arg(pass)
                                     .toStdString());
                    const QRectF area(6, 3, c.room, 22);
                    // The density is set before any line is shaped or font measured, since a font
                    // given in points takes its pixel size from the device: 12 pt is 16 px at 96
                    // dpi and 20 px at 120 dpi. A shape kept for one density and reused at the
                    // other would come out at the wrong size.
                    const auto ground = [density] {
                        QImage image = canvas(QSize(260, 28), 1);
                        image.setDotsPerMeterX(density);
                        image.setDotsPerMeterY(density);
                        return image;
                    };
                    QImage drawn = ground();
                    {
                        QPainter painter(&drawn);
                        painter.setPen(Qt::white);
                        // The painter gets a pen but no font: the line brings the font it was
                        // shaped with, and the colour comes from the painter at drawing time. The
                        // image is passed so that shaping sees its density.
                        const ShapedLine line(c.text, font, &drawn);
                        if (font == fonts[0] && density == densities[0]) {
                            EXPECT_EQ(line.fitsIn(c.room), c.fits);
                        }
                        line.draw(painter, area);
                    }
                    QImage expected = ground();
                    {
                        QPainter painter(&expected);
                        painter.setPen(Qt::white);
                        painter.setFont(font);
                        // The metrics are taken for this image, not the default screen, so the
                        // ellipsis falls where the line under test has to put it.
                        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                                         QFontMetrics(font, &expected).elidedText(c.text, Qt::ElideRight, c.room));
                    }
                    // No tolerance at all: the glyphs must land on the same pixels with the same
                    // antialiasing, as nothing is blended through a tile in between.
                    EXPECT_LE(largestDifference(drawn, expected), 0);
                    // Centred both ways, as a switch's letters are, where the line fits (drawText
                    // clips one that does not).
                    QImage centred = ground();
                    const ShapedLine line(c.text, font, &centred);
                    if (!line.fitsIn(c.room)) {
                        continue;
                    }
                    {
                        QPainter painter(&centred);
                        painter.setPen(Qt::white);
                        line.drawCentred(painter, area);
                    }
                    QImage centredText = ground();
                    {
                        QPainter painter(&centredText);
                        painter.setPen(Qt::white);
                        painter.setFont(font);
                        painter.drawText(area, Qt::AlignCenter, c.text);
                    }
                    EXPECT_LE(largestDifference(centred, centredText), 0) << "centred";
                }
            }
        }
    }
}

TEST(RoundedBox, DrawnFromATileLooksAsTheDirectPath) {
    // The fields left as {} matter: an invalid border colour goes with a width of 0, and an empty
    // offset means no translation. The pill's radius is exact: 24 px high less a 1 px border
    // leaves a path 23 px high, whose half is 11.5, so no straight side is left to slice. The 20
    // px box cannot hold two 12 px corners, which would need 24.
    const struct {
        const char *what;
        QRectF box;
        qreal radius;
        QColor fill;
        QColor border;
        qreal borderWidth;
        int dpr;
        QPointF offset;
    } cases[] = {
        {"a dialog card", {4, 6, 300, 220}, 16, QColor(30, 30, 30), {}, 0, 1, {}},
        {"a card, translucent", {4, 6, 300, 220}, 12, QColor(255, 255, 255, 40), {}, 0, 1, {}},
        {"a bordered field", {2, 3, 180, 36}, 8, QColor(255, 255, 255, 10), QColor(90, 90, 90), 1, 1, {}},
        {"a pill, sliced across only", {10, 5, 140, 24}, 11.5, QColor(51, 102, 153, 38), QColor(51, 102, 153, 178), 1, 1, {}},
        {"a button with a 2 px border", {0, 0, 120, 40}, 10, QColor(255, 68, 2), QColor(255, 255, 255), 2, 1, {}},
        {"on a 2x screen", {3, 4, 200, 120}, 12, QColor(30, 30, 30), QColor(120, 120, 120), 1, 2, {}},
        {"under a whole-pixel translation", {3, 4, 200, 120}, 12, QColor(30, 30, 30, 200), {}, 0, 1, {7, 9}},
        {"on half pixels (drawn directly)", {3.5, 4.5, 200, 120}, 12, QColor(30, 30, 30), {}, 0, 1, {}},
        {"smaller than its corners", {3, 4, 20, 20}, 12, QColor(30, 30, 30), {}, 0, 1, {}},
        {"a tall narrow pill, stretched in bands", {305, 4, 8, 230}, 4, QColor(84, 84, 88, 97), {}, 0, 1, {}},
    };
    const QSize size(320, 240);
    for (const auto &c : cases) {
        QImage tiled = canvas(size, c.dpr);
        QImage direct = canvas(size, c.dpr);
        // Twice, so the second is drawn from the kept tile.
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass needs a clean ground. Painting the second over the first would blend a
            // translucent fill twice and fail against the reference, which is painted once. The
            // comparison after the loop therefore sees the second pass.
            tiled = canvas(size, c.dpr);
            QPainter painter(&tiled);
            // The offset moves the painter, not the box, so the position on the image has to come
            // from the transform: a box at (3, 4) under (7, 9) lands on (10, 13), still on whole
            // pixels.
            painter.translate(c.offset);
            paintRoundedBox(painter, c.box, c.radius, c.fill, c.border, c.borderWidth);
        }
        {
            QPainter painter(&direct);
            painter.translate(c.offset);
            paintReference(painter, c.box, c.radius, c.fill, c.border, c.borderWidth);
        }
        // A fill and a border blended together in the tile first round a level or two apart from
        // the two blended one by one; a piece missed or drawn twice is off by tens.
        EXPECT_LE(largestDifference(tiled, direct), 2) << c.what;
    }
}

TEST(RoundedBox, ShapesOfOneSizeKeepTheirOwnColours) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    // Red comes back after green, so the last round fails if green's tile replaced red's under a
    // shared key.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::red)}) {
        image.fill(Qt::white);
        QPainter painter(&image);
        fillRoundedRect(painter, QRectF(0, 0, 60, 40), 6, colour);
        painter.end();
        // The three probes are the middle, the straight top edge between the corners, and a
        // corner. The nearest point of pixel (0, 0) lies about 7.1 px from the arc's centre at (6,
        // 6), beyond the radius of 6, so not even antialiasing may tint it.
        EXPECT_EQ(image.pixelColor(30, 20), colour);
        EXPECT_EQ(image.pixelColor(30, 2), colour);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << "the corner stays open";
    }
}

// A cross of that colour, counting how often it is drawn.
struct Cross {
    // The painting function cannot see this colour inside the callable, so the key passed with it
    // has to name it.
    QColor colour;
    // A pointer, so the const call operator can count and any copies of the struct share one
    // tally.
    int *draws;
    void operator()(QPainter &painter, const QRectF &box) const {
        ++*draws;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 2));
        // The ends sit 3 px inside the box. A 2 px pen with its default square cap reaches about
        // 1.4 px beyond them, so nothing crosses the box's edge and a tile of the box's size holds
        // the whole cross.
        painter.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
        painter.drawLine(box.topRight() + QPointF(-3, 3), box.bottomLeft() + QPointF(3, -3));
        painter.restore();
    }
};

TEST(CachedShape, IsDrawnOncePerLookAndSizeAndCopiedAsDrawn) {
    const QSize size(60, 40);
    const QRectF box(5, 6, 18, 18);
    // The reference has a counter of its own, so its drawing does not disturb the count the test
    // checks.
    const auto drawnDirectly = [&](const QColor &colour) {
        int draws = 0;
        QImage image = canvas(size, 1);
        QPainter painter(&image);
        Cross{colour, &draws}(painter, box);
        return image;
    };
    const auto drawnCached = [&](const QString &key, const QColor &colour, int &draws) {
        QImage image = canvas(size, 1);
        QPainter painter(&image);
        paintCachedShape(painter, box, key, Cross{colour, &draws});
        return image;
    };
    // Drawn onto a clear tile first, an antialiased edge blends a level apart; another colour is off by hundreds.
    int draws = 0;
    // The counts below rely on nothing having been painted under these keys before in the same
    // process: the first pass draws and makes the count 1, the second must leave it there.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_LE(largestDifference(drawnCached(u"test-cross:red"_s, Qt::red, draws), drawnDirectly(Qt::red)), 1)
            << "pass " << pass;
    }
    EXPECT_EQ(draws, 1) << "the second is copied";
    EXPECT_LE(largestDifference(drawnCached(u"test-cross:green"_s, Qt::green, draws), drawnDirectly(Qt::green)), 1)
        << "another look is drawn anew, not taken for the red one";
    EXPECT_EQ(draws, 2);

    // The green cross is already kept at this size, so a count that rises to 3 proves the kept
    // copy was passed over. A copy shifted by half a pixel would have to be resampled, which blurs
    // it.
    QImage offPixels = canvas(size, 1);
    QPainter painter(&offPixels);
    paintCachedShape(painter, box.translated(0.5, 0), u"test-cross:green"_s, Cross{Qt::green, &draws});
    EXPECT_EQ(draws, 3) << "off whole pixels it is drawn directly";
}

TEST(CachedGlyph, StrokesReachingPastTheBoxAreKeptWhole) {
    const QSize size(48, 48);
    const QRectF box(14, 15, 16, 16);
    // A 2.5 px pen has a half width of 1.25, and a square cap on a diagonal pushes its corner
    // about 1.8 px past the box on both axes. Three pixels hold that and the antialiased fringe.
    constexpr int kMargin = 3;
    // A thick cross from corner to corner, its square caps reaching past the box.
    const auto cross = [](const QColor &colour) {
        // The colour is captured by value because the returned callable outlives the call that
        // made it.
        return [colour](QPainter &painter, const QRectF &area) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(area.topLeft(), area.bottomRight());
            painter.drawLine(area.topRight(), area.bottomLeft());
            painter.restore();
        };
    };
    for (const int dpr : {1, 2}) {
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::green)}) {
            QImage direct = canvas(size, dpr);
            {
                QPainter painter(&direct);
                cross(colour)(painter, box);
            }
            for (int pass = 0; pass < 2; ++pass) {
                QImage kept = canvas(size, dpr);
                {
                    QPainter painter(&kept);
                    // The key holds the colour but not the density, and the same two colours run
                    // at 1x and then at 2x. A tile kept at 1x and stretched for the 2x canvas
                    // would show in the comparison. A double holds a 32-bit colour exactly.
                    paintCachedGlyph(painter, box, kMargin, shapeKey(u"test-glyph", {double(colour.rgba())}), cross(colour));
                }
                EXPECT_LE(largestDifference(kept, direct), 1) << dpr << "x, pass " << pass << ", " << colour.name().toStdString();
            }
        }
    }
}

// A track card: a translucent rounded body inset on part pixels, a fainter header strip across its
// top and, when chosen, a border.
struct HeaderCard {
    QColor colour;
    int header;
    bool bordered;
    void operator()(QPainter &painter, const QRectF &area) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 2.2 px border, so the stroke's outer edge meets the area's edge
        // and nothing spills out of it.
        const QRectF box = area.adjusted(1.1, 1.1, -1.1, -1.1);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        QColor fill = colour;
        fill.setAlphaF(0.45f);
        painter.fillPath(shape, fill);
        // The strip is a plain rectangle; the clip gives it the body's rounded top corners. It has
        // to be off again before the border, or the outer half of the stroke would be cut away.
        painter.setClipPath(shape);
        QColor strip = colour;
        strip.setAlphaF(0.10f);
        painter.fillRect(QRectF(box.left(), box.top(), box.width(), header), strip);
        painter.setClipping(false);
        if (bordered) {
            painter.strokePath(shape, QPen(colour, 2.2));
        }
        painter.restore();
    }
};

TEST(StretchedShape, ACardWithAHeaderDeeperThanItsCornersLooksAsDrawnWhole) {
    const struct {
        const char *what;
        QRectF box;
        HeaderCard card;
        int dpr;
    } cases[] = {
        {"a tall card", {4, 6, 300, 200}, {QColor(230, 80, 40), 28, false}, 1},
        {"chosen, with its border", {4, 6, 300, 200}, {QColor(230, 80, 40), 28, true}, 1},
        {"shorter than two corners", {4, 6, 300, 50}, {QColor(40, 200, 120), 30, true}, 1},
        {"on a 2x screen", {3, 4, 280, 150}, {QColor(90, 60, 220), 28, true}, 2},
    };
    const QSize size(320, 240);
    for (const auto &c : cases) {
        // All three fields of the card go into the key. The first two cases differ in the border
        // alone, so dropping it would paint the second from the first one's tile.
        const QString key = shapeKey(u"test-card", {double(c.card.colour.rgba()), double(c.card.header),
                                                    double(c.card.bordered)});
        QImage stretched = canvas(size, c.dpr);
        // Twice, so the second is drawn from the kept tile.
        for (int pass = 0; pass < 2; ++pass) {
            stretched = canvas(size, c.dpr);
            QPainter painter(&stretched);
            // The depth passed must cover what cannot be stretched. The strip ends 1.1 + 28 = 29.1
            // px down, so 32 px takes in its soft lower edge as well as the corners, which end at
            // 11.1. In the short case the depth is 34, and twice that is more than the card's 50
            // px height.
            paintStretchedShape(painter, c.box, c.card.header + 4, key, c.card);
        }
        QImage whole = canvas(size, c.dpr);
        {
            QPainter painter(&whole);
            c.card(painter, c.box);
        }
        EXPECT_LE(largestDifference(stretched, whole), 2) << c.what;
    }
}

} // namespace
} // namespace kavrin
