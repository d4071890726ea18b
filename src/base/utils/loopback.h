#pragma once

#include <QString>

namespace kavrin {

// "localhost" or a loopback address (127.0.0.0/8, ::1): the one place plain http may carry a
// credential, since only stand-ins on this machine listen there.
bool isLoopbackHost(const QString &host);

} // namespace kavrin
