#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavrin {

class LoginEmailField;
class LoginPasswordField;
class LoginTextField;
class PartnerButton;
class ZeltaCheckbox;
class ZeltaTextButton;

// The web service's sign-up page for the form's values: https on the service's host, the path
// "/auth/app" and "appName", "firstName", "lastName", "email" in that order, each value as typed
// and percent-encoded whole ("+" and "&" included). Fails unless `domainNameNoScheme` is a plain
// host (with an optional port) of this installation.
QUrl signUpAddress(const QString &domainNameNoScheme, const QString &firstName, const QString &lastName,
                   const QString &email);

// The sign-up form. The app makes no account: it checks the form, keeps the names and the
// e-mail, and opens the web service's sign-up page with them, then asks for the e-mail's
// confirmation on the verification screen. Enter in a field only stores it.
class SignUp : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kPartnerLabel = "Sign Up with Google";

    SignUp(const LoginNeeds &needs, nlohmann::ordered_json dynamicComponents, QWidget *parent = nullptr);
    ~SignUp() override;

    const nlohmann::ordered_json &dynamicComponents() const { return dynamicComponents_; }
    LoginTextField *firstNameField() const { return firstName_; }
    LoginTextField *lastNameField() const { return lastName_; }
    LoginEmailField *emailField() const { return email_; }
    LoginPasswordField *passwordField() const { return password_; }
    ZeltaCheckbox *newsletterBox() const { return newsletter_; }
    ZeltaTextButton *signUpButton() const { return signUpButton_; }
    ZeltaTextButton *signInButton() const { return signInButton_; }
    // Null while none is offered.
    PartnerButton *partnerButton() const { return partner_; }

signals:
    // After every rebuild; tests wait on it.
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _checkVersion();
    QCoro::Task<> _checkPermissions();
    void _buildEverything();
    bool _validateFields();
    QCoro::Task<> signUpWithEmail();
    QCoro::Task<> _register(QString firstName, QString lastName, QString email);
    void _goToLogin();
    void partnerSignIn();
    void buildForm();
    void placePartner();
    void store(const QString &key, const QString &text);
    bool isShown() const;

    LoginNeeds needs_;
    nlohmann::ordered_json dynamicComponents_;
    nlohmann::ordered_json partnerShownFor_;
    bool obscured_ = true;
    bool newsletterChecked_ = false;
    bool registering_ = false;

    LoginTextField *firstName_ = nullptr;
    LoginTextField *lastName_ = nullptr;
    LoginEmailField *email_ = nullptr;
    LoginPasswordField *password_ = nullptr;
    std::optional<QString> firstNameError_;
    std::optional<QString> lastNameError_;
    std::optional<QString> emailError_;
    std::optional<QString> passwordError_;
    ZeltaCheckbox *newsletter_ = nullptr;
    ZeltaTextButton *signUpButton_ = nullptr;
    ZeltaTextButton *signInButton_ = nullptr;
    QWidget *partnerSlot_ = nullptr;
    PartnerButton *partner_ = nullptr;
    std::shared_ptr<QNetworkAccessManager> iconNetwork_;
    // The version read and the hand-over to the browser: they go with the screen.
    TaskScope scope_;
};

} // namespace kavrin
