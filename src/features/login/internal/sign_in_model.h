#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"
#include "models/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace kavrin {

struct SupabaseUser;

// What is wrong with a typed e-mail ("Enter your email", "Enter a valid email"), judged with the
// blanks around it cut; none when it will do.
std::optional<QString> emailProblem(const QString &typed);

// The form's status messages.
enum class LoginMessage { error };
QString loginMessageText(LoginMessage message);

// The sign-in screen's flow without its widgets: the start chain (the Accessibility probe, the
// saved e-mail, the backend's run-time variables and version gate), the restore of the kept
// session, the form's checks and the password sign-in. It says which screen is due; the view
// shows it. Its work goes with it.
class SignInModel : public ChangeNotifier {
public:
    // What is due. `handOver`: signed in, every gate passed, the shell takes over.
    enum class Screen { checking, permission, update, form, tour, handOver };

    static std::shared_ptr<SignInModel> create(const LoginNeeds &needs, std::optional<QString> token = {});
    ~SignInModel() override;

    // Starts the start chain and the session's restore, neither waited for.
    void start();

    Screen screen() const;
    const std::optional<QString> &token() const { return token_; }
    // The start chain has run to its end, the version check included.
    bool versionCheckEnded() const { return versionCheckEnded_; }
    bool signingIn() const { return signingIn_; }
    const QString &status() const { return status_; }
    const std::optional<QString> &emailError() const { return emailError_; }
    const std::optional<QString> &passwordError() const { return passwordError_; }
    const QString &siliconLink() const { return siliconLink_; }
    const QString &intelLink() const { return intelLink_; }
    // The backend's dynamic components, once its utils row has been read.
    const std::optional<nlohmann::ordered_json> &dynamicComponents() const { return dynamicComponents_; }

    // The form's e-mail as typed; the saved one replaces it at start.
    const QString &email() const { return email_; }
    void setEmail(const QString &email) { email_ = email; }

    // Checks the fields, then signs in with them, not waited for. One sign-in at a time, and only
    // from the form; the password is kept for this sign-in only.
    void submit(QString password);
    void forgotPassword();
    void partnerSignIn();

private:
    SignInModel(const LoginNeeds &needs, std::optional<QString> token);

    QCoro::Task<> initAll();
    QCoro::Task<> checkPermissions();
    void readSavedEmail();
    QCoro::Task<> checkVersion();
    QCoro::Task<> restoreSession();
    QCoro::Task<std::optional<SupabaseUser>> getSupabaseUserSafe();
    QCoro::Task<> onboardingStep();
    // The analytics identify, whose failure is only logged, then the hand-over of a signed-in user.
    QCoro::Task<> identifyAndHandOver(QString userId, std::optional<QString> email);
    bool validateFields(const QString &password);
    QCoro::Task<> validateAndSignIn(QString password);
    QCoro::Task<> signIn(QString password);

    LoginNeeds needs_;
    std::optional<QString> token_;

    std::optional<bool> accessibility_;
    std::optional<bool> signedIn_;
    bool mandatoryUpdate_ = false;
    QString siliconLink_;
    QString intelLink_;
    std::optional<nlohmann::ordered_json> dynamicComponents_;
    QString email_;
    QString status_;
    std::optional<QString> emailError_;
    std::optional<QString> passwordError_;
    bool versionCheckEnded_ = false;
    bool signingIn_ = false;

    Subscriptions subscriptions_;
    // Last, so it is called off first when the model goes.
    TaskScope scope_;
};

} // namespace kavrin
