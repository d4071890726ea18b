/*
 * Holds the sign-in screen's state and reduces it to one Screen value. start() launches two chains
 * side by side: initAll() probes the permission, reads the saved e-mail and runs the version gate,
 * while restoreSession() looks for a session to resume. Both write fields that screen() reads,
 * then notify the listeners. A password sign-in enters through submit() and ends like a restored
 * session: the onboarding step, then signedIn_, then identifyAndHandOver(). That order matters,
 * because screen() picks the tour or the hand-over as soon as signedIn_ is true.
 */
#include "features/login/internal/sign_in_model.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/config/app_info.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/services/permissions.h"
#include "engines/services/posthog_client.h"
#include "engines/services/supabase_client.h"
#include "engines/services/system_info.h"
#include "features/login/internal/partner_sign_in.h"
#include "features/login/login_needs.h"
#include "features/login/remote_variables.h"
#include "platform/url_opener.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <utility>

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
QCoro::Task<> identifyUser(LoginNeeds needs, QString userId, std::optional<QString> email) {
    SystemInfo &info = needs.systemInfo;
    PostHogClient &analytics = needs.analytics;
    const VersionMap daws = co_await info.getDawsVersions();
    const VersionMap software = co_await info.getSoftwareVersions();
    ordered_json properties = ordered_json::object();
    // A user without an e-mail is sent as an explicit JSON null, so the key is present either way.
    properties["email"] = email ? ordered_json(email->toStdString()) : ordered_json();
    properties["daw"] = versionMapJson(daws);
    properties["sofware"] = versionMapJson(software);
    // The values go in as parameters, not captures, so they live in the coroutine's frame after
    // the temporary lambda is gone.
    startDetached([](PostHogClient &analytics, QString userId, ordered_json properties) -> QCoro::Task<> {
        co_await analytics.identify(userId, std::move(properties));
        co_await analytics.capture(u"login"_s);
    }(analytics, std::move(userId), std::move(properties)));
}

// One `usage` row per password sign-in; a failure is only logged.
QCoro::Task<> _sendUsageSupa(LoginNeeds needs, SupabaseUser user) {
    // The task runs detached and may outlast the model, so it works on its own copies of the needs
    // and the user.
    QString failure;
    try {
        const QString arch = co_await needs.systemInfo.getMachineArchitecture();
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
        co_await needs.backend.insert(u"usage"_s, std::move(row));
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

std::shared_ptr<SignInModel> SignInModel::create(const LoginNeeds &needs, std::optional<QString> token) {
    return std::shared_ptr<SignInModel>(new SignInModel(needs, std::move(token)));
}

SignInModel::SignInModel(const LoginNeeds &needs, std::optional<QString> token)
    : needs_(needs), token_(std::move(token)) {
    // The tour's flag decides between the tour and the shell.
    subscriptions_.listen(needs_.providers.read(utilityStatesProvider), [this] { notifyListeners(); });
}

SignInModel::~SignInModel() = default;

void SignInModel::start() {
    // Neither chain waits for the other, and their answers can arrive in either order; screen()
    // has to give a sensible result for every mixture.
    scope_.start(initAll());
    scope_.start(restoreSession());
}

SignInModel::Screen SignInModel::screen() const {
    // A session not yet looked up counts as signed out here; the test of signedIn_ itself further
    // down tells the two apart.
    const bool signedIn = signedIn_.value_or(false);
    // An unset optional does not equal false, so this matches a refusal already recorded and not a
    // probe still running.
    if (accessibility_ == false) {
        return Screen::permission;
    }
    // Stands before the session tests, so a mandatory update replaces the form as well as the
    // waiting state.
    if (mandatoryUpdate_) {
        return Screen::update;
    }
    // A signed-in user also waits for the version gate: a mandatory update comes first.
    if (!signedIn_ || !accessibility_ || (signedIn && !versionCheckEnded_)) {
        // With the permission granted, a signed-in user whose version check still runs stays here,
        // while a signed-out one gets the form at once. If the check then finds a mandatory
        // update, the form gives way to it.
        return Screen::checking;
    }
    if (signedIn) {
        // The flag is set by onboardingStep(), which both sign-in routes finish before they set
        // signedIn_.
        return needs_.providers.read(utilityStatesProvider)->onboarding ? Screen::tour : Screen::handOver;
    }
    return Screen::form;
}

// ---- the start chain ----

QCoro::Task<> SignInModel::initAll() {
    // Each step's failure is logged and the next still runs: a failed probe must not skip the
    // saved e-mail or the version gate.
    QString failure;
    try {
        co_await checkPermissions();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        // std::exchange empties the text as it is logged; otherwise the test after the version
        // check would report this failure a second time.
        logDebug(u"The Accessibility permission could not be checked: "_s + std::exchange(failure, {}));
    }
    try {
        readSavedEmail();
    } catch (const std::exception &error) {
        logDebug(u"The saved e-mail could not be read: "_s + errorText(error));
    }
    try {
        co_await checkVersion();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The version check ended early: "_s + failure);
    }
    // Set after a failed check too, since screen() would otherwise keep a signed-in user in the
    // checking state for good.
    versionCheckEnded_ = true;
    notifyListeners();
}

// Probes once and does not poll. The answer is recorded and announced before a failure is thrown
// on to initAll().
QCoro::Task<> SignInModel::checkPermissions() {
    std::optional<bool> answer;
    std::exception_ptr failure;
    try {
        answer = co_await scope_.guard(needs_.permissions.hasAccessabilityPermission());
    } catch (const CancelledError &) {
        // A cancelled probe gives no answer, so it must not be recorded as a refusal.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A probe that cannot answer counts as not granted, as on the permission screen.
    accessibility_ = answer.value_or(false);
    logDebug(u"access "_s + boolText(*accessibility_));
    notifyListeners();
    if (failure) {
        // Thrown last, so the screen has already changed when initAll() logs the cause.
        std::rethrow_exception(failure);
    }
}

void SignInModel::readSavedEmail() {
    const auto &preferences = needs_.providers.preferences();
    if (!preferences) {
        // Without a preferences store the e-mail field stays as it is.
        return;
    }
    // This is the address that validateAndSignIn() stored under the same key when a sign-in was
    // last submitted.
    if (const std::optional<QString> email = preferences->getString(u"email"_s)) {
        email_ = *email;
        notifyListeners();
    }
}

// Loads the "utils" row, publishes the partner components, reads one product row and then compares
// versions. mandatoryUpdate_ is written at the very end, so an early return or a throw leaves it
// untouched, and initAll() marks the check as ended in either case.
QCoro::Task<> SignInModel::checkVersion() {
    const LoginNeeds &needs = needs_;
    SupabaseClient &backend = needs.backend;
    // The remote variables are the run's: they are taken even when the screen went meanwhile.
    const ordered_json utils =
        co_await scope_.guard([](SupabaseClient &backend, LinkGlobals &globals) -> QCoro::Task<ordered_json> {
            ordered_json row = co_await backend.selectSingle(TableQuery::from(u"utils"_s).select(u"*"_s));
            try {
                applyRemoteVariables(row, globals, LinkGlobals::defaults());
            } catch (const std::exception &error) {
                // A failure to apply the variables is logged here, so the row still reaches the
                // version gate.
                logDebug(errorText(error));
            }
            co_return row;
        }(backend, needs.linkGlobals));

    const auto components = utils.find("dynamic_components");
    if (components == utils.end() || !components->is_object()) {
        throw Failure(u"The backend's utils row has no object \"dynamic_components\""_s);
    }
    // Published before the product query, so the partner button neither waits for that query nor
    // is lost when it fails.
    dynamicComponents_ = *components;
    notifyListeners();

    const ordered_json rows = co_await scope_.guard(backend.select(TableQuery::from(u"product_versions"_s)
                                                                       .select(u"*"_s)
                                                                       .order(u"release_date"_s, false, false)
                                                                       .limit(1)));
    // An empty result becomes JSON null, which has no flag. That matters only when the remote
    // version is newer, because the flag is demanded after the comparison.
    const ordered_json product = rows.empty() ? ordered_json() : rows.front();
    printLine(u"versionSupa "_s + QString::fromStdString(product.dump()));

    const auto version = utils.find("version");
    // A string gives its bare text, where dump() would add quotes; another type gives its JSON
    // text, so the number 2.1 becomes "2.1". A missing key gives an empty string.
    const QString remote = version == utils.end() ? QString()
                           : version->is_string() ? QString::fromStdString(version->get<std::string>())
                                                  : QString::fromStdString(version->dump());
    // An app that is up to date leaves here, so the links and the flag are required only when
    // there is something newer.
    if (!isRemoteVersionNewer(appVersion(), remote)) {
        co_return;
    }
    const auto silicon = utils.find("silicon_link");
    const auto intel = utils.find("intel_link");
    // Establishes that the flag exists and is a boolean, which the at() and get<bool>() calls at
    // the end rely on.
    const bool hasFlag = product.is_object() && product.contains("mandatory_update") &&
                         product.at("mandatory_update").is_boolean();
    // Throws before a link or the flag is stored, so the update state cannot appear with part of
    // its data.
    if (silicon == utils.end() || !silicon->is_string() || intel == utils.end() || !intel->is_string() || !hasFlag) {
        throw Failure(u"The version gate lacks its links or its mandatory_update flag"_s);
    }
    // The links only ever reach the browser, and only over https.
    const auto httpsOnly = [](const ordered_json &value, const QString &name) {
        const QString link = QString::fromStdString(value.get<std::string>());
        // An empty link passes without a log line; a link refused below becomes empty as well, but
        // is logged.
        if (link.isEmpty() || isHttpsAddress(link)) {
            return link;
        }
        logDebug(u"The backend's %1 \"%2\" is not an https address; it is left out"_s.arg(name, link));
        return QString();
    };
    siliconLink_ = httpsOnly(*silicon, u"silicon_link"_s);
    intelLink_ = httpsOnly(*intel, u"intel_link"_s);
    // The links are stored before the flag, so they are in place when screen() first answers with
    // the update. A newer but optional version stores false and holds nobody up.
    mandatoryUpdate_ = product.at("mandatory_update").get<bool>();
    notifyListeners();
}

// ---- the session ----

QCoro::Task<> SignInModel::restoreSession() {
    const LoginNeeds &needs = needs_;
    std::optional<SupabaseUser> user;
    QString failure;
    try {
        SupabaseClient &backend = needs.backend;
        // A returning user's session is being brought back since start-up; asking before it is
        // would show them the form.
        co_await scope_.guard(backend.waitForRestored());
        if (token_) {
            // A token handed to the model replaces the restored session before the user is asked
            // for, so the answer belongs to the token.
            co_await scope_.guard(backend.setSession(*token_));
        }
        user = co_await scope_.guard(getSupabaseUserSafe());
        if (user) {
            // Waited for before signedIn_ is set; otherwise screen() could give the hand-over
            // before the tour's flag is up.
            co_await onboardingStep();
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
        // A failure on the way counts as signed out, even if a user had already been read.
        user.reset();
    }
    if (!failure.isEmpty()) {
        logDebug(failure);
    }
    // Ends the unknown state: false opens the form, true leads on to the tour or the hand-over.
    // For a signed-in user the notice follows from identifyAndHandOver().
    signedIn_ = user.has_value();
    if (!user) {
        notifyListeners();
        co_return;
    }
    // Signed in from here on: what fails now is logged and undoes nothing.
    co_await identifyAndHandOver(user->id, user->email);
}

// Expects signedIn_ to be set already, since its notice makes listeners look at the state again. A
// failed identification is logged and the notice still goes out.
QCoro::Task<> SignInModel::identifyAndHandOver(QString userId, std::optional<QString> email) {
    QString failure;
    try {
        co_await scope_.guard(identifyUser(needs_, std::move(userId), std::move(email)));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(failure);
    }
    notifyListeners();
}

QCoro::Task<std::optional<SupabaseUser>> SignInModel::getSupabaseUserSafe() {
    SupabaseClient &backend = needs_.backend;
    // Carries the decision out of the handler, because C++ forbids co_await inside a catch block
    // and the refresh needs one.
    bool expired = false;
    try {
        co_return co_await backend.getUser();
    } catch (const AuthApiError &error) {
        // The message text decides: an authentication error that mentions "expired" leads to a
        // refresh, another one means no user.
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
        // Asks a second time with the refreshed session. There is no further round: if this fails
        // too, the result is no user.
        co_return co_await backend.getUser();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    logDebug(u"❌ Failed to refresh session: "_s + failure);
    co_return std::nullopt;
}

QCoro::Task<> SignInModel::onboardingStep() {
    const LoginNeeds &needs = needs_;
    QString failure;
    try {
        SupabaseClient &backend = needs.backend;
        const SupabaseUser user = co_await scope_.guard(backend.getUser());
        const auto seen = user.userMetadata.find("onboarding_v1");
        // A missing key counts as not seen, and so does a value other than true.
        if (seen == user.userMetadata.end() || *seen != true) {
            // The flag first: the tour is due even when the metadata write fails.
            needs.providers.read(utilityStatesProvider)->setOnboarding();
            ordered_json data = ordered_json::object();
            data["onboarding_v1"] = true;
            // If this write fails, the mark stays unset on the account, and the tour becomes due
            // again at a later sign-in.
            co_await scope_.guard(backend.updateUser(std::move(data)));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        // The failure stops here and is not thrown on, so it cannot undo the sign-in that called
        // this step.
        logDebug(u"The onboarding step failed: "_s + failure);
    }
}

// ---- the form ----

std::optional<QString> emailProblem(const QString &typed) {
    static const QRegularExpression address(uR"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"_s);
    const QString email = typed.trimmed();
    // Blanks alone are trimmed away and so count as empty.
    if (email.isEmpty()) {
        return u"Enter your email"_s;
    }
    if (!address.match(email).hasMatch()) {
        return u"Enter a valid email"_s;
    }
    return std::nullopt;
}

// Judges both fields before returning, so two problems show at the same time.
bool SignInModel::validateFields(const QString &password) {
    emailError_ = emailProblem(email_);
    if (password.isEmpty()) {
        passwordError_ = u"Enter your password"_s;
    } else {
        passwordError_.reset();
    }
    if (emailError_ || passwordError_) {
        // An old sign-in message would otherwise stand beside the new field errors.
        status_.clear();
    }
    // Also sent when both fields pass, so that errors from an earlier attempt disappear.
    notifyListeners();
    return !emailError_ && !passwordError_;
}

void SignInModel::submit(QString password) { scope_.start(validateAndSignIn(std::move(password))); }

// validateFields() stands last in the test because it changes the shown errors; while a sign-in
// runs or another screen is due, it is not reached.
QCoro::Task<> SignInModel::validateAndSignIn(QString password) {
    // One sign-in at a time: a second Enter or click while one runs does nothing.
    if (signingIn_ || screen() != Screen::form || !validateFields(password)) {
        co_return;
    }
    // No await lies between the test above and this line, so two submits cannot both get through.
    signingIn_ = true;
    notifyListeners();
    try {
        if (const auto &preferences = needs_.providers.preferences()) {
            // Saved before the attempt, so the address is remembered even when the password is
            // refused.
            preferences->setValue(u"email"_s, email_);
        }
    } catch (const std::exception &error) {
        logDebug(u"The e-mail could not be saved: "_s + errorText(error));
    }
    co_await signIn(std::move(password));
    // signIn() turns its failures into a status text or a log line, so this line is reached after
    // a refused attempt too and the form can be used again.
    signingIn_ = false;
    notifyListeners();
}

QCoro::Task<> SignInModel::signIn(QString password) {
    const LoginNeeds &needs = needs_;
    std::optional<SupabaseSession> session;
    QString status;
    QString failure;
    try {
        // std::exchange leaves the local password empty once it is handed over, so this coroutine
        // does not hold it through the steps that follow.
        session = co_await scope_.guard(needs.backend.signInWithPassword(email_, std::exchange(password, {})));
    } catch (const AuthApiError &error) {
        failure = error.message();
        // A wrong e-mail or password gets the fixed text; for another code the service's own
        // message is shown.
        status = error.code() == u"invalid_credentials"_s ? loginMessageText(LoginMessage::error) : error.message();
    } catch (const AuthError &error) {
        failure = error.message();
        status = error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
        // Errors of other kinds are shown as a connection problem, while their real text goes to
        // the log.
        status = u"The sign-in service could not be reached. Please check your connection and try again."_s;
    }
    if (!failure.isEmpty()) {
        logDebug(u"Sign-in failed: "_s + failure);
    }
    // No session means one of the handlers ran and set the status to show.
    if (!session) {
        status_ = status;
        notifyListeners();
        co_return;
    }

    // Signed in: nothing that fails from here undoes it.
    SupabaseUser user = session->user;
    try {
        // Replaces the session's copy of the user with a fresh one. If the read fails, the
        // session's copy stays and the steps below still have a user to work with.
        user = co_await scope_.guard(needs.backend.getUser());
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logDebug(u"The signed-in user could not be read: "_s + std::exchange(failure, {}));
    }
    // Detached, so the usage row is not waited for and does not end with this model's scope.
    startDetached(_sendUsageSupa(needs, user));
    co_await onboardingStep();
    // Follows the onboarding step for the same reason as in restoreSession(): the tour's flag must
    // be up before screen() sees a signed-in user.
    signedIn_ = true;
    status_.clear();
    co_await identifyAndHandOver(session->user.id, user.email);
}

void SignInModel::forgotPassword() {
    // The domain is read at the click, so it reflects what checkVersion() has applied to the link
    // globals by then.
    scope_.start(launchUrl(needs_.urlOpener, needs_.linkGlobals.domainName + u"/signin"_s));
}

void SignInModel::partnerSignIn() {
    // Until checkVersion() has stored the components there is no address to open, and a click does
    // nothing.
    if (!dynamicComponents_) {
        return;
    }
    // The description is checked anew at the click; an inactive or incomplete one opens nothing.
    // The task gets its own copy of the button.
    if (const std::optional<LoginButton> button = loginButtonOf(*dynamicComponents_)) {
        scope_.start(runPartnerSignIn(needs_.urlOpener, *button, QCoreApplication::applicationFilePath()));
    }
}

} // namespace kavrin
