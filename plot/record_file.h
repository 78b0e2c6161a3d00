#pragma once
#include "plot/run_record.h"

#include <string>
#include <vector>

namespace kestra::plot {

// A line record as a file holds it (record/record_line.h): its bytes and,
// where the program names what it read, its reads. Lines of any other kind
// or form are passed over.
struct RecordFile {
    std::vector<record::ByteLine> bytes;
    std::vector<RecordedRead> reads;
};

RecordFile readRecordFile(const std::string& path);
RecordFile parseRecord(const std::string& text);

} // namespace kestra::plot
