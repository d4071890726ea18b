/*
 * Turns a line edit into a search line that paints its glyph, underline and blinking cursor on top
 * of what the base class draws. The shared style makes the platform's cursor zero wide, and a
 * timer flips cursorOn_ between paints. Gaining focus or moving the cursor starts the blink afresh
 * with the cursor shown; losing focus stops it.
 */
#include "ui/controls/zelta_menu_search_field.h"

#include "ui/controls/text_field_style.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>

namespace kavrin {

namespace {

// Hides the platform's text cursor so the field can draw its own, wider and in the accent.
class NoCursorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_TextCursorWidth) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

ZeltaMenuSearchField::ZeltaMenuSearchField(const QString &hint, QWidget *parent)
    : QLineEdit(parent) {
    // setStyle does not take ownership, so the style has to outlive the field; the shared one
    // belongs to the application.
    setStyle(sharedStyle<NoCursorStyle>());
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(zeltaFont(kFontSize));
    setPlaceholderText(hint);
    // The hint is all the field says about itself.
    setAccessibleName(hint);
    setTextMargins(kIconBox, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes after setFont, because sizeHint measures the current font.
    setFixedHeight(sizeHint().height());
    applyColors();

    const int flash = QApplication::cursorFlashTime();
    // The flash time covers one on and off cycle, so 1000 ms flips the cursor every 500. Zero or
    // less means no blinking: restartBlink then leaves the timer alone and the cursor stays lit.
    blink_.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&blink_, &QTimer::timeout, this, [this] {
        cursorOn_ = !cursorOn_;
        update();
    });
    // textEdited fires for the user's edits but not for setText, so text set by code is not
    // reported.
    connect(this, &QLineEdit::textEdited, this, &ZeltaMenuSearchField::changed);
    connect(this, &QLineEdit::cursorPositionChanged, this, &ZeltaMenuSearchField::restartBlink);
}

QSize ZeltaMenuSearchField::sizeHint() const {
    const int line = QFontMetrics(font()).height();
    return {200, std::max(kIconBox, line + 2 * kVerticalPadding)};
}

QColor ZeltaMenuSearchField::underlineColor() const {
    const AppleHigTheme hig = appTheme(this);
    return hasFocus() ? hig.brandAccentSoft : hig.hairline;
}

void ZeltaMenuSearchField::applyColors() {
    const AppleHigTheme hig = appTheme(this);
    QPalette p = palette();
    p.setColor(QPalette::Text, hig.primaryLabel);
    p.setColor(QPalette::PlaceholderText, hig.tertiaryLabel);
    // Lets whatever lies behind the field show through.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, hig.brandAccentSoft);
    p.setColor(QPalette::HighlightedText, hig.primaryLabel);
    setPalette(p);
}

void ZeltaMenuSearchField::restartBlink() {
    cursorOn_ = hasFocus();
    if (hasFocus() && blink_.interval() > 0) {
        // Starting a running timer begins its interval again, so the cursor stays lit while the
        // user types.
        blink_.start();
    }
    update();
}

void ZeltaMenuSearchField::paintEvent(QPaintEvent *event) {
    // The base paints first, so that its text and background do not cover the drawing below.
    QLineEdit::paintEvent(event);
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF iconBox(0, 0, kIconBox, height());
    QRectF icon(0, 0, kIconSize, kIconSize);
    icon.moveCenter(iconBox.center());
    paintSearchGlyph(p, icon, hig.tertiaryLabel);

    p.fillRect(QRectF(0, height() - 1, width(), 1), underlineColor());

    if (hasFocus() && cursorOn_ && !isReadOnly()) {
        const QRect caret = cursorRect();
        p.fillRect(QRectF(caret.center().x() - kCursorWidth / 2.0, caret.top(), kCursorWidth,
                          caret.height()),
                   hig.brandAccentSoft);
    }
}

void ZeltaMenuSearchField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    restartBlink();
}

void ZeltaMenuSearchField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    blink_.stop();
    cursorOn_ = false;
    update();
}

void ZeltaMenuSearchField::changeEvent(QEvent *event) {
    QLineEdit::changeEvent(event);
    // The theme is looked up from this widget, so a new parent may bring other colours. Reacting
    // to this type alone also keeps applyColors, whose setPalette sends a change event, from
    // calling itself.
    if (event->type() == QEvent::ParentChange) {
        applyColors();
    }
}

} // namespace kavrin
