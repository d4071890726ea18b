#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"
#include "models/change_notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QShortcut;
class QStackedWidget;

namespace kavrin {

class LoginActionsSection;
class LoginEmailField;
class LoginPasswordField;
class SignInModel;

// The sign-in screen, the root navigator's first page: the view of a SignInModel. On start it
// probes the Accessibility permission, restores the kept session (or one from a sign-in link's
// refresh token) and reads the backend's run-time variables and version gate; then it hands over
// to the permission screen, the update screen, the tour or the shell, or offers the e-mail and
// password form.
class Login : public QWidget {
    Q_OBJECT
public:
    // What fills the screen; "signing in" is the form while a sign-in runs (see signingIn()).
    enum class View { checking, permission, update, form, tour, shell };

    explicit Login(const LoginNeeds &needs, std::optional<QString> token = {}, QWidget *parent = nullptr);
    ~Login() override;

    const std::optional<QString> &token() const;
    View view() const { return view_; }
    bool signingIn() const;
    // The start chain has run to its end, the version check included.
    bool versionCheckEnded() const;
    const QString &statusLine() const;
    const nlohmann::ordered_json &dynamicComponents() const;

    LoginEmailField *emailField() const { return emailField_; }
    LoginPasswordField *passwordField() const { return passwordField_; }
    LoginActionsSection *actions() const { return actions_; }
    // The permission, update or tour screen while one fills this one; null otherwise.
    QWidget *shownScreen() const { return screen_; }

signals:
    // After every rebuild; tests wait on it.
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addHotkey();
    void goToHome();
    void rebuild();
    void showForm();
    void applyDynamicComponents();
    void signUp();

    void buildForm(QWidget *page);
    void showScreen(View view, QWidget *screen);
    // This screen is on the root navigator, not yet replaced.
    bool isShown() const;
    void emptyPassword();

    LoginNeeds needs_;
    std::shared_ptr<SignInModel> model_;

    bool rememberMe_ = false;
    bool obscured_ = true;
    QString emailHint_;
    QString passwordHint_;
    bool handOverScheduled_ = false;
    bool componentsShown_ = false;

    View view_ = View::checking;
    QStackedWidget *stack_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    QWidget *formPage_ = nullptr;
    QPointer<QWidget> screen_;
    LoginEmailField *emailField_ = nullptr;
    LoginPasswordField *passwordField_ = nullptr;
    LoginActionsSection *actions_ = nullptr;
    QShortcut *hotkey_ = nullptr;
    // Shared with an icon download in flight, which may outlive the screen.
    std::shared_ptr<QNetworkAccessManager> iconNetwork_;
    Subscriptions subscriptions_;
    // The icon download: the screen's going ends it.
    TaskScope scope_;
};

} // namespace kavrin
