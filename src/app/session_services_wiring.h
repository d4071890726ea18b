#pragma once

#include "shared/shell/session_services.h"

namespace kavrin {

struct AppContext;

// The real DAW session work of a run, made from the context's stores and its DawServices (read
// from the container when an entry runs, so a test may put its own in first). Used by the
// start-up and by the tests that walk the import road.
SessionServices appSessionServices(AppContext &context);

} // namespace kavrin
