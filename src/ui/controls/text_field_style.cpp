#include "ui/controls/text_field_style.h"

#include "ui/theme/painting.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QStyleOption>

namespace kavrin {

namespace {

// How far in from the panel's edges Fusion's rounded frame, focus outline and inner shadow reach.
constexpr int kPanelCorner = 4;

bool stretchablePanel(const QStyle &base, const QStyleOption &option, const QWidget *widget) {
    // A field inside a combo box or spin box has its panel drawn by them.
    if (widget != nullptr && (qobject_cast<const QComboBox *>(widget->parentWidget()) != nullptr ||
                              qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()) != nullptr)) {
        return false;
    }
    return base.name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 &&
           option.palette.base().style() == Qt::SolidPattern && option.rect.width() > 2 * kPanelCorner + 1 &&
           option.rect.height() > 2 * kPanelCorner + 1;
}

} // namespace

void TextFieldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const {
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_PanelLineEdit || frame == nullptr || painter == nullptr ||
        !stretchablePanel(*baseStyle(), *option, widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette &palette = option->palette;
    // Everything Fusion draws the panel from: the colours its outline, highlight and fill derive
    // from, the state and the frame's widths.
    const QString key = shapeKey(u"field-panel",
                                 {double(palette.base().color().rgba()), double(palette.window().color().rgba()),
                                  double(palette.highlight().color().rgba()), double(palette.button().color().rgba()),
                                  double(int(option->state)), double(frame->lineWidth), double(frame->midLineWidth),
                                  double(int(frame->features))});
    paintStretchedShape(*painter, QRectF(option->rect), kPanelCorner, key, [&](QPainter &target, const QRectF &box) {
        QStyleOptionFrame small = *frame;
        small.rect = box.toRect();
        QProxyStyle::drawPrimitive(element, &small, &target, widget);
    });
}

} // namespace kavrin
