#include "shared/shell/popup_backdrop.h"

#include "shared/theme/painting.h"
#include "shared/theme/zelta_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

void DialogCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), radius_, themeOf(this).colorScheme.surface);
}

PopupBackdrop::PopupBackdrop(QWidget *content, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), content_(content) {
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

void PopupBackdrop::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    coverHostWindow();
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
    // The window is see-through and cleared before each paint, so the barrier can replace what is
    // there instead of blending onto it: the same pixels, filled without per-row blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), kBarrierColor);
}

} // namespace kavrin
