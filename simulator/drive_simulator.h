#pragma once
#include "simulator/drive_model.h"
#include "simulator/receive_path.h"
#include "simulator/trace.h"
#include "simulator/trace_checker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestra::sim {

struct SimulatorOptions {
    std::string linkPath;    // symbolic link to the program's end; empty: none
    int latencyMs = 3;       // the firmware's time from a received read to the start of its answer
    std::string tracePath;   // trace file; empty: none
    bool quiet = false;      // keep warnings off stderr (they are still kept in messages())
    ReceivePathSetting receivePath{};  // how the program's receiver hands the drive's bytes over
    bool echoWrites = false;      // send both bytes of every write back
};

// The drive's firmware on a pseudo-terminal, served on its own thread.
// Line model: each byte takes 10 bit times at 2400 baud (4167 us) on each
// wire. A byte from the program counts as received one line time after
// the simulator took it (bytes queued back to back are received one line
// time apart). A read is answered from the register's value one latency
// after it was received; the answer becomes readable on the program's side
// one line time after it started, and drive bytes go out one after another;
// the receive path then decides when the program can read each (at once, a
// fixed delay later, a 16550's FIFO or a USB adapter's latency timer).
class DriveSimulator {
public:
    explicit DriveSimulator(SimulatorOptions options = {});
    ~DriveSimulator();  // stops and removes the link
    DriveSimulator(const DriveSimulator&) = delete;
    DriveSimulator& operator=(const DriveSimulator&) = delete;

    bool start(std::string* error);  // opens the pty, makes the link if asked, starts serving
    void stop();
    std::string devicePath() const;  // the link if given, else the slave /dev/pts/N
    std::string command(const std::string& line);  // the fault and command language; returns its reply

    void setRegister(int address, int value);  // like a write from the line; measured registers are pinned
    int registerValue(int address) const;
    void releaseRegister(int address);  // -1: all
    void setStatusBit(int bit, bool set);
    void setHeatsinkRaw(int raw);
    void powerCycle();
    void setLatencyMs(int ms);
    void setReceivePath(const ReceivePathSetting& setting);
    ReceivePathSetting receivePath() const;

    // Line faults.
    void setSilent(bool silent);
    void setSilentEveryNth(int n);  // every nth read goes unanswered; 0: off
    void setDoubleAnswer(bool twice);
    void setLateAnswerMs(int ms);  // added to the latency; 0: off
    void sendNoise(const std::vector<std::uint8_t>& bytes);
    void setEchoWrites(bool echo);
    void clearLineFaults();
    void dropLine();
    bool restoreLine(std::string* error);
    bool lineDropped() const;

    std::vector<TraceEntry> trace() const;
    void clearTrace();
    int directionChangeWarnings() const;
    bool lineSettingsOk() const;  // the last settings the program set were 2400 8N1
    std::vector<std::string> messages() const;  // warnings and events, oldest first
    std::string statusText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestra::sim
