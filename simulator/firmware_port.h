#pragma once
#include "simulator/byte_line.h"
#include "simulator/drive_model.h"

#include <cstdint>
#include <optional>

namespace kestra::sim {

// Faults a real line shows, injected on demand.
struct LineFaults {
    bool silent = false;   // no read is answered
    int silentEveryNth = 0;  // every nth read goes unanswered; 0: off
    bool doubleAnswer = false;
    int lateMs = 0;        // added to the latency
    bool echoWrites = false;
};

// The firmware's serial handler: takes each received byte as a write's
// command, its value, or a read, and puts the answers on the line.
class FirmwarePort {
public:
    FirmwarePort(DriveModel& model, ByteLine& line) : model_(model), line_(line) {}

    void receive(std::uint8_t byte, std::int64_t receivedUs);
    void reset() { pendingWrite_.reset(); }

    int latencyMs = 3;
    LineFaults faults;
    void setSilentEveryNth(int n) {
        faults.silentEveryNth = n;
        readsSeen_ = 0;
    }

private:
    void answerRead(int address, std::int64_t receivedUs);

    DriveModel& model_;
    ByteLine& line_;
    std::optional<int> pendingWrite_;  // register whose value byte comes next
    int readsSeen_ = 0;
};

} // namespace kestra::sim
