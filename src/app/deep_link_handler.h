#pragma once

#include "models/daw.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

// A link of the app's scheme, taken apart.
struct DeepLink {
    // The text after the first "://", up to a second "://" if there is one.
    QString remainder;
    // The remainder without its query and fragment: host and path, where the action words are
    // looked for.
    QString target;
    // Query values; a missing one is empty.
    QString token;
    QString name;
    QString title;
    QString message;
};

// Fails with a clear text when the link holds no "://". The link itself is never put in the text:
// it may carry a token.
DeepLink parseDeepLink(const QString &link);

// What a link can make the app do. The handler decides which actions a link asks for; these do
// them.
class DeepLinkActions {
public:
    virtual ~DeepLinkActions() = default;

    virtual bool isBusy() = 0;
    virtual Daw currentDaw() = 0;
    virtual bool isSignedIn() = 0;
    // The root view still stands.
    virtual bool isMounted() = 0;

    // Asks the user whether the link may do `action` ("Sign in with this link", ...); true to go on.
    virtual QCoro::Task<bool> confirm(QString action) = 0;

    virtual QCoro::Task<> storeSamplyToken(QString token) = 0;
    virtual void invalidateSamplyProjects() = 0;
    // Pushes the sign-in page with the token and completes when the page has left the navigator.
    virtual QCoro::Task<> signInWithToken(QString token) = 0;
    virtual QCoro::Task<> showWindow() = 0;
    virtual void showImportModule() = 0;
    virtual void showExportModule() = 0;
    virtual QCoro::Task<> stripSilenceProTools() = 0;
    virtual QCoro::Task<> stripSilenceLogicPro() = 0;
    virtual QCoro::Task<> showSettings() = 0;
    virtual void showOnboarding() = 0;
    virtual void quit() = 0;
    virtual QCoro::Task<> signOut() = 0;
    // Replaces the whole root navigator with the sign-in page.
    virtual void showLogin() = 0;
    // Title and message as plain text; completes when the dialog is closed.
    virtual QCoro::Task<> showDialog(QString title, QString message) = 0;
};

// The actions the user confirms before a link may do them.
QString signInConfirmation();
QString samplyTokenConfirmation();
QString logoutConfirmation();
QString stripSilenceConfirmation();

// Handles one link: nothing while busy; otherwise each action whose word stands in the link's host
// and path, in a fixed order, one after another. A failing action ends the run with its failure.
QCoro::Task<> handleDeepLink(DeepLinkActions &actions, QString link);

} // namespace kavrin
