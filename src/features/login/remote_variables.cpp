/*
 * Checks the run-time variables in a backend row and copies them into the link globals the app
 * uses. Each value is read with a strict type check, and addresses must also be https on a host
 * known from the defaults. A missing, mistyped or foreign value ends the call with a Failure,
 * which the caller has to handle.
 */
#include "features/login/remote_variables.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavrin {

using nlohmann::ordered_json;

namespace {

// Returns a reference into the given object, so the row must outlive its use. The contains() test
// comes before at(), which would throw the JSON library's own exception instead of a Failure.
const ordered_json &objectField(const ordered_json &object, const char *key) {
    if (!object.is_object() || !object.contains(key) || !object.at(key).is_object()) {
        throw Failure(u"The backend's utils row has no object \"%1\""_s.arg(QString::fromLatin1(key)));
    }
    return object.at(key);
}

QString textField(const ordered_json &object, const char *key) {
    if (!object.contains(key) || !object.at(key).is_string()) {
        throw Failure(u"The backend's utils row has no text \"%1\""_s.arg(QString::fromLatin1(key)));
    }
    return QString::fromStdString(object.at(key).get<std::string>());
}

// There is no conversion: a 1 or the text "true" fails like a missing flag.
bool boolField(const ordered_json &object, const char *key) {
    if (!object.contains(key) || !object.at(key).is_boolean()) {
        throw Failure(u"The backend's utils row has no flag \"%1\""_s.arg(QString::fromLatin1(key)));
    }
    return object.at(key).get<bool>();
}

void logDomains(const LinkGlobals &globals) {
    logDebug(u"domain name "_s + globals.domainName + u" domain no scheme "_s + globals.domainNameNoScheme);
}

void requireOwn(const QString &name, const QString &address, const LinkGlobals &defaults) {
    if (!isOwnHttpsAddress(address, defaults)) {
        throw Failure(u"The backend's %1 \"%2\" is not an https address of this installation; the defaults stay"_s
                          .arg(name, address));
    }
}

} // namespace

bool isOwnHttpsAddress(const QString &address, const LinkGlobals &defaults) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || url.host().isEmpty() ||
        !url.userInfo().isEmpty()) {
        return false;
    }
    const QString host = url.host().toLower();
    // Hosts are compared with the defaults, not the current globals, so an address accepted
    // earlier cannot widen the choice. With a default host of own.test, api.own.test passes and
    // notown.test fails, because the suffix starts with a dot. A default without a host is
    // skipped, as its suffix would be a bare dot.
    for (const QString &own : {defaults.domainName, defaults.samplyBaseApiUrl, defaults.samplyLoginUrl}) {
        const QString ownHost = QUrl(own).host().toLower();
        if (!ownHost.isEmpty() && (host == ownHost || host.endsWith(u'.' + ownHost))) {
            return true;
        }
    }
    return false;
}

// Writes the values as given; applyRemoteVariables() checks both addresses before calling it.
void setSamplyVariables(LinkGlobals &globals, bool isActive, const QString &loginUrl, const QString &apiUrl) {
    logDebug(u"Setting samply variables: isActive=%1, loginUrl=%2, apiUrl=%3"_s.arg(
        isActive ? u"true"_s : u"false"_s, loginUrl, apiUrl));
    globals.isSamplyActive = isActive;
    globals.samplyLoginUrl = loginUrl;
    globals.samplyBaseApiUrl = apiUrl;
}

void applyRemoteVariables(const ordered_json &row, LinkGlobals &globals, const LinkGlobals &defaults) {
    const ordered_json &variables = objectField(row, "variables");
    logDebug(u"variables "_s + QString::fromStdString(variables.dump()));
    logDomains(globals);

    const QString domain = textField(variables, "domain");
    // Must be the bare host: for a domain on own.test, "own.test:8080" fails, while "Own.test"
    // passes and is stored as sent.
    const QString domainNoScheme = textField(variables, "domain_no_scheme");
    requireOwn(u"domain"_s, domain, defaults);
    // Links built from either must reach the same host.
    if (QUrl(domain).host().compare(domainNoScheme, Qt::CaseInsensitive) != 0) {
        throw Failure(u"The backend's domain_no_scheme \"%1\" is not the host of \"%2\"; the defaults stay"_s.arg(
            domainNoScheme, domain));
    }
    // Only one slash is dropped, so a value ending in two keeps one.
    globals.domainName = domain.endsWith(u'/') ? domain.chopped(1) : domain;
    globals.domainNameNoScheme = domainNoScheme;

    // Both addresses must be present and pass the check even when the flag is false. All three
    // values are read and checked before any of them is written.
    const ordered_json &samply = objectField(row, "samply");
    const bool active = boolField(samply, "active");
    const QString loginUrl = textField(samply, "loginUrl");
    const QString apiUrl = textField(samply, "apiUrl");
    requireOwn(u"Samply loginUrl"_s, loginUrl, defaults);
    requireOwn(u"Samply apiUrl"_s, apiUrl, defaults);
    setSamplyVariables(globals, active, loginUrl, apiUrl);

    logDomains(globals);
}

} // namespace kavrin
