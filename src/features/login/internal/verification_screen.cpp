/*
 * Shows a fixed notice about the verification e-mail, then leaves for the sign-in screen by
 * itself. The constructor builds the labels and starts goToLogin() in scope_, which waits on the
 * clock from needs_ and then changes the navigator's routes. No step checks whether the address
 * was confirmed.
 */
#include "features/login/internal/verification_screen.h"

#include "base/async/clock.h"
#include "features/login/login.h"
#include "features/login/login_form_controls.h"
#include "features/login/login_needs.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/shell/navigator.h"
#include "ui/shell/navigator_routes.h"
#include "ui/theme/zelta_font.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

VerificatonScreen::VerificatonScreen(const LoginNeeds &needs, QWidget *parent) : QWidget(parent), needs_(needs) {
    setObjectName(u"VerificatonScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(18);
    column->addStretch(1);
    auto *logo = new QLabel(this);
    logo->setPixmap(wordmark(100));
    logo->setAccessibleName(u"Zelta!"_s);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"Account verification required"_s, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(zeltaFont(32, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(u"Please check your email and click the verification link to activate your account.\n"
                            "Make sure to also check your spam."_s,
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(zeltaFont(18));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFixedWidth(500);
    // A wrapped label in an aligned slot gets no height for its width from the layout.
    text->setFixedHeight(text->heightForWidth(500));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addWidget(new ZeltaSpinner(32, 3, this), 0, Qt::AlignHCenter);
    column->addStretch(1);

    scope_.start(goToLogin());
}

// The navigator is looked up after the wait, because the routes may have changed meanwhile; if
// this screen is no longer among them, nothing is done.
QCoro::Task<> VerificatonScreen::goToLogin() {
    const LoginNeeds &needs = needs_;
    co_await needs.clock.delay(kReturnAfter, scope_.token());
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || !holdsRoute(*root, this)) {
        co_return;
    }
    // Coming from Login through SignUp, which this screen replaced, the depth is 2 and
    // popToFirst() returns to that Login. At depth 1 there is nothing to return to, so a new one
    // is made.
    if (root->depth() > 1) {
        root->popToFirst();
    } else {
        replaceRoute(*root, this, new Login(needs));
    }
}

} // namespace kavrin
