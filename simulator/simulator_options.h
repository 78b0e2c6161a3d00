#pragma once
#include "simulator/receive_path.h"

#include <string>

namespace kestra::sim {

struct SimulatorOptions {
    std::string linkPath;             // symbolic link to the program's end; empty: none
    int latencyMs = 3;                // the firmware's time from a received read to the start of its answer
    std::string tracePath;            // trace file; empty: none (DriveSimulator::start opens it)
    bool quiet = false;               // keep warnings off stderr (they are still kept in messages())
    ReceivePathSetting receivePath{}; // how the program's receiver hands the drive's bytes over
    bool echoWrites = false;          // send both bytes of every write back
    int echoDelayMs = 0;              // with echoWrites: each echo starts this long after its byte was received
};

} // namespace kestra::sim
