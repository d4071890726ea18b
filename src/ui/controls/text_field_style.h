#pragma once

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

// One for all fields, living as long as the application: each proxy builds a whole base style of
// its own.
QStyle *textFieldStyle();

} // namespace kavrin
