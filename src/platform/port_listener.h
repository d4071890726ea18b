#pragma once

#include <QString>

#include <optional>

namespace kavrin {

// The user whose program listens on a loopback `port`, where the system tells (Linux reads it from
// /proc/net/tcp and tcp6); none where it doesn't, or when nothing listens.
struct PortListener {
    unsigned uid = 0;
    QString userName; // empty when the user has no name here
    bool isThisUser = false;
};
std::optional<PortListener> loopbackPortListener(int port);

// Whether process `pid` runs as this user and, where the system tells, listens on `port`: a process
// named by a file of the user's that has since ended, its number given to another, is not taken
// for it.
bool isOwnListener(long pid, int port);

// Asks process `pid` of this user to end (SIGTERM); false when it is not this user's or is gone.
bool endOwnProcess(long pid);

// Whether process `pid` still runs.
bool processRuns(long pid);

} // namespace kavrin
