#pragma once

#include "base/async/task_scope.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavrin {

class PartnerButton;
class UrlOpener;

// The partner sign-in button as the backend's dynamic components describe it.
struct LoginButton {
    QString url;
    QColor buttonColor;
    QColor textColor;
    QString iconUrl;
    QString text;
};

// The button to draw, or none: no "login_button", `is_active` not true, a field missing or of
// another type, or an address that is not https (it goes to the browser only over https).
std::optional<LoginButton> loginButtonOf(const nlohmann::ordered_json &dynamicComponents);

// A colour given as 0xAARRGGBB; none when the number does not fit 32 bits.
std::optional<QColor> argbColor(const nlohmann::ordered_json &value);

// "zeltabeta" when the executable's own name (the part after "MacOS" in a bundle) contains
// "beta" in any case, else "zelta".
QString appNameWord(const QString &executablePath);

// The button's address with every "{appname}" replaced by the app's name word.
QString partnerSignInAddress(const LoginButton &button, const QString &executablePath);

// An absolute https address with a host.
bool isHttpsAddress(const QString &address);

// The partner sign-in action of the sign-in and sign-up screens: opens the button's address for
// the app's name word in the browser. An address that is not https is logged and not opened.
QCoro::Task<> runPartnerSignIn(UrlOpener &opener, LoginButton button, QString executablePath);

// Loads the button's icon into `target` under `owner`, its wait limited on the sign-in's clock; a
// failure is logged and the label stands alone. `network` is made on first use and shared with
// downloads in flight.
void fetchPartnerIcon(const LoginButton &button, QPointer<PartnerButton> target,
                      std::shared_ptr<QNetworkAccessManager> &network, const LoginNeeds &needs,
                      const TaskScope &owner);

} // namespace kavrin
