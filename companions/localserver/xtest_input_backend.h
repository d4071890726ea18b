#pragma once

#include "input_backend.h"

#include <memory>
#include <string>

namespace kavrin::localserver {

// Mouse and keyboard through the X server's XTest extension. Null when there is no display or the
// display lacks the extension.
std::unique_ptr<InputBackend> makeXTestInputBackend(const std::string &displayName);

} // namespace kavrin::localserver
