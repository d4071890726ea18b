#include "ui/platform/window_compositing.h"

#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#ifdef KAVRIN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace kavrin {

namespace {

// Sets the window's mask to its rounded body at every resize.
class RoundedShape : public QObject {
public:
    RoundedShape(QWidget *window, qreal radius, int inset) : QObject(window), radius_(radius), inset_(inset) {
        window->installEventFilter(this);
        apply(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            apply(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    void apply(QWidget *window) const {
        if (window->width() <= 0 || window->height() <= 0) {
            return;
        }
        QBitmap shape(window->size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        // Whole pixels only: a mask has no soft edge, and a half-covered corner pixel shows black.
        QPainterPath body;
        body.addRoundedRect(QRectF(window->rect()).adjusted(inset_, inset_, -inset_, -inset_), radius_, radius_);
        painter.fillPath(body, Qt::color1);
        painter.end();
        window->setMask(shape);
    }

    qreal radius_;
    int inset_;
};

} // namespace

bool windowSystemComposites() {
#ifdef KAVRIN_HAVE_X11
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        Display *display = x11 != nullptr ? x11->display() : nullptr;
        if (display == nullptr) {
            return false;
        }
        // A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
        const Atom selection = XInternAtom(display, name.constData(), False);
        return XGetSelectionOwner(display, selection) != None;
    }
#endif
    // macOS, Windows and Wayland always blend; the offscreen platform has nothing behind a window.
    return true;
}

void keepRoundedShape(QWidget *window, qreal radius, int inset, bool composites) {
    if (window == nullptr || composites) {
        return;
    }
    new RoundedShape(window, radius, inset);
}

} // namespace kavrin
