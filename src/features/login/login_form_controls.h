#pragma once

#include "ui/controls/pressable.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QVBoxLayout;

#include <nlohmann/json.hpp>

#include <optional>

class QLabel;
class QLineEdit;

namespace kavrin {

class ZeltaCheckbox;
class ZeltaTextButton;
struct LoginButton;

// The sign-in and sign-up forms' text input: a rounded box holding a borderless single-line
// input, its border red while an error shows under it. The owning screen reads and writes the
// text through input().
class LoginTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 36;
    static constexpr int kRadius = 8;

    LoginTextField(const QString &hint, int width, int topMargin, QWidget *parent = nullptr);

    QLineEdit *input() const { return input_; }
    void setHint(const QString &hint);
    // None or an empty text hides the error and gives the border back its separator colour.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return error_; }
    bool showsError() const { return error_ && !error_->isEmpty(); }
    QColor borderColor() const;
    QLabel *errorLabel() const { return errorLabel_; }

signals:
    // Enter in the input, with its text.
    void submitted(const QString &text);

protected:
    // The box, where a variant puts its trailing button.
    QWidget *box() const { return box_; }

private:
    QWidget *box_ = nullptr;
    QLineEdit *input_ = nullptr;
    QLabel *errorLabel_ = nullptr;
    std::optional<QString> error_;
};

class LoginEmailField : public LoginTextField {
    Q_OBJECT
public:
    explicit LoginEmailField(const QString &hint, QWidget *parent = nullptr);
};

// The eye at the end of the password field: an open eye while the text is hidden, a struck-through
// one while it shows.
class PasswordEyeButton : public Pressable {
    Q_OBJECT
public:
    explicit PasswordEyeButton(QWidget *parent = nullptr);
    void setObscured(bool obscured);
    bool obscured() const { return obscured_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool obscured_ = true;
};

class LoginPasswordField : public LoginTextField {
    Q_OBJECT
public:
    explicit LoginPasswordField(const QString &hint, QWidget *parent = nullptr);
    void setObscured(bool obscured);
    PasswordEyeButton *eyeButton() const { return eye_; }

signals:
    void toggleVisibility();

private:
    PasswordEyeButton *eye_ = nullptr;
};

// Underlined text that acts like a button ("Forgot Password?").
class TextLink : public Pressable {
    Q_OBJECT
public:
    TextLink(const QString &text, int pixelSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The partner's sign-in button: a pill in the partner's colours with its icon and label.
class PartnerButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 30;
    static constexpr int kIconGap = 5;

    explicit PartnerButton(const LoginButton &button, QWidget *parent = nullptr);
    void setIcon(const QPixmap &icon);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor label_;
    QPixmap icon_;
};

// The block under the sign-in fields: the status line, "Remember me" and "Forgot Password?",
// "Login", the partner's button when the backend offers one, and "Sign Up".
class LoginActionsSection : public QWidget {
    Q_OBJECT
public:
    explicit LoginActionsSection(QWidget *parent = nullptr);

    void setStatus(const QString &status);
    void setRememberMe(bool value);
    // Shows or hides the "or" line and the partner's button.
    void setDynamicComponents(const nlohmann::ordered_json &dynamicComponents);
    // Enables or disables "Login" and the partner's button while a sign-in runs.
    void setBusy(bool busy);

    QLabel *statusLabel() const { return status_; }
    TextLink *forgotPasswordLink() const { return forgot_; }
    ZeltaTextButton *loginButton() const { return login_; }
    // Null while none is offered.
    PartnerButton *partnerButton() const { return partner_; }
    QWidget *orSeparator() const { return separator_; }
    ZeltaTextButton *signUpButton() const { return signUp_; }

signals:
    void rememberMeChanged(bool value);
    void forgotPassword();
    void loginPressed();
    void partnerSignIn();
    void signUpPressed();

private:
    QLabel *status_ = nullptr;
    ZeltaCheckbox *rememberMe_ = nullptr;
    TextLink *forgot_ = nullptr;
    ZeltaTextButton *login_ = nullptr;
    QWidget *partnerSlot_ = nullptr;
    QWidget *separator_ = nullptr;
    PartnerButton *partner_ = nullptr;
    ZeltaTextButton *signUp_ = nullptr;
};

// The width of the sign-in and sign-up forms' fields and buttons.
inline constexpr int kLoginFormWidth = 300;

// A plain-text label in the product's font at `pixelSize`.
QLabel *loginLabel(const QString &text, int pixelSize, QWidget *parent);

// The forms' "or" between two lines, as wide as the form.
QWidget *loginOrSeparator(QWidget *parent);

// The product's wordmark at `height` pixels, from the resources.
QPixmap wordmark(int height);

// The sign-in and sign-up forms' column, centred on `page` under the wordmark; the caller adds
// its fields to the layout, whose widget is the column.
QVBoxLayout *loginFormColumn(QWidget *page, int width, int topMargin);

} // namespace kavrin
