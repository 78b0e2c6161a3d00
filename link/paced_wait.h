#pragma once

namespace kestra {

// A pause of at least `milliseconds` on the monotonic clock during which the
// windows stay live: a nested event loop, woken by a precise one-shot timer
// of its own, dispatches every event that arrives and sleeps in between.
// Each wait has its own deadline, so a wait begun inside another never ends
// the outer one early.
void pacedWait(int milliseconds);

// Ends every wait in progress and makes later waits return at once: the
// program is ending and nothing may keep it.
void abandonAllWaits();
bool waitsAbandoned();
// Lets waits run again after abandonAllWaits(), for a new start in the same process.
void allowWaitsAgain();

} // namespace kestra
