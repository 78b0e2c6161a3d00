#pragma once
#include "simulator/byte_line.h"
#include "simulator/drive_model.h"

#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace kestra::sim {

// Faults a real line shows, injected on demand. Every time is in ms.
struct LineFaults {
    bool silent = false;    // no read is answered
    int silentEveryNth = 0; // every nth read goes unanswered; 0: off
    bool doubleAnswer = false;
    int doubleGapMs = 0; // a double answer's second byte starts this long after the first is out
    int lateMs = 0;      // added to the latency
    bool echoWrites = false;
    int echoDelayMs = 0;     // an echoed byte starts this long after the drive received it
    int outlierEveryNth = 0; // every nth read is answered outlierMs later; 0: off
    int outlierMs = 0;
    bool busy = false; // a read that comes while an answer is still to go out is lost
    // Every nth read's answer sent again repeatMs after it is out, as a drive
    // that repeats an answer it believes lost; 0: off.
    int repeatEveryNth = 0;
    int repeatMs = 0;
    // Each read's latency drawn uniformly from spreadMinMs to spreadMaxMs (in
    // microseconds), in place of latencyMs and the schedule; spreadMaxMs 0: off.
    int spreadMinMs = 0;
    int spreadMaxMs = 0;
    // The firmware's latency for the reads to come: each step holds for its
    // count of reads, then the final latency stays. Empty: latencyMs.
    std::vector<std::pair<int, int>> latencySchedule; // (reads, ms)
    std::optional<int> latencyAfterSchedule;
};

// The firmware's serial handler: takes each received byte as a write's
// command, its value, or a read, and puts the answers on the line.
class FirmwarePort {
public:
    // What the firmware did with a read it took: value -1 when it sent nothing.
    struct ReadTaken {
        int address;
        int value;
    };

    // seed: the spread latencies' draws.
    FirmwarePort(DriveModel& model, ByteLine& line, std::uint32_t seed = 1) : model_(model), line_(line), random_(seed)
    {
    }

    // Returns the read the byte was, if the firmware took it as one.
    std::optional<ReadTaken> receive(std::uint8_t byte, std::int64_t receivedUs);
    void reset() { pendingWrite_.reset(); }

    int latencyMs = 3;
    LineFaults faults;
    void setSilentEveryNth(int n)
    {
        faults.silentEveryNth = n;
        readsSeen_ = 0;
    }
    void setOutlier(int everyNth, int ms)
    {
        faults.outlierEveryNth = everyNth;
        faults.outlierMs = ms;
        outlierCount_ = 0;
    }
    void setRepeat(int everyNth, int ms)
    {
        faults.repeatEveryNth = everyNth;
        faults.repeatMs = ms;
        repeatCount_ = 0;
    }
    void setLatencySchedule(std::vector<std::pair<int, int>> steps, std::optional<int> after)
    {
        faults.latencySchedule = std::move(steps);
        faults.latencyAfterSchedule = after;
        scheduleStep_ = 0;
        scheduleUsed_ = 0;
    }

private:
    int answerRead(int address, std::int64_t receivedUs);
    int nextLatencyMs();
    std::int64_t latencyUs(); // the schedule's (or latencyMs), or a draw from the spread
    void echo(std::uint8_t byte, std::int64_t receivedUs);

    DriveModel& model_;
    ByteLine& line_;
    std::optional<int> pendingWrite_; // register whose value byte comes next
    int readsSeen_ = 0;
    int outlierCount_ = 0;
    int repeatCount_ = 0;
    std::mt19937 random_;
    std::size_t scheduleStep_ = 0;
    int scheduleUsed_ = 0; // reads taken at the current step
};

} // namespace kestra::sim
