#pragma once

#include <QString>

namespace kavrin {

// The app's version ("1.4.2"): empty until initAppVersion() has run.
const QString &appVersion();
void initAppVersion();

// The addresses of the maker's web service and of Samply. They start from the installation's
// settings and the sign-in screen replaces them from the backend's `utils` row while the app runs.
struct LinkGlobals {
    QString domainName;         // scheme and host, no trailing "/"
    QString domainNameNoScheme; // the same host without its scheme
    QString samplyBaseApiUrl;
    QString samplyLoginUrl;
    bool isSamplyActive = false;

    static LinkGlobals defaults();
};

} // namespace kavrin
