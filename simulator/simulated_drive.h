#pragma once
#include "simulator/byte_line.h"
#include "simulator/drive_model.h"
#include "simulator/firmware_port.h"
#include "simulator/line_settings.h"
#include "simulator/random_noise.h"
#include "simulator/receive_path.h"
#include "simulator/simulator_options.h"
#include "simulator/trace.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kestra::sim {

// The drive's firmware, the two wires and the program's receive path, in
// microseconds on a clock the caller gives; no thread, no pseudo-terminal.
// DriveSimulator serves one on a pseudo-terminal.
//
// Line model: each byte takes 10 bit times at 2400 baud (4167 us) on each
// wire. A byte from the program counts as received one line time after it
// was handed to the port (bytes handed over back to back are received one
// line time apart). A read is answered from the register's value one
// latency after it was received; the answer is on the program's side one
// line time after it started, and drive bytes go out one after another; the
// receive path then decides when the program can read each. The model runs
// in 10 ms steps from the first time the drive is given.
class SimulatedDrive {
public:
    // seed: USB timer phases, random noise, spread latencies (each its own
    // draws, so one fault's draws leave the others' as they were).
    explicit SimulatedDrive(SimulatorOptions options = {}, std::uint32_t seed = 1);

    // The program handed this byte to its port at us. Like toProgram, it
    // first advances to us; a time earlier than one already given counts as
    // that one, as the clock never runs backwards.
    void fromProgram(std::int64_t us, std::uint8_t byte);
    // Advances line and model to nowUs (monotonic, never backwards) and
    // returns the bytes that became readable on the program's side by then,
    // in order, each with the time it became readable (what the program's
    // receiver makes of them at its line settings).
    std::vector<ReceivePath::Byte> toProgram(std::int64_t nowUs);
    // When the next line event is due (a program byte received by the drive,
    // a drive byte readable by the program, a held byte released, the next
    // burst of random noise), if any is under way. Model ticks are not line events.
    std::optional<std::int64_t> nextUs() const;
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
    // The settings the program gave its end of the line (2400 8N1 unless told).
    void setLineSettings(const LineSettings& settings);
    bool lineSettingsOk() const;
    std::string lineSettingsText() const;

    // Line faults.
    void setSilent(bool silent);           // off also ends silentEveryNth
    void setSilentEveryNth(int n);         // every nth read goes unanswered; 0: off
    void setDoubleAnswer(bool twice);      // second byte right behind the first
    void setDoubleAnswerGapMs(int ms);     // double answers, the second byte ms after the first is out
    void setLateAnswerMs(int ms);          // added to the latency; 0: off
    void setOutlier(int everyNth, int ms); // every nth read answered ms later; 0: off
    void setBusy(bool busy);
    // steps of (reads, ms), then `after` from then on; no steps: off.
    void setLatencySchedule(const std::vector<std::pair<int, int>>& steps, std::optional<int> after);
    // Unasked, at the latest time given, back to back, ahead of the drive's
    // bytes that are to start later; "ns" in the trace.
    void sendNoise(const std::vector<std::uint8_t>& bytes);
    void setEchoWrites(bool echo); // each write byte back as soon as received
    void setEchoDelayMs(int ms);   // echo on, each write byte back ms after it was received
    // Noise at random times from now (see RandomNoise); meanMs 0: off.
    void setRandomNoise(const RandomNoise& noise);
    // Every nth read's answer sent a second time, ms after the answer is out
    // (a late duplicate); everyNth 0: off. setRepeatAnswerMs: every read's
    // answer, 0: off.
    void setRepeatAnswer(int everyNth, int ms);
    void setRepeatAnswerMs(int ms) { setRepeatAnswer(ms > 0 ? 1 : 0, ms); }
    // Each read answered at a latency drawn uniformly from minMs to maxMs, in
    // place of the latency and the schedule; maxMs 0: off.
    void setLatencySpread(int minMs, int maxMs);
    // The motor slows down no faster than this (a heavy load); 0: off.
    void setDecelerationLimit(double hzPerSecond);
    void clearLineFaults();                          // every fault above, the deceleration limit too
    void dropLine();                                 // bytes under way are lost; nothing passes until restoreLine
    void restoreLine(const std::string& where = {}); // where: the port it is back on, for the message
    bool lineDropped() const { return dropped_; }

    // The bytes on the line, and what the firmware did with each read it
    // took. An answer's rxIndex counts the program bytes of trace(), so from
    // the last clearTrace (a read handed over before it has a negative one);
    // the trace file, which clearTrace leaves alone, counts from its start.
    const std::vector<TraceEntry>& trace() const { return traceEntries_; }
    const std::vector<AnswerEntry>& answers() const { return answerEntries_; }
    void clearTrace();
    bool openTrace(const std::string& path, std::string* error); // writes every line to path as well
    void closeTrace();
    int directionChangeWarnings() const;
    const std::vector<std::string>& messages() const { return messageLog_; } // warnings and events, oldest first
    std::string statusText() const;
    // The faults in force, each as the command that sets it ("late 30, spread
    // 10 27"), or "none".
    std::string faultsText() const;

private:
    void advance(std::int64_t nowUs);
    void step(std::int64_t us);
    void say(const std::string& text);
    void sayEvents();
    void record(const TraceEntry& entry);
    void record(const AnswerEntry& entry);
    std::int64_t noiseGapUs();
    void sendRandomBurst(std::int64_t us);

    SimulatorOptions options_;
    DriveModel model_;
    ByteLine wires_;
    FirmwarePort firmware_;
    ReceivePath receiver_;
    RandomNoise randomNoise_;
    std::mt19937 noiseRandom_;
    std::optional<std::int64_t> nextNoiseUs_; // the next burst's start while random noise is on
    LineSettings settings_;
    bool dropped_ = false;

    std::optional<std::int64_t> nowUs_; // the latest time given
    std::int64_t nextTickUs_ = 0;
    int rxHandedOver_ = 0;                    // program bytes recorded so far
    int rxReceived_ = 0;                      // of those, taken off the wire by the drive (or lost with it)
    int rxCleared_ = 0;                       // program bytes recorded before the last clearTrace
    std::vector<ReceivePath::Byte> readable_; // readable by the program, not yet returned

    std::vector<TraceEntry> traceEntries_;
    std::vector<AnswerEntry> answerEntries_;
    std::ofstream traceFile_;
    std::vector<std::string> messageLog_;
};

} // namespace kestra::sim
