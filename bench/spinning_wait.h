#pragma once

namespace kestra::bench {

// The naive pause the program's waits are compared with: dispatch events
// over and over until the deadline has passed, never sleeping.
void spinningWait(int milliseconds);

} // namespace kestra::bench
