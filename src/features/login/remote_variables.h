#pragma once

#include "base/config/app_info.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace kavrin {

// True for an https address whose host is one of the installation's own (the hosts of the link
// globals' defaults) or a subdomain of one.
bool isOwnHttpsAddress(const QString &address, const LinkGlobals &defaults);

// Sets the Samply variables, with their log line.
void setSamplyVariables(LinkGlobals &globals, bool isActive, const QString &loginUrl, const QString &apiUrl);

// The variables block of the sign-in screen's version check: takes `variables` and `samply` of the
// backend's `utils` row into `globals`, logging as it goes. Fails at the first missing or mistyped
// value, and at an address outside the installation's own https hosts; what was set before stays.
void applyRemoteVariables(const nlohmann::ordered_json &row, LinkGlobals &globals, const LinkGlobals &defaults);

} // namespace kavrin
