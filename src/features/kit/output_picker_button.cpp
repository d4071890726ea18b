/*
 * Draws an output drop-down's button and opens its menu as a separate window over it. Each opening
 * builds a new popup, which deletes itself on closing; the button therefore holds it through a
 * QPointer that turns null by itself. The popup has no parent, so the button's destructor closes
 * one that is still up. The work started on opening belongs to the button's task scope, not to the
 * menu.
 */
#include "features/kit/output_picker_button.h"

#include "base/async/task_scope.h"
#include "ui/controls/zelta_menu.h"
#include "ui/platform/window_compositing.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kButtonRadius = 10;
constexpr int kButtonInset = 12;
constexpr int kChevron = 12;

// A soft shadow for the menu's elevation: rings of falling alpha around the box.
void paintElevation(QPainter &p, const QRectF &box, qreal radius, int depth) {
    // Goes from the outermost ring inwards. At depth 10 the alpha climbs from 0.005 (i = 10) to
    // 0.05 (i = 1), and because each ring is a filled shape lying over the larger ones, the shade
    // adds up towards the box.
    for (int i = depth; i > 0; --i) {
        QColor shade(Qt::black);
        shade.setAlphaF(float(0.05 * (depth - i + 1) / depth));
        QPainterPath ring;
        // The offset of 2 on top and bottom moves the whole shadow down, as if lit from above.
        ring.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        p.fillPath(ring, shade);
    }
}

} // namespace

// ---- OutputMenuPopup -----------------------------------------------------------------------------

OutputMenuPopup::OutputMenuPopup(OutputMenuKind kind, std::shared_ptr<RouteOutputNotifier> routes,
                                 std::function<void(const RouteOutput &)> onSelect, QSize maxSize,
                                 const QWidget *themeFrom)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    // Not a child of the button: a choice may make the caller drop the button at once, and the
    // menu must not die under the click that made it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the margin around the box show what lies behind the window, with only the shadow
    // painted on it.
    setAttribute(Qt::WA_TranslucentBackground);
    keepRoundedShape(this, zeltaMenuShape(themeFrom).radius, kShadow);
    setZeltaTheme(this, themeOf(themeFrom));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The body's close callback holds the popup weakly, so a call that comes after the popup is
    // gone does nothing.
    QPointer<OutputMenuPopup> self(this);
    body_ = new RoutingMenuBody(
        kind, std::move(routes), std::move(onSelect),
        [self] {
            if (self) {
                self->close();
            }
        },
        this);
    // A default QSize is invalid and sets no limit. Otherwise the smaller value wins in each
    // direction: 300 x 200 against a body maximum of 260 x 400 gives 260 x 200.
    if (maxSize.isValid()) {
        body_->setMaximumSize(maxSize.boundedTo(body_->maximumSize()));
    }
    layout->addWidget(body_);
}

void OutputMenuPopup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ZeltaMenuShape shape = zeltaMenuShape(this);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    paintElevation(p, box, shape.radius, kShadow);
    QPainterPath outline;
    // A pen is centred on its path, so the outline moves in by half the border's width to keep the
    // whole stroke inside the box.
    const qreal half = shape.borderWidth / 2;
    outline.addRoundedRect(box.adjusted(half, half, -half, -half), shape.radius, shape.radius);
    p.fillPath(outline, zeltaMenuColor(this));
    p.strokePath(outline, QPen(shape.border, shape.borderWidth));
}

void OutputMenuPopup::keyPressEvent(QKeyEvent *event) {
    // Keys reach the window itself while nothing inside has the focus.
    if (body_->handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- OutputPickerButton --------------------------------------------------------------------------

OutputPickerButton::OutputPickerButton(OutputPickerLook look, Menu menu, QWidget *parent)
    : QAbstractButton(parent), look_(look), menu_(std::move(menu)) {
    setFixedHeight(look_.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Puts the placeholder in place, so the button has a text and an accessible name before a
    // caller sets a label.
    setLabel({});
    connect(this, &QAbstractButton::clicked, this, &OutputPickerButton::showMenu);
}

OutputPickerButton::~OutputPickerButton() {
    if (popup_) {
        popup_->close();
    }
}

void OutputPickerButton::setLabel(const QString &label) {
    // The placeholder becomes the button's real text, so label() returns "Select output" after an
    // empty label, not an empty string.
    const QString shown = label.isEmpty() ? u"Select output"_s : label;
    setText(shown);
    setAccessibleName(shown);
    updateGeometry();
    update();
}

QSize OutputPickerButton::sizeHint() const {
    const QFontMetrics metrics(zeltaFont(look_.labelSize));
    // With the default gap of 6, a text 60 px wide asks for 24 + 60 + 6 + 12 = 102 px.
    return {2 * kButtonInset + metrics.horizontalAdvance(text()) + look_.gap + kChevron, look_.height};
}

void OutputPickerButton::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
    p.fillPath(box, hig.controlFill);
    p.strokePath(box, QPen(hasFocus() ? hig.brandAccentSoft : hig.hairline, 1));

    const QFont font = zeltaFont(look_.labelSize);
    const QFontMetrics metrics(font);
    // What is left for the text: a button 120 px wide with a gap of 6 leaves 78. Below 42 px this
    // goes negative, hence the clamp to 0 in the next step.
    const int room = width() - 2 * kButtonInset - look_.gap - kChevron;
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
    const int textWidth = metrics.horizontalAdvance(shown);
    p.setFont(font);
    p.setPen(hig.primaryLabel);
    p.drawText(QRect(kButtonInset, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    // Placed after the text as drawn, not at the right edge, so it moves with the label's length.
    const QRectF chevron(kButtonInset + textWidth + look_.gap, (height() - kChevron) / 2.0, kChevron, kChevron);
    paintLineIcon(p, LineIcon::chevronDown, chevron, hig.secondaryLabel);
}

void OutputPickerButton::showMenu() {
    // A closed menu lingers until its deferred delete; only one that is still up blocks another.
    if (popup_ && popup_->isVisible()) {
        return;
    }
    auto *popup = new OutputMenuPopup(menu_.kind, menu_.routes, menu_.onSelect, menu_.maxSize, this);
    popup_ = popup;
    // The size must be settled before the clamping below, which reads the popup's width and
    // height.
    popup->adjustSize();
    // Over the button, its box's corner on the button's corner, kept on the screen.
    QPoint at = mapToGlobal(QPoint(0, 0)) - QPoint(OutputMenuPopup::kShadow, OutputMenuPopup::kShadow);
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1439 a
        // popup 200 px wide may start at 1240 at most. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp does not allow, when the popup is wider
        // than the screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width() + 1)));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popup->height() + 1)));
    }
    popup->move(at);
    popup->show();
    if (menu_.onOpen) {
        scope_.start(menu_.onOpen());
    }
}

} // namespace kavrin
