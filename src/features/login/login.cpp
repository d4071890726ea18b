/*
 * Shows the page that SignInModel says is due and hands over to the shell when the model is done.
 * Each change in the model, and each focus change or toggle here, ends in rebuild(), which
 * compares the model's screen with view_ and switches the stack only on a difference. Input goes
 * the other way: the e-mail is passed to the model as it changes, the password only on submit.
 * Once view_ is shell, rebuild() does nothing more, so that value has to be set before the routes
 * are replaced.
 */
#include "features/login/login.h"

#include "base/utils/log.h"
#include "features/login/internal/check_permissions.h"
#include "features/login/internal/check_update.h"
#include "features/login/internal/partner_sign_in.h"
#include "features/login/internal/sign_in_model.h"
#include "features/login/internal/sign_up.h"
#include "features/login/login_form_controls.h"
#include "features/login/login_needs.h"
#include "ui/shell/navigator.h"

#include <QEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

// The order counts: the form must exist before rebuild() can fill it, and the listener is attached
// before start(), so that no change of the model is missed. The closing rebuild() shows the first
// page without waiting for a notification.
Login::Login(const LoginNeeds &needs, std::optional<QString> token, QWidget *parent)
    : QWidget(parent), needs_(needs), model_(SignInModel::create(needs, std::move(token))),
      emailHint_(u"Email"_s), passwordHint_(u"Password"_s) {
    setObjectName(u"Login"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    spinnerPage_ = new QWidget(stack_);
    auto *spinnerLayout = new QVBoxLayout(spinnerPage_);
    auto *spinner = new QProgressBar(spinnerPage_);
    // A range of 0 to 0 makes Qt show a busy bar without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    spinner->setAccessibleName(u"Loading"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage_);

    formPage_ = new QWidget(stack_);
    buildForm(formPage_);
    stack_->addWidget(formPage_);

    subscriptions_.listen(model_, [this] { rebuild(); });
    addHotkey();
    for (QLineEdit *input : {emailField_->input(), passwordField_->input()}) {
        input->installEventFilter(this);
    }
    model_->start();
    rebuild();
}

Login::~Login() { emptyPassword(); }

const std::optional<QString> &Login::token() const { return model_->token(); }
bool Login::signingIn() const { return model_->signingIn(); }
bool Login::versionCheckEnded() const { return model_->versionCheckEnded(); }
const QString &Login::statusLine() const { return model_->status(); }

// Returns a reference, so the empty object that stands in until the backend's row is read has to
// be static.
const nlohmann::ordered_json &Login::dynamicComponents() const {
    static const nlohmann::ordered_json none = nlohmann::ordered_json::object();
    return model_->dynamicComponents() ? *model_->dynamicComponents() : none;
}

// Creates the form's widgets and connects them to the model. Hints, errors and the busy state are
// left to showForm().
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

    // The model keeps the e-mail as the field holds it, cleared or typed alike.
    connect(emailField_->input(), &QLineEdit::textChanged, this, [this](const QString &text) { model_->setEmail(text); });
    // The password is read here, for this sign-in only.
    const auto submit = [this] { model_->submit(passwordField_->input()->text()); };
    // Enter in either field and the button share one path, so the model's own checks apply to all
    // three.
    connect(emailField_, &LoginTextField::submitted, this, submit);
    connect(passwordField_, &LoginTextField::submitted, this, submit);
    connect(actions_, &LoginActionsSection::loginPressed, this, submit);
    connect(passwordField_, &LoginPasswordField::toggleVisibility, this, [this] {
        obscured_ = !obscured_;
        rebuild();
    });
    connect(actions_, &LoginActionsSection::rememberMeChanged, this, [this](bool value) {
        rememberMe_ = value;
        rebuild();
    });
    connect(actions_, &LoginActionsSection::forgotPassword, this, [this] { model_->forgotPassword(); });
    connect(actions_, &LoginActionsSection::partnerSignIn, this, [this] { model_->partnerSignIn(); });
    connect(actions_, &LoginActionsSection::signUpPressed, this, &Login::signUp);
}

// A focused field shows no hint, and its name comes back when the focus leaves. Other events cause
// no rebuild, and every event still reaches the field.
bool Login::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (watched == emailField_->input()) {
            emailHint_ = focused ? QString() : u"Email"_s;
            rebuild();
        } else if (watched == passwordField_->input()) {
            passwordHint_ = focused ? QString() : u"Password"_s;
            rebuild();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Login::addHotkey() {
    // Qt's Ctrl is the Command key on macOS and Meta is Control: Cmd+Ctrl+Shift+H there. The key
    // is this screen's child, so it goes with the screen.
    hotkey_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::SHIFT | Qt::Key_H), this);
    // Works whichever of the application's windows is active, so the handler itself has to check
    // which view is up.
    hotkey_->setContext(Qt::ApplicationShortcut);
    connect(hotkey_, &QShortcut::activated, this, [this] {
        // Only the tour may be skipped: never the permission or update screen, never the form.
        if (view_ == View::tour) {
            goToHome();
        }
    });
}

// The screen counts as shown when it is a route's widget or lies somewhere inside one. Both tests
// are needed, because isAncestorOf() is false for the widget itself.
bool Login::isShown() const {
    Navigator *root = needs_.navigatorKey.currentState();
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

// Replaces every route with the shell, provided this screen is still on the navigator; isShown()
// has then also ruled out a null one.
void Login::goToHome() {
    if (!isShown()) {
        return;
    }
    // Set before the routes change: losing the focus on the way out triggers rebuild(), which must
    // then return at once.
    view_ = View::shell;
    emptyPassword();
    logDebug(u"The shell takes over from the sign-in screen"_s);
    needs_.navigatorKey.currentState()->replaceAll(needs_.shell());
}

void Login::showScreen(View view, QWidget *screen) {
    // Set first: switching pages moves the focus, and the focus change rebuilds.
    view_ = view;
    emptyPassword();
    if (screen_) {
        // removeWidget() only takes the page out of the stack. Its deletion waits for the event
        // loop, so code of the old page that is still running can finish.
        stack_->removeWidget(screen_);
        screen_->deleteLater();
    }
    screen_ = screen;
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
}

// Can be called at any time and as often as wanted: a page is created only when view_ differs from
// the one due, so a repeated call doesn't throw away a permission, update or tour page in use.
void Login::rebuild() {
    if (view_ == View::shell) {
        return;
    }
    // The saved e-mail, read by the model, fills the field.
    if (emailField_->input()->text() != model_->email()) {
        emailField_->input()->setText(model_->email());
    }
    applyDynamicComponents();
    switch (model_->screen()) {
    case SignInModel::Screen::permission:
        if (view_ != View::permission) {
            logDebug(u"The sign-in screen shows the permission screen"_s);
            showScreen(View::permission, new CheckPermissions(needs_));
        }
        break;
    case SignInModel::Screen::update:
        if (view_ != View::update) {
            logDebug(u"The sign-in screen shows the update screen"_s);
            showScreen(View::update, new CheckUpdate(needs_, model_->siliconLink(), model_->intelLink()));
        }
        break;
    case SignInModel::Screen::checking:
        view_ = View::checking;
        stack_->setCurrentWidget(spinnerPage_);
        break;
    case SignInModel::Screen::tour:
        if (view_ != View::tour) {
            showScreen(View::tour, needs_.tour());
        }
        break;
    case SignInModel::Screen::handOver:
        view_ = View::checking;
        stack_->setCurrentWidget(spinnerPage_);
        emptyPassword();
        // rebuild() may come here several times before the timer fires, and the flag keeps it to
        // one timer. The hand-over waits for the event loop because it replaces this very screen,
        // which is still in the middle of a rebuild. With this as its context, the timer does
        // nothing once the screen is gone.
        if (!handOverScheduled_) {
            handOverScheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                if (view_ != View::shell) {
                    goToHome();
                }
            });
        }
        break;
    case SignInModel::Screen::form:
        showForm();
        break;
    }
    emit rebuilt();
}

void Login::showForm() {
    // Only on entering the form, or every rebuild would pull the focus away from the field in use.
    // view_ is set first because setFocus() leads through eventFilter() back into rebuild() and
    // here; the nested call then skips this block instead of repeating it.
    if (view_ != View::form) {
        view_ = View::form;
        stack_->setCurrentWidget(formPage_);
        // Ready to type: the password when the e-mail is known.
        QLineEdit *first = emailField_->input()->text().isEmpty() ? emailField_->input() : passwordField_->input();
        first->setFocus(Qt::OtherFocusReason);
    }
    emailField_->setHint(emailHint_);
    emailField_->setError(model_->emailError());
    passwordField_->setHint(passwordHint_);
    passwordField_->setError(model_->passwordError());
    passwordField_->setObscured(obscured_);
    actions_->setStatus(model_->status());
    actions_->setRememberMe(rememberMe_);
    actions_->setBusy(model_->signingIn());
}

// Runs its body once, with the first components the model offers; until then each rebuild tries
// again.
void Login::applyDynamicComponents() {
    if (componentsShown_ || !model_->dynamicComponents()) {
        return;
    }
    componentsShown_ = true;
    actions_->setDynamicComponents(*model_->dynamicComponents());
    if (const std::optional<LoginButton> button = loginButtonOf(*model_->dynamicComponents())) {
        fetchPartnerIcon(*button, actions_->partnerButton(), iconNetwork_, needs_, scope_);
    }
}

// Called whenever the form gives way to another screen or to the shell, and on destruction, so the
// typed password doesn't stay in a hidden field. The spinner shown while checking leaves it alone.
void Login::emptyPassword() {
    if (passwordField_ != nullptr) {
        passwordField_->input()->clear();
    }
}

// Pushed on top, not swapped in, so this screen stays beneath and SignUp can return to it with
// pop(). Before the backend's row is read, SignUp gets the empty object.
void Login::signUp() {
    if (Navigator *root = needs_.navigatorKey.currentState()) {
        root->push(new SignUp(needs_, dynamicComponents()));
    }
}

} // namespace kavrin
