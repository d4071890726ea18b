/*
 * Turns the backend's JSON into a checked LoginButton and carries out its two effects, opening the
 * address and loading the icon. loginButtonOf() gives nothing unless the fields have the right
 * types and the address passes. The address keeps its "{appname}" until the click, when the name
 * word is filled in and the result is checked again. The icon address is checked just before its
 * download, so a bad one costs the picture but not the button.
 */
#include "features/login/internal/partner_sign_in.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "features/login/login_form_controls.h"
#include "features/login/login_needs.h"
#include "platform/url_opener.h"
#include "ui/controls/network_image.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <limits>

using namespace Qt::StringLiterals;

namespace kavrin {

using nlohmann::ordered_json;

namespace {

// Larger icons are refused: the image comes from an address the backend names.
constexpr qint64 kPartnerIconLimit = 512 * 1024;

// A missing key, a null and a value of another type give the same result, none. An empty string
// counts as present and is returned.
std::optional<QString> optionalTextField(const ordered_json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

bool isHttpsAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

std::optional<QColor> argbColor(const ordered_json &value) {
    // Read as 64 bits: 0xFF000000 and up do not fit a signed 32-bit number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 4294967295 (0xFFFFFFFF) is the largest number accepted; one more would lose its top bit
        // in the cast to QRgb and come out as a different colour.
        if (number <= std::numeric_limits<std::uint32_t>::max()) {
            // fromRgba() keeps the alpha byte, which QColor's QRgb constructor ignores: 0x80FF0000
            // stays a half-transparent red.
            return QColor::fromRgba(QRgb(number));
        }
        return std::nullopt;
    }
    // This test is also true for unsigned numbers, which is why they are dealt with first. Here
    // negatives are refused, and fractions and strings fall through to none.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
            return QColor::fromRgba(QRgb(number));
        }
    }
    return std::nullopt;
}

std::optional<LoginButton> loginButtonOf(const ordered_json &dynamicComponents) {
    if (!dynamicComponents.is_object()) {
        return std::nullopt;
    }
    const auto object = dynamicComponents.find("login_button");
    if (object == dynamicComponents.end() || !object->is_object()) {
        return std::nullopt;
    }
    const auto active = object->find("is_active");
    // The type is tested before get<bool>(), which would throw on a string or a number.
    if (active == object->end() || !active->is_boolean() || !active->get<bool>()) {
        return std::nullopt;
    }
    const auto url = optionalTextField(*object, "url");
    const auto iconUrl = optionalTextField(*object, "icon_url");
    const auto text = optionalTextField(*object, "text");
    const auto buttonColor = object->contains("button_color") ? argbColor(object->at("button_color")) : std::nullopt;
    const auto textColor = object->contains("text_color") ? argbColor(object->at("text_color")) : std::nullopt;
    // The name word goes into the address before it is opened; the rest must be https already.
    if (!url || !iconUrl || !text || !buttonColor || !textColor ||
        !isHttpsAddress(QString(*url).replace(u"{appname}"_s, u"zelta"_s))) {
        return std::nullopt;
    }
    return LoginButton{*url, *buttonColor, *textColor, *iconUrl, *text};
}

QString appNameWord(const QString &executablePath) {
    // The last "MacOS" counts, and its 5 letters are skipped: ".../Contents/MacOS/Zelta Beta"
    // leaves "/Zelta Beta" and gives "zeltabeta". A "Beta" earlier in the path has no effect.
    // Without "MacOS" the part after the last slash is used, or the whole text if there is no
    // slash.
    const qsizetype bundle = executablePath.lastIndexOf(u"MacOS"_s);
    const QString name = bundle >= 0 ? executablePath.mid(bundle + 5)
                                     : executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    return name.toLower().contains(u"beta"_s) ? u"zeltabeta"_s : u"zelta"_s;
}

QString partnerSignInAddress(const LoginButton &button, const QString &executablePath) {
    QString address = button.url;
    return address.replace(u"{appname}"_s, appNameWord(executablePath));
}

QCoro::Task<> runPartnerSignIn(UrlOpener &opener, LoginButton button, QString executablePath) {
    const QString address = partnerSignInAddress(button, executablePath);
    // loginButtonOf() tested the address with "zelta" filled in; this tests the text that is
    // really opened, which may hold "zeltabeta".
    if (!isHttpsAddress(address)) {
        logDebug(u"The partner sign-in address is not an https address; it is not opened"_s);
        co_return;
    }
    co_await launchUrl(opener, address);
}

void fetchPartnerIcon(const LoginButton &button, QPointer<PartnerButton> target,
                      std::shared_ptr<QNetworkAccessManager> &network, const LoginNeeds &needs,
                      const TaskScope &owner) {
    if (button.iconUrl.isEmpty() || !target) {
        return;
    }
    if (!isHttpsAddress(button.iconUrl)) {
        logDebug(u"The partner icon is not at an https address; the label stands alone"_s);
        return;
    }
    if (!network) {
        network = std::make_shared<QNetworkAccessManager>();
    }
    // The lambda captures nothing and takes what it needs as parameters. Those are kept in the
    // coroutine's frame, whereas captures would be gone with the temporary lambda at the end of
    // this statement. Its own shared pointer keeps the network manager alive during the download.
    owner.start([](std::shared_ptr<QNetworkAccessManager> network, Clock &clock, QUrl url,
                   QPointer<PartnerButton> target, CancellationToken owned) -> QCoro::Task<> {
        QPixmap icon;
        QString failure;
        try {
            icon = co_await downloadImage(*network, clock, url, kPartnerIconLimit, u"The partner icon"_s, owned);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!failure.isEmpty()) {
            logDebug(failure);
        } else if (target) {
            // The QPointer is null by now if the button was destroyed during the download.
            target->setIcon(icon);
        }
    }(network, needs.clock, QUrl(button.iconUrl), std::move(target), owner.token()));
}

} // namespace kavrin
