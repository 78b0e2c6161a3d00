#pragma once
#include "record/record_line.h"

#include <vector>

namespace kestra::plot {

// One write the program made, as the drive took it: the register and the
// value byte, at the time of the value byte. `readBack`: the very next
// exchange read the same register back, as the panel's sliders do and a
// run never does.
struct Write {
    double seconds;
    int address;
    int value;
    bool readBack = false;
};

// One read the program made: the byte it took as the answer, or -1 when no
// answer could be taken as its own (none came, or more than one byte).
struct Reading {
    double seconds;
    int address;
    int reading;
};

// A point of a trace; a value that is not a number is a gap: a read that got
// no answer, or the line lost. Lines are never drawn across a gap.
struct Sample {
    double seconds;
    double value;
};
bool isGap(const Sample& sample);

// The line was lost from `startSeconds` until it was open again or a write
// carried (`endSeconds`, or the end so far while it is still down). A read
// does not end it: the one in flight when the line went can still bring in
// an answer that came before.
struct LineLoss {
    double startSeconds;
    double endSeconds;
};

// What the program did on the line, on one time axis: seconds from the
// record's (or the session's) start.
struct RunRecord {
    std::vector<Write> writes;
    std::vector<Reading> readings;
    std::vector<LineLoss> lineLosses;
    std::vector<Sample> commandedHz; // each write to the frequency command
    std::vector<Sample> frequencyHz; // each reading of the output frequency
    std::vector<Sample> currentMa;   // each reading of the DC-link current
    std::vector<Sample> temperature; // each reading of the heatsink, 0 to 100
    double durationSeconds = 0;
    int bytes = 0;
    // `readings` holds every reading from here on; before it the reading
    // traces keep only each slice's lowest and highest point (and its gaps).
    // 0 for a record read whole.
    double readingsFromSeconds = 0;
};

// Puts a run together from its exchanges, told in the order they happened:
// from a record's bytes, or live from the line.
class RunRecordBuilder {
public:
    void write(double seconds, int address, int value);
    void read(double seconds, int address, int reading);
    void lineLost(double seconds);
    // The line is open again: a loss ends here, if none of the exchanges ended it before.
    void lineBack(double seconds);
    // The run lasts at least until `seconds`.
    void reach(double seconds);
    void countBytes(int bytes) { run_.bytes += bytes; }
    // Lets go of the readings before `untilSeconds` and compacts the traces
    // drawn from them into slices of `sliceSeconds` (see compactSamples);
    // writes, line losses and so phases are kept whole.
    void compactBefore(double untilSeconds, double sliceSeconds);

    const RunRecord& run() const { return run_; }

private:
    void carried(double seconds);

    RunRecord run_;
    bool lastWasWrite_ = false;
    bool lost_ = false;
};

// One read as the program's record names it ("<us> rd <register> <reading>").
using RecordedRead = record::ReadingLine;

// A record's bytes, and the reads it names if it names them. Readings are
// taken from the named reads when there are any (they say what the program
// took); else from the bytes: a read's byte and the single byte that answered
// it, at the time the answer came in.
RunRecord decodeRecord(const std::vector<record::ByteLine>& trace, const std::vector<RecordedRead>& reads = {});

} // namespace kestra::plot
