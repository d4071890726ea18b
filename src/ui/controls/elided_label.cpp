/*
 * Keeps the full text apart from the shortened copy that QLabel shows, and cuts afresh from the
 * full text on each resize or change, so widening brings hidden words back.
 */
#include "ui/controls/elided_label.h"

namespace kavrin {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), fullText_(text) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    elide();
}

void ElidedLabel::setFullText(const QString &text) {
    if (text == fullText_) {
        return;
    }
    fullText_ = text;
    setToolTip(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const {
    // Measured from the full text, since QLabel's own width hint would follow the cut copy.
    return {fontMetrics().horizontalAdvance(fullText_) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() { QLabel::setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, width())); }

} // namespace kavrin
