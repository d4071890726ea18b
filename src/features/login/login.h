#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"

#include <QCoroTask>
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
struct AppContext;
struct SupabaseUser;

// The form's status messages.
enum class LoginMessage { error };
QString loginMessageText(LoginMessage message);

// The sign-in screen, the root navigator's first page. On start it probes the Accessibility
// permission, restores the kept session (or one from a sign-in link's refresh token) and reads the
// backend's run-time variables and version gate; then it hands over to the permission screen, the
// update screen, the tour or the shell, or offers the e-mail and password form.
class Login : public QWidget {
    Q_OBJECT
public:
    // What fills the screen; "signing in" is the form while a sign-in runs (see signingIn()).
    enum class View { checking, permission, update, form, tour, shell };

    explicit Login(AppContext &context, std::optional<QString> token = {}, QWidget *parent = nullptr);
    ~Login() override;

    const std::optional<QString> &token() const { return token_; }
    View view() const { return view_; }
    bool signingIn() const { return signingIn_; }
    // The start chain has run to its end, the version check included.
    bool versionCheckEnded() const { return versionCheckEnded_; }
    const QString &statusLine() const { return status_; }
    const nlohmann::ordered_json &dynamicComponents() const { return dynamicComponents_; }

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
    QCoro::Task<> initAll();
    QCoro::Task<> _checkPermissions();
    void _addHotkey();
    void goToHome();
    void _getSavedEmail();
    QCoro::Task<> _checkVersion();
    QCoro::Task<> _getInitials();
    QCoro::Task<std::optional<SupabaseUser>> getSupabaseUserSafe();
    QCoro::Task<> onboardingStep();
    // The analytics identify, whose failure is only logged, then the hand-over of a signed-in user.
    QCoro::Task<> identifyAndHandOver(QString userId, std::optional<QString> email);
    void _buildEverything();
    bool _validateFields();
    QCoro::Task<> _validateAndLogin();
    QCoro::Task<> _login();
    void partnerSignIn();
    void forgotPassword();
    void signUp();
    void fetchPartnerIcon();

    void buildForm(QWidget *page);
    void showScreen(View view, QWidget *screen);
    // This screen is on the root navigator, not yet replaced.
    bool isShown() const;
    void emptyPassword();

    AppContext &context_;
    std::optional<QString> token_;

    std::optional<bool> accessibility_;
    std::optional<bool> signedIn_;
    bool mandatoryUpdate_ = false;
    QString siliconLink_;
    QString intelLink_;
    nlohmann::ordered_json dynamicComponents_ = nlohmann::ordered_json::object();
    QString status_;
    bool rememberMe_ = false;
    bool obscured_ = true;
    QString emailHint_;
    QString passwordHint_;
    std::optional<QString> emailError_;
    std::optional<QString> passwordError_;
    bool handOverScheduled_ = false;
    bool versionCheckEnded_ = false;
    bool signingIn_ = false;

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
    // The start chain and the sign-in: they go with the screen, which the shell replaces mid-flow.
    TaskScope scope_;
};

} // namespace kavrin
