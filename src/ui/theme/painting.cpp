#include "ui/theme/painting.h"

#include "ui/theme/readable_text_color.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QString>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

namespace kavrin {

namespace {

// The raster engine hands a blend of 96 rows or more to its thread pool; waking it costs far more
// than blending a strip a few pixels wide, so stretched pieces go in bands shorter than that.
constexpr int kBandRows = 64;

bool whole(qreal value) { return std::abs(value - std::round(value)) < 1e-6; }

// The caches of drawn tiles and shaped lines live on the GUI thread, which does the painting.
bool onGuiThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Slicing is exact only where every piece lands on whole device pixels and is simply copied.
bool sliceable(const QPainter &painter, const QRectF &box) {
    const QPaintDevice *device = painter.device();
    if (device == nullptr || !onGuiThread()) {
        return false;
    }
    const QTransform transform = painter.transform();
    return transform.type() <= QTransform::TxTranslate && whole(transform.dx()) && whole(transform.dy()) &&
           whole(device->devicePixelRatioF()) && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           whole(box.x()) && whole(box.y()) && whole(box.width()) && whole(box.height());
}

// One axis of the slicing: the tile's start, middle line and end against the box's.
struct Span {
    int from;
    int length;
};

std::array<std::pair<Span, Span>, 3> slices(int size, int corner, bool sliced) {
    if (!sliced) {
        return {{{{0, size}, {0, size}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}};
    }
    return {{{{0, corner}, {0, corner}},
             {{corner, 1}, {corner, size - 2 * corner}},
             {{corner + 1, corner}, {size - corner, corner}}}};
}

// How far an edge strip reaches along its edge: a longer edge is drawn as several copies of it.
constexpr int kStripLength = 128;

// A shape drawn small, kept with the colour of its middle pixel. Its edges, drawn out of its middle
// line and column, are made on first use: copied, they blend several times faster than scaled.
struct Tile {
    QPixmap pixmap;
    QRgb centre = 0;
    // The middle column repeated kStripLength times across: the top and bottom edges.
    QPixmap across;
    // The middle row repeated kBandRows times down: the left and right edges.
    QPixmap down;
};

// The tile's middle column (or row) repeated `length` times along its edge.
QPixmap stripOf(const QPixmap &tile, int dpr, bool horizontal, int length) {
    const QImage image = tile.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int middle = (horizontal ? image.width() : image.height()) / 2;
    QImage strip(horizontal ? QSize(length * dpr, image.height()) : QSize(image.width(), length * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(dpr);
    for (int y = 0; y < strip.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(strip.scanLine(y));
        const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(horizontal ? y : middle));
        if (horizontal) {
            std::fill(line, line + strip.width(), from[middle]);
        } else {
            std::copy(from, from + image.width(), line);
        }
    }
    return QPixmap::fromImage(std::move(strip));
}

const QPixmap &acrossStrip(Tile &tile, int dpr) {
    if (tile.across.isNull()) {
        tile.across = stripOf(tile.pixmap, dpr, true, kStripLength);
    }
    return tile.across;
}

const QPixmap &downStrip(Tile &tile, int dpr) {
    if (tile.down.isNull()) {
        tile.down = stripOf(tile.pixmap, dpr, false, kBandRows);
    }
    return tile.down;
}

Tile &cachedTile(const QString &key, QSize size, int dpr,
                 const std::function<void(QPainter &, const QRectF &)> &draw) {
    // A few shapes per look; a theme switch or a zoom makes new ones, so the oldest are dropped
    // all at once when too many pile up.
    static QHash<QString, Tile> tiles;
    constexpr qsizetype kMaxTiles = 512;
    if (const auto found = tiles.find(key); found != tiles.end()) {
        return *found;
    }
    if (tiles.size() >= kMaxTiles) {
        tiles.clear();
    }
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter tilePainter(&image);
        draw(tilePainter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    Tile tile;
    tile.centre = qUnpremultiply(image.pixel(image.width() / 2, image.height() / 2));
    tile.pixmap = QPixmap::fromImage(std::move(image));
    return *tiles.insert(key, std::move(tile));
}

// Paints a shape whose corners reach at most `corner` pixels in from the box's edges and whose
// edges in between are straight: `draw` paints it into a box. On whole pixels it is drawn once,
// small, into a tile kept under `key` (which must name all `draw` depends on); otherwise directly.
void paintStretchedBox(QPainter &painter, const QRectF &box, int corner, const QString &key,
                       const std::function<void(QPainter &, const QRectF &)> &draw) {
    const QRect target = box.toRect();
    const bool acrossX = target.width() > 2 * corner + 1;
    const bool acrossY = target.height() > 2 * corner + 1;
    // Many short antialiased spans are what make a large rounded shape slow: the raster engine
    // farms them out to its thread pool. A small tile and a few plain copies avoid both.
    if (corner < 0 || !sliceable(painter, box)) {
        draw(painter, box);
        return;
    }
    const QSize tileSize(acrossX ? 2 * corner + 1 : target.width(), acrossY ? 2 * corner + 1 : target.height());
    const int dpr = int(std::round(painter.device()->devicePixelRatioF()));
    const QString tileKey = key + shapeKey(u"@", {double(tileSize.width()), double(tileSize.height()), double(dpr)});
    Tile &tile = cachedTile(tileKey, tileSize, dpr, draw);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto columns = slices(target.width(), corner, acrossX);
    const auto rows = slices(target.height(), corner, acrossY);
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const auto &[sourceX, targetX] = columns[column];
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const auto &[sourceY, targetY] = rows[row];
            if (targetX.length <= 0 || targetY.length <= 0) {
                continue;
            }
            const QRect piece(target.x() + targetX.from, target.y() + targetY.from, targetX.length, targetY.length);
            if (column == 1 && row == 1 && qAlpha(tile.centre) == 0xFF) {
                // The body of a card: a plain fill, the fastest thing the engine does.
                painter.fillRect(piece, QColor::fromRgb(tile.centre));
                continue;
            }
            if (column == 1 && row != 1) {
                // A top or bottom edge: plain copies of the strip, side by side.
                const QPixmap &strip = acrossStrip(tile, dpr);
                for (int left = piece.left(); left <= piece.right(); left += kStripLength) {
                    const int width = std::min(kStripLength, piece.right() + 1 - left);
                    painter.drawPixmap(QRect(left, piece.top(), width, piece.height()), strip,
                                       QRect(0, sourceY.from * dpr, width * dpr, sourceY.length * dpr));
                }
                continue;
            }
            if (row == 1 && column != 1) {
                // A left or right edge: plain copies of the strip, one under the other.
                const QPixmap &strip = downStrip(tile, dpr);
                for (int top = piece.top(); top <= piece.bottom(); top += kBandRows) {
                    const int height = std::min(kBandRows, piece.bottom() + 1 - top);
                    painter.drawPixmap(QRect(piece.left(), top, piece.width(), height), strip,
                                       QRect(sourceX.from * dpr, 0, sourceX.length * dpr, height * dpr));
                }
                continue;
            }
            const QRect source(sourceX.from * dpr, sourceY.from * dpr, sourceX.length * dpr, sourceY.length * dpr);
            if (piece.height() == sourceY.length) {
                painter.drawPixmap(piece, tile.pixmap, source);
                continue;
            }
            for (int top = piece.top(); top <= piece.bottom(); top += kBandRows) {
                painter.drawPixmap(QRect(piece.left(), top, piece.width(), std::min(kBandRows, piece.bottom() + 1 - top)),
                                   tile.pixmap, source);
            }
        }
    }
    painter.restore();
}

} // namespace

void paintRoundedBox(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth) {
    const auto shape = [=](QPainter &target, const QRectF &shapeBox) {
        target.save();
        target.setRenderHint(QPainter::Antialiasing);
        const qreal inset = borderWidth / 2;
        QPainterPath path;
        path.addRoundedRect(shapeBox.adjusted(inset, inset, -inset, -inset), radius, radius);
        target.fillPath(path, fill);
        if (borderWidth > 0) {
            target.strokePath(path, QPen(border, borderWidth));
        }
        target.restore();
    };
    const QString key = shapeKey(u"box", {radius, double(fill.rgba()), double(borderWidth > 0 ? border.rgba() : 0u), borderWidth});
    paintStretchedBox(painter, box, int(std::ceil(radius + borderWidth)) + 1, key, shape);
}

QString shapeKey(QStringView tag, std::initializer_list<double> values) {
    QString key;
    key.reserve(tag.size() + qsizetype(values.size()) * qsizetype(sizeof(double) / sizeof(QChar)));
    key.append(tag);
    for (const double value : values) {
        char16_t units[sizeof(double) / sizeof(char16_t)];
        std::memcpy(units, &value, sizeof(double));
        key.append(QStringView(units, std::size(units)));
    }
    return key;
}

void paintCachedShape(QPainter &painter, const QRectF &box, const QString &key,
                      const std::function<void(QPainter &, const QRectF &)> &draw) {
    // Corners as large as the box: the tile is the whole shape, copied as it is.
    paintStretchedBox(painter, box, int(std::ceil(std::max(box.width(), box.height()))), key, draw);
}

void paintCachedGlyph(QPainter &painter, const QRectF &box, int margin, const QString &key,
                      const std::function<void(QPainter &, const QRectF &)> &draw) {
    const qreal grown = margin;
    paintCachedShape(painter, box.adjusted(-grown, -grown, grown, grown), key + shapeKey(u"+", {grown}),
                     [&](QPainter &target, const QRectF &area) { draw(target, area.adjusted(grown, grown, -grown, -grown)); });
}

void paintStretchedShape(QPainter &painter, const QRectF &box, int corner, const QString &key,
                         const std::function<void(QPainter &, const QRectF &)> &draw) {
    paintStretchedBox(painter, box, corner, key, draw);
}

void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRectF &box, const QColor &color) {
    if (icon.isNull()) {
        return;
    }
    const qreal dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap = icon.pixmap(box.size().toSize(), dpr);
    {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
}

void paintCircleShadow(QPainter &painter, QPointF centre, qreal radius, const QColor &color,
                       qreal blurRadius, qreal spread, QPointF offset) {
    // Converts a blur radius into a Gaussian sigma the way the original design tool does, then
    // approximates the blurred disc's edge by a radial ramp three sigmas wide.
    const qreal sigma = blurRadius * 0.57735 + 0.5;
    const qreal edge = radius + spread;
    const qreal inner = std::max(0.0, edge - 1.5 * sigma);
    const qreal outer = edge + 1.5 * sigma;
    const QPointF c = centre + offset;
    QRadialGradient gradient(c, outer);
    QColor transparent = color;
    transparent.setAlpha(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(inner / outer, color);
    for (const qreal step : {0.25, 0.5, 0.75}) {
        QColor mid = color;
        // A smooth fall-off close to the Gaussian's complementary error function.
        const qreal weight = 0.5 * std::erfc((step - 0.5) * 3.0 / std::sqrt(2.0));
        mid.setAlphaF(color.alphaF() * weight);
        gradient.setColorAt((inner + (outer - inner) * step) / outer, mid);
    }
    gradient.setColorAt(1, transparent);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(c, outer, outer);
    painter.restore();
}

void paintCloseGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    // The × of a 24-unit icon grid spans 5..19 with strokes 2 units thick.
    const qreal unit = box.width() / 24.0;
    const QRectF cross(box.left() + 6 * unit, box.top() + 6 * unit, 12 * unit, 12 * unit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

void paintCheckGlyph(QPainter &painter, const QRectF &box, const QColor &color, qreal stroke) {
    // On a 20-unit box: from (3.5, 10.5) down to (8, 15) and up to (16.5, 5.5).
    const auto at = [&](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width() / 20.0, box.top() + y * box.height() / 20.0);
    };
    QPainterPath tick;
    tick.moveTo(at(3.5, 10.5));
    tick.lineTo(at(8, 15));
    tick.lineTo(at(16.5, 5.5));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

void paintSearchGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    paintCachedGlyph(painter, box, 2, shapeKey(u"search", {double(color.rgba())}), [&](QPainter &target, const QRectF &area) {
        const qreal unit = area.width() / 24.0;
        const QPointF lensCentre(area.left() + 9.5 * unit, area.top() + 9.5 * unit);
        target.save();
        target.setRenderHint(QPainter::Antialiasing);
        target.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::RoundCap));
        target.setBrush(Qt::NoBrush);
        target.drawEllipse(lensCentre, 5.5 * unit, 5.5 * unit);
        target.drawLine(QPointF(area.left() + 14 * unit, area.top() + 14 * unit),
                        QPointF(area.left() + 20 * unit, area.top() + 20 * unit));
        target.restore();
    });
}

void fillRoundedRect(QPainter &painter, const QRectF &box, qreal radius, const QColor &color) {
    paintRoundedBox(painter, box, radius, color, QColor(), 0);
}

void paintClassSwatch(QPainter &painter, const QRectF &disc, const QColor &color, const QColor &background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(disc);
    if (contrastRatio(color, background) < kVisibleEdgeContrast) {
        constexpr qreal kRing = 1.5;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(visibleEdgeColor(color, background), kRing));
        painter.drawEllipse(disc.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    }
    painter.restore();
}

namespace {

std::shared_ptr<const ShapedLine::Shape> shapeOf(const QString &text, const QFont &font, QPaintDevice *device) {
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    auto shape = std::make_shared<ShapedLine::Shape>();
    shape->runs = layout.glyphRuns();
    shape->width = line.naturalTextWidth();
    shape->advance = line.horizontalAdvance();
    shape->height = line.ascent() + line.descent();
    return shape;
}

// The shapes hold their fonts, which are let go while the application's fonts are still there.
QHash<QString, std::shared_ptr<const ShapedLine::Shape>> &shapeCache() {
    static QHash<QString, std::shared_ptr<const ShapedLine::Shape>> shapes;
    static const bool releasedAtExit = [] {
        qAddPostRoutine([] { shapeCache().clear(); });
        return true;
    }();
    Q_UNUSED(releasedAtExit);
    return shapes;
}

} // namespace

QString fontKey(const QFont &font) {
    if (!onGuiThread()) {
        return font.key();
    }
    // Equal fonts have equal keys, and comparing two fonts is far cheaper than formatting one.
    constexpr std::size_t kRemembered = 8;
    static std::array<std::pair<QFont, QString>, kRemembered> recent;
    static std::size_t next = 0;
    // The fonts go as the application ends, while what they refer to is still there.
    static const bool releasedAtExit = [] {
        qAddPostRoutine([] { recent.fill({}); });
        return true;
    }();
    Q_UNUSED(releasedAtExit);
    for (const auto &[known, key] : recent) {
        if (!key.isEmpty() && known == font) {
            return key;
        }
    }
    auto &slot = recent[next];
    next = (next + 1) % kRemembered;
    slot = {font, font.key()};
    return slot.second;
}

ShapedLine::ShapedLine(const QString &text, const QFont &font, QPaintDevice *device)
    : text_(text), font_(font), device_(device) {
    if (!onGuiThread()) {
        shape_ = shapeOf(text, font, device);
        return;
    }
    // The names a list shows and the labels of its boxes; when too many pile up (a long scroll, a
    // zoom), the oldest go all at once.
    QHash<QString, std::shared_ptr<const Shape>> &shapes = shapeCache();
    constexpr qsizetype kMaxShapes = 2048;
    const int dpi = device != nullptr ? device->logicalDpiY() : 0;
    const QString key = fontKey(font) + QChar(0) + QString::number(dpi) + QChar(0) + text;
    if (const auto found = shapes.constFind(key); found != shapes.constEnd()) {
        shape_ = *found;
        return;
    }
    if (shapes.size() >= kMaxShapes) {
        shapes.clear();
    }
    shape_ = *shapes.insert(key, shapeOf(text, font, device));
}

void ShapedLine::drawAt(QPainter &painter, qreal left, const QRectF &area) const {
    // Centred as drawText centres: on the line's unrounded height.
    const QPointF origin(left, area.top() + (area.height() - shape_->height) / 2);
    for (const QGlyphRun &run : shape_->runs) {
        painter.drawGlyphRun(origin, run);
    }
}

void ShapedLine::drawCentred(QPainter &painter, const QRectF &area) const {
    drawAt(painter, area.left() + (area.width() - shape_->advance) / 2, area);
}

void ShapedLine::draw(QPainter &painter, const QRectF &area, int room) const {
    if (fitsIn(room)) {
        drawAt(painter, area.left(), area);
        return;
    }
    painter.save();
    painter.setFont(font_);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font_, device_).elidedText(text_, Qt::ElideRight, room));
    painter.restore();
}

} // namespace kavrin
