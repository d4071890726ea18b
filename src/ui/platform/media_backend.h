#pragma once

namespace kavrin {

// Picks Qt Multimedia's back end before the first player is made, unless the user chose one.
void chooseMediaBackend();

} // namespace kavrin
