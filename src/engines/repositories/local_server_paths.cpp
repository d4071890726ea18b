#include "engines/repositories/local_server_paths.h"

#include "base/config/companion_proof.h"
#include "engines/services/applescript_runner.h"

#include <QUrl>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QString encoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString instrumentRequestPath(const QString &filePath, const QString &repetition) {
    return u"/instrument?filename="_s + encoded(filePath) + u"&repetition="_s + encoded(repetition);
}

QString instrumentRefreshRequestPath(const QString &filePath, const QString &instrumentName) {
    return u"/instrument_refresh?filename="_s + encoded(filePath) + u"&instrument_name="_s +
           encoded(instrumentName);
}

QString waveRequestPath(const QString &filePath, int numPoints) {
    return u"/wave?filename="_s + encoded(filePath) + u"&num_points="_s + QString::number(numPoints);
}

QString localServerCurlStatement(const CompanionAddress &localServer, const QString &path, const QString &jsonBody) {
    // Only texts of ours and the script's integers reach the shell, each through quoted form.
    QString statement = u"do shell script \"curl -s"_s;
    // The token of the server's run, never the secret: a program holding the port in its place
    // gets nothing the server would take. With no token file no server of the user's holds the
    // port, and nothing is sent (curl would send the request without the header it can't read).
    if (!localServer.secretFile.isEmpty()) {
        const QString tokenFile = appleScriptString(QString::fromStdString(
            companionTokenFile(localServer.secretFile.toStdString(), QUrl(localServer.baseUrl).port())));
        statement = u"do shell script \"test -r \" & quoted form of "_s + tokenFile +
                    u" & \" && curl -s -H \" & quoted form of (\"@\" & "_s + tokenFile + u") & \""_s;
    }
    if (!jsonBody.isEmpty()) {
        statement += u" -H 'Content-Type: application/json' --data-binary \" & quoted form of ("_s + jsonBody +
                     u") & \""_s;
    }
    return statement + u" \" & quoted form of "_s + appleScriptString(localServer.baseUrl + path) + u"\n"_s;
}

QString clickAtStatement(const CompanionAddress &localServer, const QString &x, const QString &y) {
    const QString body = appleScriptString(u"{\"x\":"_s) + u" & ("_s + x + u") & "_s + appleScriptString(u",\"y\":"_s) +
                         u" & ("_s + y + u") & "_s + appleScriptString(u"}"_s);
    return localServerCurlStatement(localServer, u"/click_at"_s, body);
}

} // namespace kavrin
