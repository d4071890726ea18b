/*
 * Shows a sign-up form, checks it and hands its names and e-mail to a web page opened in the
 * browser. State flows one way: events, checks and the backend read change members such as the
 * errors or dynamicComponents_, and _buildEverything() then copies them into the widgets. A press
 * on the sign-up button goes through _validateFields(), _register() and signUpAddress(), and ends
 * with VerificatonScreen in this screen's place, provided the navigator still holds it.
 */
#include "features/login/internal/sign_up.h"

#include "base/async/errors.h"
#include "base/config/app_info.h"
#include "base/utils/log.h"
#include "engines/services/permissions.h"
#include "engines/services/supabase_client.h"
#include "features/login/internal/partner_sign_in.h"
#include "features/login/internal/sign_in_model.h"
#include "features/login/internal/verification_screen.h"
#include "features/login/login.h"
#include "features/login/login_form_controls.h"
#include "features/login/login_needs.h"
#include "features/login/remote_variables.h"
#include "platform/url_opener.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/navigator.h"
#include "ui/shell/navigator_routes.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

using nlohmann::ordered_json;

namespace {

// Two of these and the gap between them fill kLoginFormWidth, so twice this value must stay below
// that width.
constexpr int kNameWidth = 145;

} // namespace

// Puts the address together from parts, then reads it back to see that the host went in as given.
// The comparison is in lower case because QUrl lowers the host, so capitals in the setting do no
// harm; a port takes part in it. The Failure is thrown before any form value has been added.
QUrl signUpAddress(const QString &domainNameNoScheme, const QString &firstName, const QString &lastName,
                   const QString &email) {
    QUrl url;
    url.setScheme(u"https"_s);
    url.setAuthority(domainNameNoScheme, QUrl::StrictMode);
    url.setPath(u"/auth/app"_s);
    // A host that brings a path, a user or anything else of its own is no host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.authority(QUrl::FullyEncoded) != domainNameNoScheme.toLower() ||
        !isOwnHttpsAddress(url.toString(QUrl::FullyEncoded), LinkGlobals::defaults())) {
        throw Failure(u"The sign-up page's host \"%1\" is not one of this installation's"_s.arg(domainNameNoScheme));
    }
    // Every value encoded whole: QUrlQuery would leave "+" as it is, which the page reads as a blank.
    QByteArray query;
    // An empty value keeps its key, as in "lastName=", so the four parameters are present on every
    // address.
    for (const auto &[key, value] : {std::pair{"appName", u"zelta"_s}, std::pair{"firstName", firstName},
                                     std::pair{"lastName", lastName}, std::pair{"email", email}}) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += key;
        query += '=';
        // Encodes the UTF-8 bytes and leaves pure ASCII: "Zoë+1" becomes "Zo%C3%AB%2B1". The
        // Latin-1 conversion below therefore loses nothing.
        query += QUrl::toPercentEncoding(value);
    }
    // StrictMode takes the text as already encoded, so "%2B" stays as it is; DecodedMode would
    // turn its "%" into "%25".
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// The form is built first, since the event filters and the closing _buildEverything() dereference
// its fields. The caller passes the components it has so far; the first rebuild works from them,
// and _checkVersion() replaces them once the backend has answered.
SignUp::SignUp(const LoginNeeds &needs, ordered_json dynamicComponents, QWidget *parent)
    : QWidget(parent), needs_(needs), dynamicComponents_(std::move(dynamicComponents)) {
    setObjectName(u"SignUp"_s);
    buildForm();
    // The casts give the list one element type, as the e-mail and password fields have types of
    // their own.
    for (LoginTextField *field : {firstName_, lastName_, static_cast<LoginTextField *>(email_),
                                  static_cast<LoginTextField *>(password_)}) {
        field->input()->installEventFilter(this);
    }
    // None waited for.
    scope_.start(_checkVersion());
    scope_.start(_checkPermissions());
    _buildEverything();
}

// Empties the typed password while the field still lives: QWidget's destructor deletes the
// children only after this body.
SignUp::~SignUp() { password_->input()->clear(); }

void SignUp::buildForm() {
    QVBoxLayout *layout = loginFormColumn(this, kLoginFormWidth, 60);
    QWidget *column = layout->parentWidget();

    // Keeps the partner button's place above the names. While hidden it takes no room in the
    // layout; placePartner() fills and shows it.
    partnerSlot_ = new QWidget(column);
    auto *partnerLayout = new QVBoxLayout(partnerSlot_);
    partnerLayout->setContentsMargins(0, 16, 0, 0);
    partnerLayout->setSpacing(10);
    partnerSlot_->hide();
    layout->addWidget(partnerSlot_);

    auto *names = new QWidget(column);
    auto *namesRow = new QHBoxLayout(names);
    namesRow->setContentsMargins(0, 0, 0, 0);
    namesRow->setSpacing(kLoginFormWidth - 2 * kNameWidth);
    firstName_ = new LoginTextField(u"First Name"_s, kNameWidth, 20, names);
    firstName_->input()->setAccessibleName(u"First Name"_s);
    lastName_ = new LoginTextField(u"Last Name"_s, kNameWidth, 20, names);
    lastName_->input()->setAccessibleName(u"Last Name"_s);
    namesRow->addWidget(firstName_, 0, Qt::AlignTop);
    namesRow->addWidget(lastName_, 0, Qt::AlignTop);
    layout->addWidget(names);
    email_ = new LoginEmailField(u"Email"_s, column);
    layout->addWidget(email_);
    password_ = new LoginPasswordField(u"Password"_s, column);
    layout->addWidget(password_);

    auto *newsletterRow = new QWidget(column);
    auto *newsletterLayout = new QHBoxLayout(newsletterRow);
    newsletterLayout->setContentsMargins(0, 10, 0, 0);
    newsletterLayout->setSpacing(2);
    // The callback records the choice before it rebuilds, because _buildEverything() writes
    // newsletterChecked_ back into the box and would otherwise undo the click.
    newsletter_ = new ZeltaCheckbox(false, [this](bool value) {
        newsletterChecked_ = value;
        _buildEverything();
    }, newsletterRow);
    newsletter_->setAccessibleName(u"I want to receive exclusive offers and news via email."_s);
    newsletterLayout->addWidget(newsletter_);
    auto *newsletterText = loginLabel(u"I want to receive exclusive offers and news via email."_s, 11, newsletterRow);
    newsletterText->setWordWrap(true);
    newsletterLayout->addWidget(newsletterText, 1);
    layout->addWidget(newsletterRow);

    layout->addSpacing(10);
    signUpButton_ = new ZeltaTextButton(u"Sign Up with Email"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                        [this] { scope_.start(signUpWithEmail()); }, column);
    signUpButton_->setFixedWidth(kLoginFormWidth);
    layout->addWidget(signUpButton_);
    layout->addSpacing(18);
    auto *question = loginLabel(u"Alredy have an Account?"_s, 12, column);
    question->setAlignment(Qt::AlignCenter);
    question->setFixedWidth(kLoginFormWidth);
    layout->addWidget(question);
    layout->addSpacing(8);
    signInButton_ = new ZeltaTextButton(u"Sign In"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                        [this] { _goToLogin(); }, column);
    signInButton_->setFixedWidth(kLoginFormWidth);
    layout->addWidget(signInButton_);
    layout->addStretch(1);

    // Enter stores and never sends; the password's Enter stores the e-mail.
    connect(firstName_, &LoginTextField::submitted, this, [this](const QString &text) { store(u"first_name"_s, text); });
    connect(lastName_, &LoginTextField::submitted, this, [this](const QString &text) { store(u"last_name"_s, text); });
    connect(email_, &LoginTextField::submitted, this, [this](const QString &text) { store(u"email"_s, text); });
    connect(password_, &LoginTextField::submitted, this,
            [this](const QString &) { store(u"email"_s, email_->input()->text()); });
    // The flag is kept here and reaches the field through setObscured() in the rebuild.
    connect(password_, &LoginPasswordField::toggleVisibility, this, [this] {
        obscured_ = !obscured_;
        _buildEverything();
    });
}

// A field's hint depends on its focus, so both focus events rebuild. Qt has moved the focus by the
// time it sends them, hence hasFocus() in _buildEverything() gives the new state. The event is
// passed on, not consumed, or the field would miss its own focus handling.
bool SignUp::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        _buildEverything();
    }
    return QWidget::eventFilter(watched, event);
}

// Keeping a value is a convenience: without preferences nothing happens, and a std::exception from
// the write is logged and dropped, so it can't stop a sign-up. The log line is given the key and
// the error, not the typed text.
void SignUp::store(const QString &key, const QString &text) {
    try {
        if (const auto &preferences = needs_.providers.preferences()) {
            preferences->setValue(key, text);
        }
    } catch (const std::exception &error) {
        logDebug(u"The form's %1 could not be stored: %2"_s.arg(key, errorText(error)));
    }
}

// Reads the utils row afresh and compares no version. On a failure the exception leaves before the
// assignment, so the form goes on with the components it was given.
QCoro::Task<> SignUp::_checkVersion() {
    SupabaseClient &backend = needs_.backend;
    const ordered_json utils =
        co_await scope_.guard(backend.selectSingle(TableQuery::from(u"utils"_s).select(u"*"_s)));
    // find() also gives end() when the row is no JSON object, so that case ends in the same
    // Failure. The end() test must stay in front of the dereference.
    const auto components = utils.find("dynamic_components");
    if (components == utils.end() || !components->is_object()) {
        throw Failure(u"The backend's utils row has no object \"dynamic_components\""_s);
    }
    dynamicComponents_ = *components;
    _buildEverything();
}

// The answer is only logged; nothing on the form depends on it.
QCoro::Task<> SignUp::_checkPermissions() {
    const bool answer = co_await needs_.permissions.hasAccessabilityPermission();
    logDebug(u"access "_s + (answer ? u"true"_s : u"false"_s));
}

// Brings the partner button in line with dynamicComponents_. It runs on every rebuild, thus on
// every focus change, and the comparison keeps it from replacing the button and fetching its icon
// each time.
void SignUp::placePartner() {
    if (partnerShownFor_ == dynamicComponents_) {
        return;
    }
    // Recorded before the button is looked up, so components that offer none are not examined
    // again either.
    partnerShownFor_ = dynamicComponents_;
    // Deleting a widget takes it out of its parent and layout, so the loop below meets only what
    // is left, the separator. findChildren() returns a list of its own, which the deletions don't
    // disturb.
    delete partner_;
    partner_ = nullptr;
    for (QWidget *old : partnerSlot_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        delete old;
    }
    std::optional<LoginButton> button = loginButtonOf(dynamicComponents_);
    partnerSlot_->setVisible(button.has_value());
    if (!button) {
        return;
    }
    // The label is this form's own, whatever text the components carry.
    button->text = QString::fromLatin1(kPartnerLabel);
    partner_ = new PartnerButton(*button, partnerSlot_);
    connect(partner_, &QAbstractButton::clicked, this, &SignUp::partnerSignIn);
    partnerSlot_->layout()->addWidget(partner_);
    partnerSlot_->layout()->addWidget(loginOrSeparator(partnerSlot_));
    fetchPartnerIcon(*button, partner_, iconNetwork_, needs_, scope_);
}

// Copies the whole state into the widgets and may be called at any time after buildForm(). The
// signal comes last, so a listener finds every widget up to date.
void SignUp::_buildEverything() {
    const auto hint = [](LoginTextField *field, const QString &name) {
        field->setHint(field->input()->hasFocus() ? QString() : name);
    };
    hint(firstName_, u"First Name"_s);
    hint(lastName_, u"Last Name"_s);
    hint(email_, u"Email"_s);
    hint(password_, u"Password"_s);
    firstName_->setError(firstNameError_);
    lastName_->setError(lastNameError_);
    email_->setError(emailError_);
    password_->setError(passwordError_);
    password_->setObscured(obscured_);
    newsletter_->setValue(newsletterChecked_);
    placePartner();
    emit rebuilt();
}

// Judges all four fields before returning, so that one press shows every error and clears those
// that have been mended. Trimming serves the check alone: " Ann " passes and is later sent with
// its blanks.
bool SignUp::_validateFields() {
    const auto required = [](LoginTextField *field, const QString &error) -> std::optional<QString> {
        if (field->input()->text().trimmed().isEmpty()) {
            return error;
        }
        return std::nullopt;
    };
    firstNameError_ = required(firstName_, u"Enter your first name"_s);
    lastNameError_ = required(lastName_, u"Enter your last name"_s);
    emailError_ = emailProblem(email_->input()->text());
    // Not trimmed, unlike the names: a password of a single blank counts as entered.
    passwordError_ = password_->input()->text().isEmpty() ? std::optional(u"Enter your password"_s) : std::nullopt;
    _buildEverything();
    return !firstNameError_ && !lastNameError_ && !emailError_ && !passwordError_;
}

// Checks the form, opens the browser and moves on to the verification screen. Success means only
// that the launch went through, not that an account exists.
QCoro::Task<> SignUp::signUpWithEmail() {
    // One hand-over at a time: a second press while the browser opens does nothing.
    if (registering_ || !_validateFields()) {
        co_return;
    }
    const LoginNeeds &needs = needs_;
    const QString email = email_->input()->text();
    // Stored before the browser opens, so the e-mail is kept even when the launch fails. The names
    // are stored only by Enter in their fields.
    store(u"email"_s, email);
    // Not the address itself: every log line also goes to analytics.
    logDebug(u"email stored"_s);
    // Set before the first wait, since a second press can arrive as soon as control is back in the
    // event loop.
    registering_ = true;
    std::exception_ptr failure;
    try {
        co_await scope_.guard(_register(firstName_->input()->text(), lastName_->input()->text(), email));
    } catch (const CancelledError &) {
        // Leaves without touching a member again, because scope_'s work is called off when the
        // screen that owns them goes.
        throw;
    } catch (...) {
        // Held back until registering_ is reset; thrown on from here, it would leave the button
        // dead after one failed launch.
        failure = std::current_exception();
    }
    registering_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    logDebug(u"registered"_s);
    // The user may have gone back while the browser opened. A true answer also means that the
    // navigator isn't null, which the dereference needs. The swap comes last, as nothing of this
    // screen may be used after it.
    if (isShown()) {
        replaceRoute(*needs.navigatorKey.currentState(), this, new VerificatonScreen(needs));
    }
}

// Takes its strings by value, so they live in the coroutine's frame while the launch is awaited.
// The password is not passed and so never gets into the address. A Failure from signUpAddress()
// comes before anything is opened.
QCoro::Task<> SignUp::_register(QString firstName, QString lastName, QString email) {
    const QUrl address = signUpAddress(needs_.linkGlobals.domainNameNoScheme, firstName, lastName, email);
    co_await launchUrl(needs_.urlOpener, address.toString(QUrl::FullyEncoded));
}

// Opened from Login, this screen lies on top of it at depth 2, and pop() uncovers that same Login.
// As the only route it has nothing beneath, so a new Login takes its place.
void SignUp::_goToLogin() {
    Navigator *root = needs_.navigatorKey.currentState();
    if (root == nullptr || !holdsRoute(*root, this)) {
        return;
    }
    if (root->depth() > 1) {
        root->pop();
    } else {
        replaceRoute(*root, this, new Login(needs_));
    }
}

// Looks the button up again at the click, so the sign-in runs with the components held at that
// moment; without a button nothing starts.
void SignUp::partnerSignIn() {
    if (const std::optional<LoginButton> button = loginButtonOf(dynamicComponents_)) {
        scope_.start(runPartnerSignIn(needs_.urlOpener, *button, QCoreApplication::applicationFilePath()));
    }
}

bool SignUp::isShown() const {
    const Navigator *root = needs_.navigatorKey.currentState();
    return root != nullptr && holdsRoute(*root, this);
}

} // namespace kavrin
