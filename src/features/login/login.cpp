#include "features/login/login.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/config/app_info.h"
#include "engines/services/posthog_client.h"
#include "engines/services/permissions.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "features/login/internal/check_permissions.h"
#include "features/login/internal/check_update.h"
#include "features/login/login_form_controls.h"
#include "features/login/internal/partner_sign_in.h"
#include "features/login/remote_variables.h"
#include "features/login/internal/sign_up.h"
#include "platform/url_opener.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

using nlohmann::ordered_json;

namespace {

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

QString platformName() {
#ifdef Q_OS_MACOS
    return u"macos"_s;
#else
    return QSysInfo::productType();
#endif
}

// The versions of the DAWs and of the other software, then the analytics identify and, once
// that is through, the "login" event; the analytics part is not waited for.
QCoro::Task<> identifyUser(AppContext &context, QString userId, std::optional<QString> email) {
    SystemInfo &info = systemInfoOf(context);
    PostHogClient &analytics = analyticsOf(context);
    const VersionMap daws = co_await info.getDawsVersions();
    const VersionMap software = co_await info.getSoftwareVersions();
    ordered_json properties = ordered_json::object();
    properties["email"] = email ? ordered_json(email->toStdString()) : ordered_json();
    properties["daw"] = versionMapJson(daws);
    properties["sofware"] = versionMapJson(software);
    startDetached([](PostHogClient &analytics, QString userId, ordered_json properties) -> QCoro::Task<> {
        co_await analytics.identify(userId, std::move(properties));
        co_await analytics.capture(u"login"_s);
    }(analytics, std::move(userId), std::move(properties)));
}

// One `usage` row per password sign-in; a failure is only logged.
QCoro::Task<> _sendUsageSupa(AppContext &context, SupabaseUser user) {
    QString failure;
    try {
        const QString arch = co_await systemInfoOf(context).getMachineArchitecture();
        ordered_json system = ordered_json::object();
        system["platform"] = platformName().toStdString();
        system["hostmane"] = QSysInfo::machineHostName().toStdString();
        system["os_version"] = QSysInfo::productVersion().toStdString();
        system["processors"] = QThread::idealThreadCount();
        system["arch"] = arch.toStdString();
        system["app_version"] = appVersion().toStdString();
        ordered_json row = ordered_json::object();
        row["email"] = user.email ? ordered_json(user.email->toStdString()) : ordered_json();
        row["system"] = std::move(system);
        co_await backendOf(context).insert(u"usage"_s, std::move(row));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(failure);
    }
}

} // namespace

QString loginMessageText(LoginMessage message) {
    switch (message) {
    case LoginMessage::error:
        break;
    }
    return u"Incorrect email or password. Please try again!"_s;
}

Login::Login(AppContext &context, std::optional<QString> token, QWidget *parent)
    : QWidget(parent), context_(context), token_(std::move(token)), emailHint_(u"Email"_s),
      passwordHint_(u"Password"_s) {
    setObjectName(u"Login"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    spinnerPage_ = new QWidget(stack_);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage_);
    auto *spinner = new QProgressBar(spinnerPage_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    spinner->setAccessibleName(u"Loading"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage_);

    formPage_ = new QWidget(stack_);
    buildForm(formPage_);
    stack_->addWidget(formPage_);

    subscriptions_.listen(context_.providers.read(utilityStatesProvider), [this] { _buildEverything(); });

    // The three start steps, none waited for.
    scope_.start(initAll());
    for (QLineEdit *input : {emailField_->input(), passwordField_->input()}) {
        input->installEventFilter(this);
    }
    scope_.start(_getInitials());
    _buildEverything();
}

Login::~Login() { emptyPassword(); }

void Login::buildForm(QWidget *page) {
    QVBoxLayout *layout = loginFormColumn(page, 300, 123);
    QWidget *column = layout->parentWidget();

    emailField_ = new LoginEmailField(emailHint_, column);
    passwordField_ = new LoginPasswordField(passwordHint_, column);
    actions_ = new LoginActionsSection(column);
    layout->addWidget(emailField_);
    layout->addWidget(passwordField_);
    layout->addWidget(actions_);
    layout->addStretch(1);

    const auto submit = [this] { scope_.start(_validateAndLogin()); };
    connect(emailField_, &LoginTextField::submitted, this, submit);
    connect(passwordField_, &LoginTextField::submitted, this, submit);
    connect(actions_, &LoginActionsSection::loginPressed, this, submit);
    connect(passwordField_, &LoginPasswordField::toggleVisibility, this, [this] {
        obscured_ = !obscured_;
        _buildEverything();
    });
    connect(actions_, &LoginActionsSection::rememberMeChanged, this, [this](bool value) {
        rememberMe_ = value;
        _buildEverything();
    });
    connect(actions_, &LoginActionsSection::forgotPassword, this, &Login::forgotPassword);
    connect(actions_, &LoginActionsSection::partnerSignIn, this, &Login::partnerSignIn);
    connect(actions_, &LoginActionsSection::signUpPressed, this, &Login::signUp);
}

bool Login::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (watched == emailField_->input()) {
            emailHint_ = focused ? QString() : u"Email"_s;
            _buildEverything();
        } else if (watched == passwordField_->input()) {
            passwordHint_ = focused ? QString() : u"Password"_s;
            _buildEverything();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the start chain ----

QCoro::Task<> Login::initAll() {
    // Each step's failure is logged and the next still runs: a failed probe or hot key must not
    // skip the saved e-mail or the version gate.
    QString failure;
    try {
        co_await _checkPermissions();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The Accessibility permission could not be checked: "_s + std::exchange(failure, {}));
    }
    try {
        _addHotkey();
    } catch (const std::exception &error) {
        logDebug(u"The sign-in hot key could not be registered: "_s + errorText(error));
    }
    try {
        _getSavedEmail();
    } catch (const std::exception &error) {
        logDebug(u"The saved e-mail could not be read: "_s + errorText(error));
    }
    try {
        co_await _checkVersion();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The version check ended early: "_s + failure);
    }
    versionCheckEnded_ = true;
    _buildEverything();
}

QCoro::Task<> Login::_checkPermissions() {
    std::optional<bool> answer;
    std::exception_ptr failure;
    try {
        answer = co_await scope_.guard(permissionsOf(context_).hasAccessabilityPermission());
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A probe that cannot answer counts as not granted, as on the permission screen.
    accessibility_ = answer.value_or(false);
    logDebug(u"access "_s + boolText(*accessibility_));
    _buildEverything();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Login::_addHotkey() {
    // Qt's Ctrl is the Command key on macOS and Meta is Control: Cmd+Ctrl+Shift+H there. The key
    // is this screen's child, so it goes with the screen.
    hotkey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::SHIFT | Qt::Key_H), this);
    hotkey_->setContext(Qt::ApplicationShortcut);
    connect(hotkey_, &QShortcut::activated, this, [this] {
        // Only the tour may be skipped: never the permission or update screen, never the form.
        if (view_ == View::tour) {
            goToHome();
        }
    });
}

bool Login::isShown() const {
    Navigator *root = context_.navigatorKey.currentState();
    if (root == nullptr) {
        return false;
    }
    for (const Navigator::Route &route : root->routes()) {
        if (route.widget == this || (route.widget != nullptr && route.widget->isAncestorOf(this))) {
            return true;
        }
    }
    return false;
}

void Login::goToHome() {
    if (!isShown()) {
        return;
    }
    view_ = View::shell;
    emptyPassword();
    logDebug(u"The shell takes over from the sign-in screen"_s);
    context_.navigatorKey.currentState()->replaceAll(new AppShell(context_));
}

void Login::_getSavedEmail() {
    const auto &preferences = context_.providers.preferences();
    if (!preferences) {
        return;
    }
    if (const std::optional<QString> email = preferences->getString(u"email"_s)) {
        emailField_->input()->setText(*email);
        _buildEverything();
    }
}

QCoro::Task<> Login::_checkVersion() {
    AppContext &context = context_;
    SupabaseClient &backend = backendOf(context);
    // The remote variables are the run's: they are taken even when the screen went meanwhile.
    const ordered_json utils =
        co_await scope_.guard([](SupabaseClient &backend, LinkGlobals &globals) -> QCoro::Task<ordered_json> {
            ordered_json row = co_await backend.selectSingle(TableQuery::from(u"utils"_s).select(u"*"_s));
            try {
                applyRemoteVariables(row, globals, LinkGlobals::defaults());
            } catch (const std::exception &error) {
                logDebug(errorText(error));
            }
            co_return row;
        }(backend, context.linkGlobals));

    const auto components = utils.find("dynamic_components");
    if (components == utils.end() || !components->is_object()) {
        throw Failure(u"The backend's utils row has no object \"dynamic_components\""_s);
    }
    dynamicComponents_ = *components;
    actions_->setDynamicComponents(dynamicComponents_);
    fetchPartnerIcon();
    _buildEverything();

    const ordered_json rows = co_await scope_.guard(backend.select(TableQuery::from(u"product_versions"_s)
                                                                       .select(u"*"_s)
                                                                       .order(u"release_date"_s, false, false)
                                                                       .limit(1)));
    const ordered_json product = rows.empty() ? ordered_json() : rows.front();
    printLine(u"versionSupa "_s + QString::fromStdString(product.dump()));

    const auto version = utils.find("version");
    const QString remote = version == utils.end() ? QString()
                           : version->is_string() ? QString::fromStdString(version->get<std::string>())
                                                  : QString::fromStdString(version->dump());
    if (!isRemoteVersionNewer(appVersion(), remote)) {
        co_return;
    }
    const auto silicon = utils.find("silicon_link");
    const auto intel = utils.find("intel_link");
    const bool hasFlag = product.is_object() && product.contains("mandatory_update") &&
                         product.at("mandatory_update").is_boolean();
    if (silicon == utils.end() || !silicon->is_string() || intel == utils.end() || !intel->is_string() || !hasFlag) {
        throw Failure(u"The version gate lacks its links or its mandatory_update flag"_s);
    }
    // The links only ever reach the browser, and only over https.
    const auto httpsOnly = [](const ordered_json &value, const QString &name) {
        const QString link = QString::fromStdString(value.get<std::string>());
        if (link.isEmpty() || isHttpsAddress(link)) {
            return link;
        }
        logDebug(u"The backend's %1 \"%2\" is not an https address; it is left out"_s.arg(name, link));
        return QString();
    };
    siliconLink_ = httpsOnly(*silicon, u"silicon_link"_s);
    intelLink_ = httpsOnly(*intel, u"intel_link"_s);
    mandatoryUpdate_ = product.at("mandatory_update").get<bool>();
    _buildEverything();
}

// ---- the session ----

QCoro::Task<> Login::_getInitials() {
    AppContext &context = context_;
    std::optional<SupabaseUser> user;
    QString failure;
    try {
        SupabaseClient &backend = backendOf(context);
        // A returning user's session is being brought back since start-up; asking before it is
        // would show them the form.
        co_await scope_.guard(backend.waitForRestored());
        if (token_) {
            co_await scope_.guard(backend.setSession(*token_));
        }
        user = co_await scope_.guard(getSupabaseUserSafe());
        if (user) {
            co_await onboardingStep();
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
        user.reset();
    }
    if (!failure.isEmpty()) {
        logDebug(failure);
    }
    signedIn_ = user.has_value();
    if (!user) {
        _buildEverything();
        co_return;
    }
    // Signed in from here on: what fails now is logged and undoes nothing.
    co_await identifyAndHandOver(user->id, user->email);
}

QCoro::Task<> Login::identifyAndHandOver(QString userId, std::optional<QString> email) {
    QString failure;
    try {
        co_await scope_.guard(identifyUser(context_, std::move(userId), std::move(email)));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(failure);
    }
    _buildEverything();
}

QCoro::Task<std::optional<SupabaseUser>> Login::getSupabaseUserSafe() {
    SupabaseClient &backend = backendOf(context_);
    bool expired = false;
    try {
        co_return co_await backend.getUser();
    } catch (const AuthApiError &error) {
        expired = error.message().contains(u"expired"_s);
    } catch (const std::exception &error) {
        logDebug(u"❌ An unexpected error occurred: "_s + errorText(error));
        co_return std::nullopt;
    }
    if (!expired) {
        co_return std::nullopt;
    }
    logDebug(u"⚠️ Token expired. Attempting to refresh session..."_s);
    QString failure;
    try {
        co_await backend.refreshSession();
        logDebug(u"✅ Session refreshed successfully."_s);
        co_return co_await backend.getUser();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    logDebug(u"❌ Failed to refresh session: "_s + failure);
    co_return std::nullopt;
}

QCoro::Task<> Login::onboardingStep() {
    AppContext &context = context_;
    QString failure;
    try {
        SupabaseClient &backend = backendOf(context);
        const SupabaseUser user = co_await scope_.guard(backend.getUser());
        const auto seen = user.userMetadata.find("onboarding_v1");
        if (seen == user.userMetadata.end() || *seen != true) {
            // The flag first: the tour is due even when the metadata write fails.
            context.providers.read(utilityStatesProvider)->setOnboarding();
            ordered_json data = ordered_json::object();
            data["onboarding_v1"] = true;
            co_await scope_.guard(backend.updateUser(std::move(data)));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The onboarding step failed: "_s + failure);
    }
}

// ---- the hand-over ----

void Login::showScreen(View view, QWidget *screen) {
    // Set first: switching pages moves the focus, and the focus change rebuilds.
    view_ = view;
    emptyPassword();
    if (screen_) {
        stack_->removeWidget(screen_);
        screen_->deleteLater();
    }
    screen_ = screen;
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
}

void Login::_buildEverything() {
    if (view_ == View::shell) {
        return;
    }
    const bool signedIn = signedIn_.value_or(false);
    const auto utility = context_.providers.read(utilityStatesProvider);
    if (accessibility_ == false) {
        if (view_ != View::permission) {
            logDebug(u"The sign-in screen shows the permission screen"_s);
            showScreen(View::permission, new CheckPermissions(context_));
        }
    } else if (mandatoryUpdate_) {
        if (view_ != View::update) {
            logDebug(u"The sign-in screen shows the update screen"_s);
            showScreen(View::update, new CheckUpdate(context_, siliconLink_, intelLink_));
        }
    } else if (!signedIn_ || !accessibility_ || (signedIn && !versionCheckEnded_)) {
        // A signed-in user also waits for the version gate: a mandatory update comes first.
        view_ = View::checking;
        stack_->setCurrentWidget(spinnerPage_);
    } else if (signedIn) {
        if (utility->onboarding) {
            if (view_ != View::tour) {
                QWidget *tour = context_.screens.onboarding ? context_.screens.onboarding(context_)
                                                            : new PlaceholderPage(u"Onboarding"_s);
                showScreen(View::tour, tour);
            }
        } else {
            view_ = View::checking;
            stack_->setCurrentWidget(spinnerPage_);
            emptyPassword();
            if (!handOverScheduled_) {
                handOverScheduled_ = true;
                QTimer::singleShot(0, this, [this] {
                    if (view_ != View::shell) {
                        goToHome();
                    }
                });
            }
        }
    } else {
        if (view_ != View::form) {
            view_ = View::form;
            stack_->setCurrentWidget(formPage_);
            // Ready to type: the password when the e-mail is known.
            QLineEdit *first = emailField_->input()->text().isEmpty() ? emailField_->input() : passwordField_->input();
            first->setFocus(Qt::OtherFocusReason);
        }
        emailField_->setHint(emailHint_);
        emailField_->setError(emailError_);
        passwordField_->setHint(passwordHint_);
        passwordField_->setError(passwordError_);
        passwordField_->setObscured(obscured_);
        actions_->setStatus(status_);
        actions_->setRememberMe(rememberMe_);
        actions_->setBusy(signingIn_);
    }
    emit rebuilt();
}

void Login::emptyPassword() {
    if (passwordField_ != nullptr) {
        passwordField_->input()->clear();
    }
}

// ---- the form ----

bool Login::_validateFields() {
    static const QRegularExpression address(uR"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"_s);
    const QString email = emailField_->input()->text().trimmed();
    if (email.isEmpty()) {
        emailError_ = u"Enter your email"_s;
    } else if (!address.match(email).hasMatch()) {
        emailError_ = u"Enter a valid email"_s;
    } else {
        emailError_.reset();
    }
    if (passwordField_->input()->text().isEmpty()) {
        passwordError_ = u"Enter your password"_s;
    } else {
        passwordError_.reset();
    }
    if (emailError_ || passwordError_) {
        status_.clear();
    }
    _buildEverything();
    return !emailError_ && !passwordError_;
}

QCoro::Task<> Login::_validateAndLogin() {
    // One sign-in at a time: a second Enter or click while one runs does nothing.
    if (signingIn_ || view_ != View::form || !_validateFields()) {
        co_return;
    }
    signingIn_ = true;
    _buildEverything();
    try {
        if (const auto &preferences = context_.providers.preferences()) {
            preferences->setValue(u"email"_s, emailField_->input()->text());
        }
    } catch (const std::exception &error) {
        logDebug(u"The e-mail could not be saved: "_s + errorText(error));
    }
    co_await _login();
    signingIn_ = false;
    _buildEverything();
}

QCoro::Task<> Login::_login() {
    AppContext &context = context_;
    std::optional<SupabaseSession> session;
    QString status;
    QString failure;
    try {
        // The password is read here, for this call only.
        session = co_await scope_.guard(backendOf(context).signInWithPassword(emailField_->input()->text(),
                                                                              passwordField_->input()->text()));
    } catch (const AuthApiError &error) {
        failure = error.message();
        status = error.code() == u"invalid_credentials"_s ? loginMessageText(LoginMessage::error) : error.message();
    } catch (const AuthError &error) {
        failure = error.message();
        status = error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
        status = u"The sign-in service could not be reached. Please check your connection and try again."_s;
    }
    if (!failure.isEmpty()) {
        logDebug(u"Sign-in failed: "_s + failure);
    }
    if (!session) {
        status_ = status;
        _buildEverything();
        co_return;
    }

    // Signed in: nothing that fails from here undoes it.
    SupabaseUser user = session->user;
    try {
        user = co_await scope_.guard(backendOf(context).getUser());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The signed-in user could not be read: "_s + std::exchange(failure, {}));
    }
    startDetached(_sendUsageSupa(context, user));
    co_await onboardingStep();
    signedIn_ = true;
    status_.clear();
    co_await identifyAndHandOver(session->user.id, user.email);
}

void Login::forgotPassword() {
    startDetached(launchUrl(urlOpenerOf(context_), context_.linkGlobals.domainName + u"/signin"_s));
}

void Login::partnerSignIn() {
    if (const std::optional<LoginButton> button = loginButtonOf(dynamicComponents_)) {
        startDetached(runPartnerSignIn(urlOpenerOf(context_), *button, QCoreApplication::applicationFilePath()));
    }
}

void Login::signUp() {
    if (Navigator *root = context_.navigatorKey.currentState()) {
        root->push(new SignUp(context_, dynamicComponents_));
    }
}

void Login::fetchPartnerIcon() {
    if (const std::optional<LoginButton> button = loginButtonOf(dynamicComponents_)) {
        kavrin::fetchPartnerIcon(*button, actions_->partnerButton(), iconNetwork_);
    }
}

} // namespace kavrin
