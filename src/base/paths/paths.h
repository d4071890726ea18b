#pragma once

#include <QString>

namespace kavrin {

// The places on disk the app reads and writes, gathered so that tests can point each at a
// temporary folder.
struct Paths {
    QString home;         // the user's home folder; empty when HOME is unset
    QString resourcesDir; // the app's resources (the .env among them)
    QString applications; // where the DAWs are installed

    // The real locations: HOME, the bundle's Resources on macOS and the executable's folder
    // elsewhere, and "/Applications".
    static Paths system();
};

} // namespace kavrin
