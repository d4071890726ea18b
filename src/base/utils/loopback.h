#pragma once

#include <QString>

#include <optional>

namespace kavrin {

// "localhost" or a loopback address (127.0.0.0/8, ::1): the one place plain http may carry a
// credential, since only stand-ins on this machine listen there.
bool isLoopbackHost(const QString &host);

// A stand-in's base address without a trailing "/", or nothing when it is empty or not a loopback
// http(s) address without credentials (logged as an error naming `what`): only a stand-in on this
// machine replaces a real service.
std::optional<QString> loopbackStandIn(const QString &standIn, const QString &what);

} // namespace kavrin
