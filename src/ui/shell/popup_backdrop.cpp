#include "ui/shell/popup_backdrop.h"

#include "ui/theme/painting.h"
#include "ui/theme/zelta_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

void DialogCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), radius_, themeOf(this).colorScheme.surface);
}

namespace {
// How often the picture of the window below is taken again while the pop-up shows, so that what
// moves there (a progress, a spinner) moves under the dimming too.
constexpr int kBackdropRefreshMs = 250;
} // namespace

PopupBackdrop::PopupBackdrop(QWidget *content, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), content_(content), refresh_(new QTimer(this)) {
    setModal(true);
    // Every pixel is painted here, over the picture of the window below.
    setAttribute(Qt::WA_OpaquePaintEvent);
    refresh_->setInterval(kBackdropRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] {
        refreshBackdrop();
        update();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

void PopupBackdrop::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    coverHostWindow();
    refresh_->start();
}

void PopupBackdrop::hideEvent(QHideEvent *event) {
    refresh_->stop();
    QDialog::hideEvent(event);
}

void PopupBackdrop::refreshBackdrop() {
    // Taking the picture lays the window out, which moves and resizes it: no picture inside one.
    if (grabbing_) {
        return;
    }
    grabbing_ = true;
    backdrop_ = host_ && host_->isVisible() ? host_->grab() : QPixmap();
    grabbing_ = false;
    // Dimmed once here, not over the whole window at every paint.
    if (!backdrop_.isNull()) {
        QPainter painter(&backdrop_);
        painter.fillRect(QRectF(QPointF(), backdrop_.deviceIndependentSize()), kBarrierColor);
    }
}

void PopupBackdrop::coverHostWindow() {
    QWidget *host = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (host != host_) {
        if (host_) {
            host_->removeEventFilter(this);
        }
        host_ = host;
        if (host != nullptr) {
            host->installEventFilter(this);
        }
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
    if (watched == host_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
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

void PopupBackdrop::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (backdrop_.isNull()) {
        painter.fillRect(rect(), themeOf(this).colorScheme.surface);
        painter.fillRect(rect(), kBarrierColor);
    } else {
        painter.drawPixmap(0, 0, backdrop_);
    }
}

} // namespace kavrin
