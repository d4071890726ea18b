/*
 * Builds and paints the controls of the sign-in and sign-up forms, from single labels to the whole
 * block under the fields. User actions leave as signals and state comes back through setters: a
 * click on the eye, for instance, changes nothing until the owner calls setObscured(). A text
 * field and its box work as a pair, the field holding the error and the box asking it for the
 * border colour at every paint. Widgets are made with a parent, so Qt's object tree frees them,
 * except the partner's button, which is also deleted by hand when the offer changes.
 */
#include "features/login/login_form_controls.h"

#include "features/login/internal/partner_sign_in.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QSvgRenderer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The rounded box behind a text input; its owner tells it the border colour.
class FieldBox : public QWidget {
public:
    // The field is also the parent that owns the box, so the reference stays good for as long as
    // the box can paint.
    FieldBox(LoginTextField &field, QWidget *parent) : QWidget(parent), field_(field) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel. On a box
        // 300 wide it runs from 0.5 to 299.5 and the stroke fills the outermost pixels instead of
        // being cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(field_.borderColor(), 1));
        painter.setBrush(appTheme(this).controlFill);
        painter.drawRoundedRect(box, LoginTextField::kRadius, LoginTextField::kRadius);
    }

private:
    LoginTextField &field_;
};

} // namespace

QLabel *loginLabel(const QString &text, int pixelSize, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Error and status texts pass through here too; as plain text, any markup in them shows as
    // typed instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(zeltaFont(pixelSize));
    return label;
}

QWidget *loginOrSeparator(QWidget *parent) {
    auto *separator = new QWidget(parent);
    separator->setFixedWidth(kLoginFormWidth);
    auto *row = new QHBoxLayout(separator);
    row->setContentsMargins(0, 0, 0, 0);
    const auto line = [separator] {
        auto *line = new QFrame(separator);
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1; border: none;"_s.arg(cssColor(appTheme(separator).opaqueSeparator)));
        return line;
    };
    // Both lines have stretch 1 and the label has none, so they share the width left beside "or"
    // equally and keep it in the middle.
    row->addWidget(line(), 1);
    row->addWidget(loginLabel(u"or"_s, 12, separator));
    row->addWidget(line(), 1);
    return separator;
}

LoginTextField::LoginTextField(const QString &hint, int width, int topMargin, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, topMargin, 0, 0);
    layout->setSpacing(4);

    box_ = new FieldBox(*this, this);
    box_->setFixedSize(width, kBoxHeight);
    auto *row = new QHBoxLayout(box_);
    row->setContentsMargins(10, 0, 6, 0);
    input_ = new QLineEdit(box_);
    input_->setFrame(false);
    input_->setFont(zeltaFont(13));
    input_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The native macOS focus ring would follow the inner input, not the rounded box drawn around
    // it.
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    input_->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    input_->setPlaceholderText(hint);
    row->addWidget(input_, 1);
    layout->addWidget(box_);

    // Hidden, the label takes no room in the layout, so the field grows only while an error shows.
    // The fixed width makes a long error wrap under the box instead of widening the form.
    errorLabel_ = loginLabel({}, 11, this);
    errorLabel_->setWordWrap(true);
    errorLabel_->setFixedWidth(width);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);

    connect(input_, &QLineEdit::returnPressed, this, [this] { emit submitted(input_->text()); });
}

void LoginTextField::setHint(const QString &hint) { input_->setPlaceholderText(hint); }

void LoginTextField::setError(const std::optional<QString> &error) {
    // Stored first, because showsError() below and borderColor() at the next paint both read it.
    // The box keeps no colour of its own, so without the update() at the end its border would stay
    // as it was.
    error_ = error;
    errorLabel_->setText(error.value_or(QString()));
    setTextColor(errorLabel_, appTheme(this).errorRed);
    errorLabel_->setVisible(showsError());
    box_->update();
}

QColor LoginTextField::borderColor() const {
    const AppleHigTheme theme = appTheme(this);
    return showsError() ? theme.errorRed : theme.opaqueSeparator;
}

LoginEmailField::LoginEmailField(const QString &hint, QWidget *parent) : LoginTextField(hint, kLoginFormWidth, 20, parent) {
    // The hints only steer an input method, such as an on-screen keyboard; they do not check what
    // is typed.
    input()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    input()->setAccessibleName(u"Email"_s);
}

PasswordEyeButton::PasswordEyeButton(QWidget *parent) : Pressable(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Show password"_s);
}

void PasswordEyeButton::setObscured(bool obscured) {
    obscured_ = obscured;
    // The name tells what a click will do, not the present state, so it has to change together
    // with the drawing.
    setAccessibleName(obscured ? u"Show password"_s : u"Hide password"_s);
    update();
}

void PasswordEyeButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppleHigTheme theme = appTheme(this);
    painter.setPen(QPen(isHovered() ? theme.primaryLabel : theme.secondaryLabel, 1.4));
    // At the hinted size of 24 by 24 this is the area from (4, 8) to (20, 16), with the pupil at
    // (12, 12). A quadratic curve gets only halfway to its control point: the upper one lies at y
    // = 4, so the lid starting at y = 12 peaks at y = 8, the top of the area.
    const QRectF eye = QRectF(rect()).adjusted(4, 8, -4, -8);
    QPainterPath lids;
    lids.moveTo(eye.left(), eye.center().y());
    lids.quadTo(eye.center().x(), eye.top() - 4, eye.right(), eye.center().y());
    lids.quadTo(eye.center().x(), eye.bottom() + 4, eye.left(), eye.center().y());
    painter.drawPath(lids);
    painter.drawEllipse(eye.center(), 2.5, 2.5);
    if (!obscured_) {
        // At 24 by 24 the stroke runs from (5, 19) up to (19, 5), a little past the lids at both
        // ends.
        painter.drawLine(QPointF(eye.left() + 1, eye.bottom() + 3), QPointF(eye.right() - 1, eye.top() - 3));
    }
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), 4);
    }
}

LoginPasswordField::LoginPasswordField(const QString &hint, QWidget *parent)
    : LoginTextField(hint, kLoginFormWidth, 10, parent) {
    input()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    input()->setAccessibleName(u"Password"_s);
    eye_ = new PasswordEyeButton(box());
    // The cast relies on the base constructor having given the box a QHBoxLayout. The input
    // already there has stretch 1, so the eye ends up at the trailing edge.
    static_cast<QHBoxLayout *>(box()->layout())->addWidget(eye_);
    connect(eye_, &QAbstractButton::clicked, this, &LoginPasswordField::toggleVisibility);
    // Must come after the eye is made, since it writes to it. A QLineEdit starts by showing its
    // text, so without this call the input would disagree with the eye's initial state.
    setObscured(true);
}

void LoginPasswordField::setObscured(bool obscured) {
    input()->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setObscured(obscured);
}

TextLink::TextLink(const QString &text, int pixelSize, QWidget *parent) : Pressable(parent) {
    setText(text);
    QFont font = zeltaFont(pixelSize);
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

// The 4 extra pixels leave 2 on each side of the centred text: a text of 90 by 16 asks for 94 by
// 20.
QSize TextLink::sizeHint() const { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(4, 4); }

void TextLink::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const AppleHigTheme theme = appTheme(this);
    painter.setPen(isHovered() ? theme.primaryLabel : theme.secondaryLabel);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), 3);
    }
}

PartnerButton::PartnerButton(const LoginButton &button, QWidget *parent)
    : Pressable(parent), fill_(button.buttonColor), label_(button.textColor) {
    setText(button.text);
    setFont(zeltaFont(15, QFont::Bold));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(button.text);
}

// Until this is called, or after a null pixmap, the button shows its text alone.
void PartnerButton::setIcon(const QPixmap &icon) {
    icon_ = icon;
    update();
}

void PartnerButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);

    const int iconSide = kHeight - 10;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Icon, gap and text are centred as one group. With a 20-pixel icon and a text 100 wide the
    // group is 125, so x starts at 87 and the text at 112. Without an icon the gap still counts:
    // the group is 105, x is 97 and the text starts at 102.
    const int contentWidth = (icon_.isNull() ? 0 : iconSide) + kIconGap + textWidth;
    int x = (width() - contentWidth) / 2;
    if (!icon_.isNull()) {
        // The icon is scaled to device pixels and drawn into a logical square, which keeps it
        // sharp: at a ratio of 2 it becomes 40 pixels for a side of 20.
        painter.drawPixmap(QRect(x, (height() - iconSide) / 2, iconSide, iconSide),
                           icon_.scaled(iconSide * devicePixelRatio(), iconSide * devicePixelRatio(),
                                        Qt::KeepAspectRatio, Qt::SmoothTransformation));
        x += iconSide;
    }
    x += kIconGap;
    painter.setPen(label_);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), kHeight / 2.0);
    }
}

LoginActionsSection::LoginActionsSection(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    // Keeps the section's minimum size equal to the layout's, so the section makes room when the
    // status line or the partner's slot appears.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    status_ = loginLabel({}, 12, this);
    status_->setWordWrap(true);
    status_->setFixedWidth(kLoginFormWidth);
    status_->hide();
    column->addWidget(status_);

    auto *row = new QWidget(this);
    row->setFixedWidth(kLoginFormWidth);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    rememberMe_ = new ZeltaCheckbox(false, [this](bool value) { emit rememberMeChanged(value); }, row);
    rememberMe_->setAccessibleName(u"Remember me"_s);
    rowLayout->addWidget(rememberMe_);
    rowLayout->addWidget(loginLabel(u"Remember me"_s, 13, row));
    rowLayout->addStretch(1);
    forgot_ = new TextLink(u"Forgot Password?"_s, 13, row);
    connect(forgot_, &QAbstractButton::clicked, this, &LoginActionsSection::forgotPassword);
    rowLayout->addWidget(forgot_);
    column->addWidget(row);

    login_ = new ZeltaTextButton(u"Login"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                 [this] { emit loginPressed(); }, this);
    login_->setFixedWidth(kLoginFormWidth);
    column->addWidget(login_);

    // The "or" line and the partner's button share this slot, so showing or hiding the slot
    // handles both.
    partnerSlot_ = new QWidget(this);
    auto *partnerLayout = new QVBoxLayout(partnerSlot_);
    partnerLayout->setContentsMargins(0, 0, 0, 0);
    partnerLayout->setSpacing(10);
    separator_ = loginOrSeparator(partnerSlot_);
    partnerLayout->addWidget(separator_);
    partnerSlot_->hide();
    column->addWidget(partnerSlot_);

    column->addSpacing(18);
    auto *question = loginLabel(u"Don't have an account yet?"_s, 12, this);
    question->setAlignment(Qt::AlignCenter);
    question->setFixedWidth(kLoginFormWidth);
    column->addWidget(question);
    signUp_ = new ZeltaTextButton(u"Sign Up"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                  [this] { emit signUpPressed(); }, this);
    signUp_->setFixedWidth(kLoginFormWidth);
    column->addWidget(signUp_);
}

void LoginActionsSection::setStatus(const QString &status) {
    status_->setText(status);
    setTextColor(status_, appTheme(this).errorRed);
    status_->setVisible(!status.isEmpty());
}

void LoginActionsSection::setRememberMe(bool value) { rememberMe_->setValue(value); }

void LoginActionsSection::setDynamicComponents(const nlohmann::ordered_json &dynamicComponents) {
    // Deleting the button also takes it out of the layout. The pointer is cleared before the early
    // return, so partnerButton() gives null when nothing is offered. Pointers taken earlier are
    // dead after this call, an icon must be set again on the new button, and the call must not
    // come from the old button's own click.
    delete partner_;
    partner_ = nullptr;
    const std::optional<LoginButton> button = loginButtonOf(dynamicComponents);
    partnerSlot_->setVisible(button.has_value());
    if (!button) {
        return;
    }
    partner_ = new PartnerButton(*button, partnerSlot_);
    connect(partner_, &QAbstractButton::clicked, this, &LoginActionsSection::partnerSignIn);
    partnerSlot_->layout()->addWidget(partner_);
}

void LoginActionsSection::setBusy(bool busy) {
    // Returns when the button is already in the wanted state: busy with a button that is not
    // actionable compares true with true. Otherwise an empty callback switches "Login" off, and a
    // fresh one that emits loginPressed() switches it back on.
    if (busy == !login_->isActionable()) {
        return;
    }
    login_->setOnPressed(busy ? std::function<void()>() : [this] { emit loginPressed(); });
    // The button sizes itself to its label on every change; the form's column is wider.
    login_->setFixedWidth(kLoginFormWidth);
}

QPixmap wordmark(int height) {
    QSvgRenderer renderer(u":/login/wordmark.svg"_s);
    // The width bound is so large that the height decides: a drawing of 400 by 200 at height 100
    // becomes 200 by 100.
    const QSize size = renderer.defaultSize().scaled(QSize(10000, height), Qt::KeepAspectRatio);
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, so it is cleared before the drawing goes on top.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

// The page must not have a layout yet, as the outer row installs itself as that layout. The equal
// stretches on both sides centre the column. Its spacing is 0, so the gaps between fields come
// from the top margins they are given, such as 20 for the e-mail field and 10 for the password.
QVBoxLayout *loginFormColumn(QWidget *page, int width, int topMargin) {
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(page);
    column->setFixedWidth(width);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, topMargin, 0, 20);
    layout->setSpacing(0);
    auto *logo = new QLabel(column);
    logo->setPixmap(wordmark(100));
    logo->setFixedHeight(100);
    logo->setAccessibleName(u"Zelta!"_s);
    layout->addWidget(logo, 0, Qt::AlignLeft);
    outer->addStretch(1);
    outer->addWidget(column);
    outer->addStretch(1);
    return layout;
}

} // namespace kavrin
