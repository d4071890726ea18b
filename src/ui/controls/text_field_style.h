#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>

namespace kavrin {

// The platform's style for text fields, with a field's panel (its fill, frame and focus outline)
// drawn once per look and copied at each paint: every opening of a dialog paints its fields
// anew, and the frame's antialiased outline costs far more than the copy. Only where the panel is
// known to be a box with small corners and straight edges (Fusion's); otherwise as the platform
// draws it.
class TextFieldStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// One style of type `Proxy` for all the widgets given it, living as long as the application: each
// proxy builds a whole base style of its own, which made opening a dialog slow.
template <typename Proxy>
QStyle *sharedStyle() {
    static QPointer<Proxy> style;
    if (style.isNull()) {
        style = new Proxy;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// The one TextFieldStyle.
inline QStyle *textFieldStyle() { return sharedStyle<TextFieldStyle>(); }

} // namespace kavrin
