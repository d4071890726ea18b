/*
 * Carries out what links ask of the running app: it reads state from the providers, changes stores
 * and puts pages or popups on a navigator. Actions that return a task for a dialog or the token
 * sign-in complete once that route has left, so a caller can run its steps in order. What needs
 * the root navigator throws StateError while there is none, which isMounted lets a caller ask
 * beforehand. The context, secret store and window are held by reference and must outlive the
 * object.
 */
#include "app/app_deep_link_actions.h"

#include "features/login/login_needs.h"
#include "features/onboarding/onboarding_needs.h"
#include "features/settings/settings_needs.h"
#include "app/link_dialogs.h"
#include "base/async/errors.h"
#include "engines/services/supabase_client.h"
#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "features/settings/settings.h"
#include "platform/secret_store.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Looks the navigator up on each call instead of keeping it, since the key can lose its current
// state between two links.
Navigator &rootNavigator(AppContext &context) {
    Navigator *navigator = context.navigatorKey.currentState();
    if (navigator == nullptr) {
        throw StateError(u"The root navigator is gone"_s);
    }
    return *navigator;
}

// Shows the dialog over the root navigator and completes with its result once it has closed.
QCoro::Task<int> showAndWait(AppContext &context, LinkDialog *dialog) {
    rootNavigator(context).showPopup(dialog);
    co_return co_await waitForRouteLeft(dialog);
}

} // namespace

AppDeepLinkActions::AppDeepLinkActions(AppContext &context, SecretStore &secrets, QWidget &window,
                                       std::function<void()> exitNow)
    : context_(context), secrets_(secrets), window_(window), exitNow_(std::move(exitNow)) {}

bool AppDeepLinkActions::isBusy() { return context_.providers.read(utilityStatesProvider)->busy; }

Daw AppDeepLinkActions::currentDaw() { return context_.providers.read(utilityStatesProvider)->currentDaw; }

// A run without a backend counts as signed out rather than as an error.
bool AppDeepLinkActions::isSignedIn() {
    return context_.backend != nullptr && context_.backend->currentSession().has_value();
}

bool AppDeepLinkActions::isMounted() { return context_.navigatorKey.currentState() != nullptr; }

QCoro::Task<bool> AppDeepLinkActions::confirm(QString action) {
    const int result = co_await showAndWait(context_, LinkDialog::confirmation(action));
    // Closing the dialog with any result but Accepted counts as a no.
    co_return result == QDialog::Accepted;
}

QCoro::Task<> AppDeepLinkActions::storeSamplyToken(QString token) {
    co_await secrets_.write(samplyTokenKey(), token);
}

void AppDeepLinkActions::invalidateSamplyProjects() {
    auto revision = context_.providers.read(samplyTokenRevisionProvider);
    // Raises the number by one, say from 4 to 5, so it differs after each call. The token must be
    // stored before this, or whoever reads again on the new number could still find the old one.
    revision->setValue(revision->value() + 1);
}

QCoro::Task<> AppDeepLinkActions::signInWithToken(QString token) {
    auto *page = new Login(loginNeeds(context_), token);
    rootNavigator(context_).push(page);
    // The page leaves the navigator when the sign-in hands over or the user goes back.
    co_await waitForRouteLeft(page);
}

QCoro::Task<> AppDeepLinkActions::showWindow() {
    window_.show();
    window_.raise();
    window_.activateWindow();
    co_return;
}

void AppDeepLinkActions::showImportModule() { kavrin::showImportModule(context_); }

void AppDeepLinkActions::showExportModule() { kavrin::showExportModule(context_); }

QCoro::Task<> AppDeepLinkActions::stripSilenceProTools() {
    // Checked first so that a run without this wire fails with a message naming the action instead
    // of calling an empty function.
    if (!context_.stripSilenceProTools) {
        throw StateError(u"Strip silence in Pro Tools is not available in this run"_s);
    }
    co_await context_.stripSilenceProTools();
}

QCoro::Task<> AppDeepLinkActions::stripSilenceLogicPro() {
    if (!context_.stripSilenceLogicPro) {
        throw StateError(u"Strip silence in Logic Pro is not available in this run"_s);
    }
    co_await context_.stripSilenceLogicPro();
}

QCoro::Task<> AppDeepLinkActions::showSettings() {
    // Opens on the current module's navigator, while the login and onboarding pages go on the root
    // one.
    co_await kavrin::showSettings(settingsNeeds(context_), currentModuleNavigator(context_));
}

void AppDeepLinkActions::showOnboarding() {
    rootNavigator(context_).push(new Onboarding(onboardingNeeds(context_)));
}

void AppDeepLinkActions::quit() { exitNow_(); }

QCoro::Task<> AppDeepLinkActions::signOut() {
    if (context_.backend != nullptr) {
        co_await context_.backend->signOut();
    }
}

void AppDeepLinkActions::showLogin() { rootNavigator(context_).replaceAll(new Login(loginNeeds(context_))); }

QCoro::Task<> AppDeepLinkActions::showDialog(QString title, QString message) {
    co_await showAndWait(context_, LinkDialog::alert(title, message));
}

} // namespace kavrin
