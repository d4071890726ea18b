#include "ui/shell/popup_backdrop.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavrin {

void DialogCard::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QColor surface = themeOf(this).colorScheme.surface;
    const QRegion &region = event->region();
    if (region.rectCount() <= 1) {
        fillRoundedRect(painter, QRectF(rect()), radius_, surface);
        return;
    }
    // Opaque panels inside leave holes in what is painted here. One rectangle of it at a time:
    // a fill clipped to a rectangle is a plain fill, one clipped to a region goes span by span.
    for (const QRect &piece : region) {
        painter.setClipRect(piece);
        fillRoundedRect(painter, QRectF(rect()), radius_, surface);
    }
}

bool DialogInsetCard::coversAll() const {
    return themeOf(this).colorScheme.surface.alpha() == 0xFF && appTheme(this).elevatedBackground.alpha() == 0xFF;
}

void DialogInsetCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Before the first paint: Qt leaves an opaque child's rectangle out of what its parent paints.
    setAttribute(Qt::WA_OpaquePaintEvent, coversAll());
}

void DialogInsetCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        if (!coversAll()) {
            // A theme that lets the dialog's backdrop through: the card below paints here again.
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            if (parentWidget() != nullptr) {
                parentWidget()->update(geometry());
            }
            return;
        }
        // The corners outside the rounded shape show the surface beneath, flat where a panel sits.
        const QColor surface = themeOf(this).colorScheme.surface;
        const QRect all = rect();
        for (const QPoint corner : {all.topLeft(), QPoint(all.right() + 1 - kRadius, all.top()),
                                    QPoint(all.left(), all.bottom() + 1 - kRadius),
                                    QPoint(all.right() + 1 - kRadius, all.bottom() + 1 - kRadius)}) {
            painter.fillRect(QRect(corner, QSize(kRadius, kRadius)), surface);
        }
    }
    fillRoundedRect(painter, QRectF(rect()), kRadius, appTheme(this).elevatedBackground);
}

QRegion DialogCard::opaqueRegion() const {
    if (themeOf(this).colorScheme.surface.alpha() != 0xFF) {
        return {};
    }
    // The corners' squares and the outermost pixels, which antialiasing may leave part covered,
    // stay the backdrop's.
    const int corner = int(std::ceil(radius_)) + 1;
    QRegion covered(rect().adjusted(1, corner, -1, -corner));
    covered += rect().adjusted(corner, 1, -corner, -1);
    return covered;
}

namespace {
// How often the picture of the window below is taken again while the pop-up shows, so that what
// moves there (a progress, a spinner) moves under the dimming too.
constexpr int kBackdropRefreshMs = 250;
// How long a window keeps the picture its pop-ups were drawn over once the last has closed: the
// next pop-up within that time draws into the same memory instead of taking a window's worth anew.
constexpr int kPictureKeptMs = 5000;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) void clearUpperVectorHalves() { __builtin_ia32_vzeroupper(); }
#endif

// The raster engine's wide fills return with the upper halves of the vector registers in use;
// until they are cleared, vector code in the older encoding runs several times slower on many
// processors, and the picture was filled just before it is dimmed.
void readyVectorUnit() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) {
        clearUpperVectorHalves();
    }
#endif
}

// Dims the pixels of `area` as painting the barrier colour over them would, pixel for pixel, on
// this thread: the raster engine hands a window-sized blend to its thread pool, and waking the
// pool costs more than the blend itself.
void dimUnderBarrier(QImage &picture, const QRect &area) {
    // Source-over of premultiplied black: each channel times what the barrier lets through,
    // rounded as the raster engine rounds, plus the barrier's own alpha on the alpha channel.
    constexpr quint16 kKept = 0xFF - PopupBackdrop::kBarrierAlpha;
    constexpr quint32 kAlphaOnly = quint32(PopupBackdrop::kBarrierAlpha) << 24;
    // Four pixels at a time, each channel in a 16-bit lane of its own half of the pixel.
    using Lanes = quint16 __attribute__((vector_size(16)));
    Lanes added;
    const quint32 alphas[4] = {kAlphaOnly, kAlphaOnly, kAlphaOnly, kAlphaOnly};
    std::memcpy(&added, alphas, sizeof added);
    readyVectorUnit();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *pixels = reinterpret_cast<quint32 *>(picture.scanLine(y));
        const int width = area.right() + 1;
        int x = area.left();
        for (; x + 4 <= width; x += 4) {
            Lanes lanes;
            std::memcpy(&lanes, pixels + x, sizeof lanes);
            Lanes low = (lanes & 0xFF) * kKept;
            Lanes high = (lanes >> 8) * kKept;
            low = (low + (low >> 8) + 0x80) >> 8;
            high = (high + (high >> 8) + 0x80) & 0xFF00;
            lanes = (high | low) + added;
            std::memcpy(pixels + x, &lanes, sizeof lanes);
        }
        for (; x < width; ++x) {
            const quint32 pixel = pixels[x];
            quint32 redBlue = (pixel & 0xFF00FF) * kKept;
            redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
            quint32 alphaGreen = ((pixel >> 8) & 0xFF00FF) * kKept;
            alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
            pixels[x] = (alphaGreen | redBlue) + kAlphaOnly;
        }
    }
}
} // namespace

// The dimmed picture of a window, kept with it and shared by the pop-ups over it, which all
// show the same window below.
class BackdropPicture : public QObject {
public:
    static BackdropPicture &of(QWidget &host) {
        if (auto *kept = dynamic_cast<BackdropPicture *>(host.findChild<QObject *>(kName, Qt::FindDirectChildrenOnly))) {
            return *kept;
        }
        return *new BackdropPicture(host);
    }

    // Readies a picture of the window's size; false when the window shows nothing. A new size or
    // look starts from nothing drawn.
    bool fit(QWidget &host) {
        const qreal ratio = host.devicePixelRatio();
        const QSize size = (QSizeF(host.size()) * ratio).toSize();
        if (size.isEmpty()) {
            return false;
        }
        // A window that fills its background covers every pixel it is drawn over; one that may
        // not is drawn over clear pixels, as a fresh grab would be.
        seeThrough_ = host.testAttribute(Qt::WA_TranslucentBackground) || host.testAttribute(Qt::WA_NoSystemBackground) ||
                      !host.palette().brush(host.backgroundRole()).isOpaque();
        const QImage::Format format = seeThrough_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (picture_.size() != size || picture_.format() != format || picture_.devicePixelRatio() != ratio) {
            picture_ = QImage(size, format);
            picture_.setDevicePixelRatio(ratio);
            drawn_ = QRegion();
            dimmed_ = QRegion();
        }
        return true;
    }

    // Draws `area` of the window (in its coordinates) into the picture anew, undimmed. Only what a
    // pop-up leaves in sight is drawn: the window below may be a whole screen of widgets.
    void take(QWidget &host, const QRegion &area) {
        const QRegion todo = area & QRegion(host.rect());
        if (todo.isEmpty()) {
            return;
        }
        if (seeThrough_) {
            QPainter clear(&picture_);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &piece : todo) {
                clear.fillRect(piece, Qt::transparent);
            }
        }
        // The region's corner lands on the offset given: drawn where it lies in the window.
        host.render(&picture_, todo.boundingRect().topLeft(), todo,
                    QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        drawn_ += todo;
        dimmed_ -= pixelsOf(todo);
    }

    // Draws what of `area` was never drawn since the picture was made.
    void complete(QWidget &host, const QRegion &area) { take(host, area - drawn_); }

    // Dims what of `area` (in the window's coordinates) is not dimmed yet: once, not at every
    // paint, and only where a pop-up's card leaves the picture in sight.
    void dim(const QRegion &area) {
        const QRegion todo = (pixelsOf(area) & QRegion(picture_.rect())) - dimmed_;
        for (const QRect &piece : todo) {
            dimUnderBarrier(picture_, piece);
        }
        dimmed_ += todo;
    }

    const QImage &picture() const { return picture_; }

    void hold() {
        ++holders_;
        release_.stop();
    }
    void letGo() {
        if (--holders_ == 0) {
            release_.start();
        }
    }

private:
    static constexpr QLatin1StringView kName{"kavrinBackdropPicture"};

    // The picture's pixels that `area` (in the window's coordinates) touches.
    QRegion pixelsOf(const QRegion &area) const {
        const qreal ratio = picture_.devicePixelRatio();
        QRegion pixels;
        for (const QRect &piece : area) {
            pixels += QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio).toAlignedRect();
        }
        return pixels;
    }

    explicit BackdropPicture(QWidget &host) : QObject(&host) {
        setObjectName(kName);
        release_.setSingleShot(true);
        release_.setInterval(kPictureKeptMs);
        // What it held is forgotten with it: the next pop-up's fit() makes a new one.
        connect(&release_, &QTimer::timeout, this, [this] { picture_ = QImage(); });
    }

    QImage picture_;
    bool seeThrough_ = false;
    // The part of the window drawn into the picture, in its coordinates.
    QRegion drawn_;
    // The part of the picture dimmed since it was drawn, in its pixels.
    QRegion dimmed_;
    int holders_ = 0;
    QTimer release_;
};

PopupBackdrop::PopupBackdrop(QWidget *content, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), content_(content), refresh_(new QTimer(this)) {
    setModal(true);
    setAcceptDrops(true);
    // Every pixel is painted here, over the picture of the window below.
    setAttribute(Qt::WA_OpaquePaintEvent);
    refresh_->setInterval(kBackdropRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] {
        refreshBackdrop();
        update();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pop-up takes the window's size, whatever its card asks: no least size of its own to
    // hand to the window system at each layout.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

void PopupBackdrop::setVisible(bool visible) {
    // Laid out once, at the window's size: shown at a size of its own first, the card would be
    // measured and laid out for it and then again for the window.
    if (visible && !isVisible() && parentWidget() != nullptr) {
        setGeometry(parentWidget()->window()->geometry());
    }
    QDialog::setVisible(visible);
}

void PopupBackdrop::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    coverHostWindow();
    refresh_->start();
}

void PopupBackdrop::hideEvent(QHideEvent *event) {
    refresh_->stop();
    letGoOfPicture();
    QDialog::hideEvent(event);
}

PopupBackdrop::~PopupBackdrop() { letGoOfPicture(); }

void PopupBackdrop::letGoOfPicture() {
    if (picture_ != nullptr) {
        picture_->letGo();
        picture_.clear();
    }
    hasBackdrop_ = false;
}

void PopupBackdrop::refreshBackdrop() {
    // Taking the picture lays the window out, which moves and resizes it: no picture inside one.
    if (grabbing_) {
        return;
    }
    grabbing_ = true;
    hasBackdrop_ = picture_ != nullptr && host_ && host_->isVisible() && picture_->fit(*host_);
    if (hasBackdrop_) {
        picture_->take(*host_, leftInSight(rect()));
    }
    grabbing_ = false;
}

QRegion PopupBackdrop::leftInSight(const QRegion &area) const {
    if (const auto *card = dynamic_cast<const DialogCard *>(content_); card != nullptr && card->isVisible()) {
        return area - card->opaqueRegion().translated(card->pos());
    }
    return area;
}

void PopupBackdrop::coverHostWindow() {
    QWidget *host = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (host != host_) {
        if (host_) {
            host_->removeEventFilter(this);
        }
        letGoOfPicture();
        host_ = host;
        if (host != nullptr) {
            host->installEventFilter(this);
        }
    }
    if (host != nullptr && picture_ == nullptr) {
        picture_ = &BackdropPicture::of(*host);
        picture_->hold();
    }
    if (host != nullptr) {
        setGeometry(host->geometry());
    }
    fitContent();
    refreshBackdrop();
}

void PopupBackdrop::fitContent() {
    // A fixed size other than the one set here last is the card's own (first, or set anew since).
    const bool fixed = content_->minimumSize() == content_->maximumSize();
    if (fixed && content_->minimumSize() != fittedSize_) {
        designedSize_ = content_->minimumSize();
    }
    if (!designedSize_.isValid() || host_.isNull()) {
        return;
    }
    // A card taller or wider than the window would be cut with what it holds at its foot out of
    // reach: it takes the room there is, and its own scrolling column shows the rest.
    const QSize room(std::max(0, width() - 2 * kWindowMargin), std::max(0, height() - 2 * kWindowMargin));
    fittedSize_ = designedSize_.boundedTo(room);
    content_->setFixedSize(fittedSize_);
}

bool PopupBackdrop::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_ && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        coverHostWindow();
    }
    return QDialog::eventFilter(watched, event);
}

void PopupBackdrop::mousePressEvent(QMouseEvent *event) {
    // Presses on the content's own background land here too; only those outside it close.
    if (!content_->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace {
// Straight to the widget: the application would hand a drag event back to the widget that took
// the drag's entry, which is this pop-up.
void deliverDragEvent(QWidget *target, QEvent *event) { static_cast<QObject *>(target)->event(event); }
} // namespace

QWidget *PopupBackdrop::dropTargetBelow(QPointF position) const {
    if (host_.isNull()) {
        return nullptr;
    }
    const QPoint inHost = host_->mapFromGlobal(mapToGlobal(position.toPoint()));
    for (QWidget *widget = host_->childAt(inHost); widget != nullptr; widget = widget->parentWidget()) {
        if (widget->acceptDrops()) {
            return widget;
        }
        if (widget == host_) {
            break;
        }
    }
    return host_->acceptDrops() ? host_.data() : nullptr;
}

void PopupBackdrop::forwardDrag(QDropEvent *event, QEvent::Type type) {
    QWidget *target = dropTargetBelow(event->position());
    if (target != dragTarget_ && dragTarget_) {
        QDragLeaveEvent leave;
        deliverDragEvent(dragTarget_, &leave);
    }
    const bool entering = target != dragTarget_;
    dragTarget_ = target;
    if (target == nullptr) {
        event->ignore();
        return;
    }
    const QPointF there = target->mapFromGlobal(mapToGlobal(event->position()));
    if (type == QEvent::Drop) {
        dragTarget_.clear();
        QDropEvent drop(there, event->possibleActions(), event->mimeData(), event->buttons(), event->modifiers());
        deliverDragEvent(target, &drop);
        event->setDropAction(drop.dropAction());
        event->setAccepted(drop.isAccepted());
        return;
    }
    if (entering) {
        QDragEnterEvent enter(there.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                              event->modifiers());
        deliverDragEvent(target, &enter);
        if (!enter.isAccepted()) {
            dragTarget_.clear();
            event->ignore();
            return;
        }
    }
    QDragMoveEvent move(there.toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                        event->modifiers());
    deliverDragEvent(target, &move);
    event->setDropAction(move.dropAction());
    event->setAccepted(move.isAccepted());
}

void PopupBackdrop::dragEnterEvent(QDragEnterEvent *event) {
    forwardDrag(event, QEvent::DragEnter);
    // Files that enter over the card may still move on to the page around it.
    if (!event->isAccepted() && event->mimeData()->hasUrls()) {
        event->accept();
    }
}

void PopupBackdrop::dragMoveEvent(QDragMoveEvent *event) { forwardDrag(event, QEvent::DragMove); }

void PopupBackdrop::dragLeaveEvent(QDragLeaveEvent *) {
    if (QWidget *target = dragTarget_.data()) {
        dragTarget_.clear();
        QDragLeaveEvent leave;
        deliverDragEvent(target, &leave);
    }
}

void PopupBackdrop::dropEvent(QDropEvent *event) { forwardDrag(event, QEvent::Drop); }

void PopupBackdrop::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (!hasBackdrop_ || picture_ == nullptr) {
        painter.fillRect(rect(), themeOf(this).colorScheme.surface);
        painter.fillRect(rect(), kBarrierColor);
        return;
    }
    // Only what the card leaves in sight, a rectangle at a time: each is a plain copy, where a
    // clip of many rectangles would blend the picture pixel by pixel.
    const QRegion inSight = leftInSight(event->region());
    // What the card uncovered since the picture was drawn (it shrank, or moved) is drawn now.
    if (host_ && !grabbing_) {
        grabbing_ = true;
        picture_->complete(*host_, inSight);
        grabbing_ = false;
    }
    picture_->dim(inSight);
    const QImage &picture = picture_->picture();
    for (const QRect &piece : inSight) {
        painter.setClipRect(piece);
        painter.drawImage(0, 0, picture);
    }
}

} // namespace kavrin
