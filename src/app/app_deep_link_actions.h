#pragma once

#include "app/deep_link_handler.h"

#include <functional>

class QWidget;

namespace kavrin {

class SecretStore;
struct AppContext;

// What links do in the running app: through the root navigator, the stores, the backend and the
// secret store.
class AppDeepLinkActions final : public DeepLinkActions {
public:
    // `window` is the app's window; `exitNow` ends the process at once.
    AppDeepLinkActions(AppContext &context, SecretStore &secrets, QWidget &window, std::function<void()> exitNow);

    bool isBusy() override;
    Daw currentDaw() override;
    bool isSignedIn() override;
    bool isMounted() override;
    QCoro::Task<bool> confirm(QString action) override;
    QCoro::Task<> storeSamplyToken(QString token) override;
    void invalidateSamplyProjects() override;
    QCoro::Task<> signInWithToken(QString token) override;
    QCoro::Task<> showWindow() override;
    void showImportModule() override;
    void showExportModule() override;
    QCoro::Task<> stripSilenceProTools() override;
    QCoro::Task<> stripSilenceLogicPro() override;
    QCoro::Task<> showSettings() override;
    void showOnboarding() override;
    void quit() override;
    QCoro::Task<> signOut() override;
    void showLogin() override;
    QCoro::Task<> showDialog(QString title, QString message) override;

private:
    AppContext &context_;
    SecretStore &secrets_;
    QWidget &window_;
    std::function<void()> exitNow_;
};

} // namespace kavrin
