#pragma once
#include "plot/run_record.h"

#include <string>
#include <vector>

namespace kestra::plot {

// A line record as a file holds it: a line a byte ("<us> rx|tx <byte>") and,
// where the program names what it read, a line a read
// ("<us> rd <register> <reading>", the reading 0 to 255 or -1); '#' starts a
// comment. Lines of any other form are passed over.
struct RecordFile {
    std::vector<sim::TraceEntry> bytes;
    std::vector<RecordedRead> reads;
};

RecordFile readRecordFile(const std::string& path);
RecordFile parseRecord(const std::string& text);

} // namespace kestra::plot
