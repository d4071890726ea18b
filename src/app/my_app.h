#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace kavrin {

class AppDeepLinkActions;
class DeepLinkQueue;
class DeepLinkSource;
class Navigator;
class SecretStore;
struct AppContext;

// What the root view starts and calls; the start-up hands in the real ones, tests their fakes.
struct MyAppServices {
    AppContext &context;
    SecretStore &secrets;
    // Each runs without being waited for.
    std::function<QCoro::Task<>()> startUpdater;
    std::function<QCoro::Task<>()> startLocalServer;
    std::function<QCoro::Task<>()> managerWatchdog;
    // Cmd+Ctrl+F.
    std::function<QCoro::Task<>()> killSwitch;
    // Cmd+Q, once the window may close: ends the app.
    std::function<void()> quitApp;
    // The "quit" link: ends the process at once.
    std::function<void()> exitNow;
    // Where links arrive; none in runs without links.
    DeepLinkSource *deepLinks = nullptr;
};

// The root view: the root navigator with the sign-in page as home inside the app's window, the
// app's background work, its window behaviour (the close button only hides the window), the
// in-app hot keys and the deep-link listener.
class MyApp : public QObject {
    Q_OBJECT
public:
    MyApp(MyAppServices services, QWidget &window);
    ~MyApp() override;

    // Starts the background work, the hot keys, the window and the link listener.
    void initState();

    Navigator &navigator() const { return *navigator_; }
    bool closeAllowed() const { return closeAllowed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addHotkeys();
    void initWindow();
    void initDeepLinks();
    void quit();
    void simulateShow();
    void simulateHide();

    MyAppServices services_;
    QWidget &window_;
    Navigator *navigator_ = nullptr;
    std::unique_ptr<AppDeepLinkActions> linkActions_;
    std::unique_ptr<DeepLinkQueue> linkQueue_;
    QMetaObject::Connection linkSubscription_;
    bool closeAllowed_ = true;
};

} // namespace kavrin
