#pragma once

#include <QString>

class QProcessEnvironment;

namespace kavrin {

// The places on disk the app and its companions read and write. Read once from the environment
// at the start of a program and handed down, so that tests can point each at a temporary folder.
struct Paths {
    // Where the DAWs and the app are installed unless a run says otherwise.
    static constexpr auto kApplications = "/Applications";

    QString home;          // the user's home folder; empty when HOME is unset
    QString resourcesDir;  // the app's resources (the .env among them)
    QString applications;  // where the DAWs are installed
    // The parent of the user's Documents folder, where the companion programs are installed
    // (<companionHome>/.zelta/<version>); the home folder unless the system names a Documents folder.
    QString companionHome;

    // HOME from `environment`, the resources beside `appDir` (the bundle's Resources on macOS,
    // `appDir` itself elsewhere) and kApplications; the companions live under the home folder.
    static Paths fromEnvironment(const QProcessEnvironment &environment, const QString &appDir);

    // The real locations: the program's environment and folder, and the companions under the
    // parent of the system's Documents folder.
    static Paths system();
};

} // namespace kavrin
