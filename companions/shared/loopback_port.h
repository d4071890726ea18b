#pragma once

namespace kavrin::companions {

// A port free on both 127.0.0.1 and [::1] (on 127.0.0.1 alone where the machine has no [::1]),
// for a companion asked to pick one: holding the port on one address only would leave the other to
// whichever program takes it, and the app's "localhost" may reach either. Throws
// std::system_error when none is found.
int freeLoopbackPort();

} // namespace kavrin::companions
