#pragma once
#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace kestra::bench {

// One process's cost over a stretch of a cycle run on the line, measured
// from outside: all its threads, as /proc counts them.
struct LineProcessCost {
    double seconds = 0;
    double cpuPercent = 0; // of one core
    long wakeUps = 0;      // sleeps ended
    long preemptions = 0;  // switches away from a running thread, not wake-ups
    int bytesSent = 0;     // the simulator's trace: bytes the process sent
    int bytesAnswered = 0; // ... and the drive's bytes it was sent back
    int writes = 0;        // of the bytes sent, writes' values: the cycle's commands
    bool measured = false;

    double wakeUpsPerByte() const
    {
        const int bytes = bytesSent + bytesAnswered;
        return bytes > 0 ? static_cast<double>(wakeUps) / bytes : 0;
    }
};

// The built program as its own process on an X server, against the drive
// simulator as a process on a pseudo-terminal, clicked into a cycle run as
// an operator would; beside it, at the same time, the C reference replaying
// the bytes the program sent in the first half of its run, on a line of the
// same kind to a simulator of its own. Both are measured over the same
// stretch: one after the other, the machine drifted between a pair's two
// halves by more than the target's margin. A pair is measured several
// times, the program started afresh, and the median pair is the one reported.
struct WholeProgramCost {
    LineProcessCost program, reference; // the median pair's
    std::vector<double> ratios;         // CPU, program / reference, of every pair in turn
    QString why;                        // empty when every pair was measured

    static double ratio(const LineProcessCost& program, const LineProcessCost& reference)
    {
        return reference.cpuPercent > 0 ? program.cpuPercent / reference.cpuPercent : 0;
    }
};

// binDir holds kestra, kestra-drive-sim and kestra-bench-reference;
// display is the X server's (":N").
WholeProgramCost measureWholeProgram(const QString& binDir, const std::string& display, std::chrono::milliseconds run,
                                     int pairs);

} // namespace kestra::bench
