/*
 * Turns environment variables into one Endpoints value, starting from the defaults of its fields
 * and replacing those that have a usable setting. It only reads text: the secret's path and whose
 * folder it is in are worked out here, but the file is not opened.
 */
#include "base/config/endpoints.h"

#include "base/config/companion_secret.h"

#include <QProcessEnvironment>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Unset, "abc", "0" and "70000" all give the fallback; " 8080 " is trimmed and gives 8080.
int portOr(const QProcessEnvironment &environment, const QString &name, int fallback) {
    bool ok = false;
    const int port = environment.value(name).trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

QString loopback(int port) { return u"http://localhost:%1"_s.arg(port); }

} // namespace

QString Endpoints::defaultPtslAddress() {
    return QString::fromLatin1(kDefaultPtslHost) + u':' + QString::number(kDefaultPtslPort);
}

QString Endpoints::localServerBaseUrl() const { return loopback(localServerPort); }

QString Endpoints::managerBaseUrl() const { return loopback(managerPort); }

Endpoints Endpoints::fromEnvironment(const QProcessEnvironment &environment, const QString &resourcesDir) {
    Endpoints endpoints;
    if (const QString ptsl = environment.value(u"KAVRIN_PTSL_ADDRESS"_s).trimmed(); !ptsl.isEmpty()) {
        endpoints.ptslAddress = ptsl;
    }
    // The fallback is the field's own value, still the default at this point.
    endpoints.localServerPort = portOr(environment, u"KAVRIN_LOCALSERVER_PORT"_s, endpoints.localServerPort);
    endpoints.managerPort = portOr(environment, u"KAVRIN_MANAGER_PORT"_s, endpoints.managerPort);
    // Paths are taken untrimmed, since a space can be part of a file name.
    const QString envFile = environment.value(u"KAVRIN_ENV_FILE"_s);
    endpoints.envFilePath = envFile.isEmpty() ? resourcesDir + u"/.env"_s : envFile;
    endpoints.standInWebsite = environment.value(u"KAVRIN_STANDIN_WEBSITE"_s).trimmed();
    endpoints.standInSamply = environment.value(u"KAVRIN_STANDIN_SAMPLY"_s).trimmed();
    const QString secretFile = environment.value(u"KAVRIN_SECRET_FILE"_s);
    const QString home = environment.value(u"HOME"_s);
    // With neither a named file nor a home the path stays empty, as defaultCompanionSecretFile
    // would otherwise start at the root.
    endpoints.secretFile = !secretFile.isEmpty() ? secretFile
                           : home.isEmpty()      ? QString()
                                                 : QString::fromStdString(defaultCompanionSecretFile(home.toStdString()));
    // The first argument is empty because no command line is looked at here.
    endpoints.secretFolder = companionSecretFolder({}, secretFile.toStdString());
    endpoints.standInMedia = environment.value(u"KAVRIN_STANDIN_MEDIA"_s).trimmed();
    // Only "1" counts; "true" or "yes" leaves it off.
    endpoints.companionsStarted = environment.value(u"KAVRIN_COMPANIONS_STARTED"_s).trimmed() == u"1"_s;
    return endpoints;
}

} // namespace kavrin
