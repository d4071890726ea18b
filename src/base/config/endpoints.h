#pragma once

#include "base/config/companion_secret.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QProcessEnvironment;

namespace kavrin {

// Where a companion answers, and the user's secret (and its file) by which it proves itself to the
// app: each request carries the token that the companion wrote beside the secret for its port, and
// an answer counts only with its proof under the secret (companion_proof.h). None of them: the
// requests go as they are, to a stand-in that asks for nothing. Scripts hand curl the token file.
struct CompanionAddress {
    CompanionAddress(QString url = {}, QByteArray userSecret = {}, QString userSecretFile = {})
        : baseUrl(std::move(url)), secret(std::move(userSecret)), secretFile(std::move(userSecretFile)) {}

    QString baseUrl;
    QByteArray secret;
    QString secretFile;
    // Starts the companion anew once the app has ended its own out-of-date one on this port; none:
    // it is only ended (the manager's watchdog opens the manager again).
    std::function<void()> restart;
};

// Where the app finds the programs it talks to. Read once at start-up and handed down, so that
// nothing below main looks at the environment and a test points each piece at its stand-in.
// The defaults are also those of the companion programs, which start from them.
struct Endpoints {
    static constexpr auto kDefaultPtslHost = "127.0.0.1";
    static constexpr int kDefaultPtslPort = 31416;
    static constexpr int kDefaultLocalServerPort = 64183;
    static constexpr int kDefaultManagerPort = 64185;

    // "<host>:<port>" of PTSL.
    QString ptslAddress = defaultPtslAddress();
    int localServerPort = kDefaultLocalServerPort;
    int managerPort = kDefaultManagerPort;
    // The deployment's `.env` (backend and analytics settings); the start-up reads it in its turn.
    QString envFilePath;
    // A loopback stand-in of the maker's website ("http://127.0.0.1:<port>"), named only by a run
    // against the stand-ins: the one plain-http address the session token may go to. Empty: none.
    QString standInWebsite;
    // A loopback stand-in of the maker's media storage (the tour's videos and demo project), named
    // only by a run against the stand-ins. Empty: the build's media address.
    QString standInMedia;
    // A loopback stand-in of Samply (services-sim), named only by a run against the stand-ins: it
    // then plays Samply's API and sign-in page whatever the backend says. Empty: none.
    QString standInSamply;
    // The run started the local server and the manager app itself (on the ports above), as a run
    // against the stand-ins does: the app neither looks for nor starts installed ones.
    bool companionsStarted = false;
    // The file of the user's secret that the companions ask for (companion_secret.h): the user's
    // own unless KAVRIN_SECRET_FILE names another (a test's, a stand-in run's); empty when HOME is unset.
    QString secretFile;
    // Whose folder holds it: named by KAVRIN_SECRET_FILE, or the app's own.
    SecretFolder secretFolder = SecretFolder::appsOwn;
    // The secret itself, read from that file by the start-up (empty until then or when unreadable).
    QByteArray companionSecret;
    // The app's start of the local server, for a client that finds the one on the port out of date
    // (CompanionAddress::restart); none in tests and runs that start the companions themselves.
    std::shared_ptr<const std::function<void()>> restartLocalServer;

    static QString defaultPtslAddress();

    // "http://localhost:<port>" of each companion.
    QString localServerBaseUrl() const;
    QString managerBaseUrl() const;
    // The same with the user's secret.
    CompanionAddress localServer() const {
        CompanionAddress address{localServerBaseUrl(), companionSecret, secretFile};
        if (restartLocalServer) {
            address.restart = *restartLocalServer;
        }
        return address;
    }
    CompanionAddress manager() const { return {managerBaseUrl(), companionSecret, secretFile}; }

    // KAVRIN_PTSL_ADDRESS, KAVRIN_LOCALSERVER_PORT, KAVRIN_MANAGER_PORT, KAVRIN_ENV_FILE and
    // KAVRIN_STANDIN_WEBSITE (and KAVRIN_STANDIN_SAMPLY, KAVRIN_STANDIN_MEDIA, KAVRIN_SECRET_FILE)
    // over the defaults; a port that isn't one keeps its default.
    // KAVRIN_COMPANIONS_STARTED=1 says the run started the companions.
    // `resourcesDir` holds the bundled `.env`.
    static Endpoints fromEnvironment(const QProcessEnvironment &environment, const QString &resourcesDir);

    bool operator==(const Endpoints &) const = default;
};

} // namespace kavrin
