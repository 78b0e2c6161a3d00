#pragma once
#include <chrono>

namespace kestra {

// Every byte sent to the drive is followed by at least this much quiet
// before the next: the drive takes a byte and answers it within it.
inline constexpr std::chrono::milliseconds BytePacing{20};

// The times that bound every wait on the line, in one place. A test may
// set its own; the program uses these.
struct LineLimits {
    using Duration = std::chrono::steady_clock::duration;

    // One character on the wire: start bit, 8 data bits, stop bit at 2400 baud.
    static constexpr Duration CharacterTime = std::chrono::microseconds(4167);

    // Every byte sent is followed by a wait of at least this.
    Duration minimumWindow = BytePacing;
    // A byte cannot be answered sooner: the request and its answer each
    // take a character time on the wire.
    Duration earliestAnswer = 2 * CharacterTime;
    // After a byte, a second one of the same answer comes within this on a
    // line that hands bytes over as they come (a drive sends back to back).
    Duration quietGuard = 2 * CharacterTime;
    // The longest the guard grows to where bytes come in bursts (a USB
    // adapter holding bytes until its latency timer runs out).
    Duration guardLimit = std::chrono::milliseconds(40);
    // A read gives up after this until the line has shown longer answers,
    // and then waits up to a guard short of the horizon.
    Duration initialCap = std::chrono::milliseconds(55);
    // A debt expires this long after its byte: at 2400 baud a drive's
    // answer takes 4 ms on the wire, a 16550's FIFO timeout adds 17 ms and
    // a USB adapter's latency timer at most 255 ms in the worst setting, but
    // a drive that answers later than this is not answering, until the line
    // has shown answers that late: then half as long again as the longest.
    Duration horizon = std::chrono::milliseconds(250);
    // ... and never more than this: a drive slower than that is not answering.
    Duration horizonLimit = std::chrono::milliseconds(1000);
    // Until the drive has shown whether it sends a write's bytes back, a
    // write's byte waits this long for an echo (once a session, for a drive
    // that does not echo). As long as the horizon: an echo that came later
    // than this wait but before the read after it could be taken for the
    // read's answer, as a drive sends its bytes in the order it queued them.
    Duration echoDiscovery = std::chrono::milliseconds(250);
    // Getting back in step needs the line quiet this long after its last
    // byte, so that a straggler from a request long given up is not taken
    // for the answer to the next one.
    Duration settleQuiet = std::chrono::milliseconds(150);
    // ... and never takes longer than this, even if bytes keep coming.
    Duration settleLimit = std::chrono::milliseconds(1500);
};

} // namespace kestra
