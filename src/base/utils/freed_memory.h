#pragma once

namespace kavrin {

// Hands the pages the heap holds free back to the system. The allocator keeps what a burst of
// small allocations freed (a list of hundreds of tracks, say) for later use, so the app would stay
// as large as its largest list; called where such a burst was let go. Does nothing where the
// allocator offers no such call.
void giveBackFreedMemory();

// As giveBackFreedMemory, at the next turn of the event loop, once however often it was asked for
// in this one: what the turn's handlers let go of goes back too. Needs the application's loop.
void giveBackFreedMemoryLater();

} // namespace kavrin
