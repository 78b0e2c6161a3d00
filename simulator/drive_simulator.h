#pragma once
#include "simulator/drive_model.h"
#include "simulator/random_noise.h"
#include "simulator/receive_path.h"
#include "simulator/simulator_options.h"
#include "simulator/trace.h"
#include "simulator/trace_checker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestra::sim {

// The drive's firmware on a pseudo-terminal, served on its own thread: one
// SimulatedDrive (see there for the line model) on CLOCK_MONOTONIC, its
// program bytes what the program writes to the pseudo-terminal, stamped
// when the thread takes them, its readable bytes written back as they fall
// due.
class DriveSimulator {
public:
    explicit DriveSimulator(SimulatorOptions options = {});
    ~DriveSimulator(); // stops and removes the link
    DriveSimulator(const DriveSimulator&) = delete;
    DriveSimulator& operator=(const DriveSimulator&) = delete;

    bool start(std::string* error); // opens the pty, makes the link if asked, starts serving
    void stop();
    std::string devicePath() const;               // the link if given, else the slave /dev/pts/N
    std::string command(const std::string& line); // the fault and command language; returns its reply

    void setRegister(int address, int value); // like a write from the line; measured registers are pinned
    int registerValue(int address) const;
    void releaseRegister(int address); // -1: all
    void setStatusBit(int bit, bool set);
    void setHeatsinkRaw(int raw);
    void powerCycle();
    void setLatencyMs(int ms);
    void setReceivePath(const ReceivePathSetting& setting);
    ReceivePathSetting receivePath() const;

    // Line faults.
    void setSilent(bool silent);
    void setSilentEveryNth(int n); // every nth read goes unanswered; 0: off
    void setDoubleAnswer(bool twice);
    void setDoubleAnswerGapMs(int ms);
    void setLateAnswerMs(int ms); // added to the latency; 0: off
    void setOutlier(int everyNth, int ms);
    void setBusy(bool busy);
    void setLatencySchedule(const std::vector<std::pair<int, int>>& steps, std::optional<int> after);
    void sendNoise(const std::vector<std::uint8_t>& bytes);
    void setEchoWrites(bool echo);
    void setEchoDelayMs(int ms);
    void setRandomNoise(const RandomNoise& noise); // from now
    void setRepeatAnswer(int everyNth, int ms);
    void setRepeatAnswerMs(int ms);
    void setLatencySpread(int minMs, int maxMs);
    void setDecelerationLimit(double hzPerSecond);
    void clearLineFaults();
    void dropLine();
    bool restoreLine(std::string* error);
    bool lineDropped() const;

    std::vector<TraceEntry> trace() const;
    std::vector<AnswerEntry> answers() const;
    void clearTrace();
    int directionChangeWarnings() const;
    bool lineSettingsOk() const;               // the last settings the program set were 2400 8N1
    std::vector<std::string> messages() const; // warnings and events, oldest first
    std::string statusText() const;
    std::string faultsText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestra::sim
