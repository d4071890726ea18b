/*
 * Puts a navigator with the login page into the window, then brings the app to life in a second
 * step. The constructor only builds; initState() starts the background work, filters the window's
 * events, adds the shortcuts, shows the window and connects the links, in that order.
 * closeAllowed_ ties the parts together: it starts true, initWindow() clears it so that closing
 * only hides the window, and quit() sets it again.
 */
#include "app/my_app.h"

#include "app/app_deep_link_actions.h"
#include "app/deep_link_queue.h"
#include "features/login/login_needs.h"
#include "features/onboarding/onboarding_needs.h"
#include "features/settings/settings_needs.h"
#include "base/async/detached.h"
#include "features/login/login.h"
#include "ui/platform/deep_link_source.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/screen_views.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace kavrin {

// linkActions_ is built from services_, not from the moved-from parameter; services_ is declared
// first and so is ready by then.
MyApp::MyApp(MyAppServices services, QWidget &window)
    : services_(std::move(services)), window_(window),
      linkActions_(std::make_unique<AppDeepLinkActions>(services_.context, services_.secrets, window,
                                                        services_.exitNow)) {
    auto *layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(&services_.context.navigatorKey, &window_);
    layout->addWidget(navigator_);
    if (services_.context.analytics != nullptr) {
        reportScreenViews(*navigator_, *services_.context.analytics);
    }
    // Pushed after the screen reporting is attached, so the first page comes after it too.
    navigator_->push(new Login(loginNeeds(services_.context)));
}

MyApp::~MyApp() {
    window_.removeEventFilter(this);
    // The connection's lambda uses linkQueue_, which is destroyed before the QObject base would
    // drop the connection by itself.
    QObject::disconnect(linkSubscription_);
}

void MyApp::initState() {
    // None of these is waited for: each runs up to its first wait before the next one starts.
    if (services_.startUpdater) {
        startDetached(services_.startUpdater());
    }
    if (services_.startLocalServer) {
        startDetached(services_.startLocalServer());
    }
    if (services_.managerWatchdog) {
        startDetached(services_.managerWatchdog());
    }
    window_.installEventFilter(this);
    addHotkeys();
    initWindow();
    initDeepLinks();
}

void MyApp::addHotkeys() {
    // In-app: only while the app has the keyboard focus. Qt's Ctrl is the Command key on macOS
    // and Meta is Control there, so these read Cmd+Q and Cmd+Ctrl+F on the Mac.
    auto *quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window_);
    quitKey->setContext(Qt::ApplicationShortcut);
    connect(quitKey, &QShortcut::activated, this, &MyApp::quit);

    auto *killKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F), &window_);
    killKey->setContext(Qt::ApplicationShortcut);
    connect(killKey, &QShortcut::activated, this, [this] {
        if (services_.killSwitch) {
            startDetachedShown(services_.context, services_.killSwitch());
        }
    });
}

// Centres the whole frame on the part of the screen that is free of menu bar and dock, before the
// window is shown. A 771x823 frame on an area of 1440x875 that starts at (0, 25) has its centre
// moved to (719, 462), so its top left lands at (334, 51).
void MyApp::initWindow() {
    closeAllowed_ = false;
    if (const QScreen *screen = window_.screen()) {
        QRect frame = window_.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_.move(frame.topLeft());
    }
    simulateShow();
    window_.activateWindow();
}

void MyApp::initDeepLinks() {
    if (services_.deepLinks == nullptr) {
        return;
    }
    // Both callbacks use linkActions_, which is declared before the queue and so outlives it.
    linkQueue_ = std::make_unique<DeepLinkQueue>(
        [this](QString link) { return handleDeepLink(*linkActions_, std::move(link)); },
        [this] { return linkActions_->isBusy(); }, errorPresenterOf(services_.context));
    linkSubscription_ = connect(services_.deepLinks, &DeepLinkSource::linkReceived, this,
                                [this](const QString &link) { linkQueue_->push(link); });
    connect(services_.deepLinks, &DeepLinkSource::activationRequested, this, [this] {
        simulateShow();
        window_.raise();
        window_.activateWindow();
    });
}

// The flag has to be set before close(): otherwise eventFilter() would take the close event and
// only hide the window.
void MyApp::quit() {
    closeAllowed_ = true;
    window_.close();
    if (services_.quitApp) {
        services_.quitApp();
    }
}

// show() alone would leave a minimised window minimised.
void MyApp::simulateShow() {
    if (window_.isMinimized()) {
        window_.showNormal();
    } else {
        window_.show();
    }
}

void MyApp::simulateHide() { window_.hide(); }

// Returning true keeps the refused close from the window's own handling; other events pass through
// unchanged.
bool MyApp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Close && !closeAllowed_) {
            // The close button only hides: the app, its watchdog and its hot keys stay alive.
            event->ignore();
            simulateHide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kavrin
