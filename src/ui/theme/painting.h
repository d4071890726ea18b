#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class QIcon;
class QPaintDevice;
class QPainter;
class QStringView;

namespace kavrin {

// An icon recoloured to one colour (its alpha kept), the way a monochrome icon takes the colour
// its view gives it.
void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &box, const QColor &color);

// A box shadow of a circle: the circle grown by `spread`, moved by `offset` and blurred by
// `blurRadius`.
void paintCircleShadow(QPainter &painter, QPointF centre, qreal radius, const QColor &color,
                       qreal blurRadius, qreal spread, QPointF offset);

// A filled rounded rectangle, antialiased: the surface of cards and dialogs.
void fillRoundedRect(QPainter &painter, const QRectF &box, qreal radius, const QColor &color);

// A filled rounded rectangle outlined `borderWidth` wide just inside `box` (no outline when 0):
// the body of buttons, fields and chips. On whole pixels it is drawn once, small, and kept: its
// corners are copied and its middle lines stretched.
void paintRoundedBox(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth);

// A class colour's swatch: a disc of exactly that colour, ringed with a shade of it that stands out
// from `background` when the colour itself would not (a dark class on the dark surfaces).
void paintClassSwatch(QPainter &painter, const QRectF &disc, const QColor &color, const QColor &background);

// A key naming a shape: its tag and the numbers it is drawn from, packed as they are (far cheaper
// than formatting them on every paint).
QString shapeKey(QStringView tag, std::initializer_list<double> values);

// A small shape that `draw` paints into a box: on whole pixels it is drawn once per size and kept
// under `key`, which must name everything `draw` depends on; otherwise it is drawn directly.
void paintCachedShape(QPainter &painter, const QRectF &box, const QString &key,
                      const std::function<void(QPainter &, const QRectF &)> &draw);

// A small glyph that `draw` paints into `box`, its strokes reaching at most `margin` (whole pixels)
// beyond it: on whole pixels drawn once per look, size and density under `key` (which must name
// everything `draw` depends on) and copied; otherwise drawn directly. Antialiased strokes cost far
// more than the copy of a small tile, and the same icons are drawn at every paint of their views.
void paintCachedGlyph(QPainter &painter, const QRectF &box, int margin, const QString &key,
                      const std::function<void(QPainter &, const QRectF &)> &draw);

// A shape whose corners reach at most `corner` pixels in from the edges of `box`, straight in
// between: on whole pixels `draw` paints it once into a small box kept under `key` (which must
// name everything `draw` depends on), whose corners are copied and middle lines stretched.
void paintStretchedShape(QPainter &painter, const QRectF &box, int corner, const QString &key,
                         const std::function<void(QPainter &, const QRectF &)> &draw);

// The close (×) and search (magnifier) glyphs, drawn into a square `box` the size of the icon.
void paintCloseGlyph(QPainter &painter, const QRectF &box, const QColor &color);
// A check mark (tick) spanning `box`, with round caps and joins.
void paintCheckGlyph(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke);
void paintSearchGlyph(QPainter &painter, const QRectF &box, const QColor &color);

// The font's key (QFont::key()), found among the fonts asked for lately: the key formats each of
// the font's properties anew, and lists and labels ask for the same few fonts at every paint.
QString fontKey(const QFont &font);

// One line of text, shaped once: its width can size what holds it, and drawing it does not shape
// it again (a width asked of the font metrics and a drawText each shape the text). The shapes of
// the texts drawn lately are kept, so a list that paints the same names again does not shape them.
class ShapedLine {
public:
    ShapedLine(const QString &text, const QFont &font, QPaintDevice *device);

    qreal naturalWidth() const { return shape_->width; }
    bool fitsIn(int room) const { return qRound(naturalWidth()) <= room; }
    // In the painter's pen, left-aligned and centred vertically in `area`; cut with an ellipsis to
    // `room` pixels when it is wider.
    void draw(QPainter &painter, const QRectF &area, int room) const;
    void draw(QPainter &painter, const QRectF &area) const { draw(painter, area, int(area.width())); }
    // In the painter's pen, centred both ways in `area` as drawText centres a line that fits in it;
    // never cut.
    void drawCentred(QPainter &painter, const QRectF &area) const;

    struct Shape {
        QList<QGlyphRun> runs;
        qreal width = 0;
        // Where the next text would start, which drawText centres on.
        qreal advance = 0;
        // Ascent and descent, unrounded.
        qreal height = 0;
    };

private:
    // Its glyphs from `left`, centred vertically in `area`.
    void drawAt(QPainter &painter, qreal left, const QRectF &area) const;

    QString text_;
    QFont font_;
    QPaintDevice *device_;
    std::shared_ptr<const Shape> shape_;
};

} // namespace kavrin
