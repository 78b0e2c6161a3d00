#pragma once
#include "record/record_line.h"

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::record {

// The lines of a record or trace, each kind in the order of the file.
// Comments and lines of no kind are passed over.
struct RecordLines {
    std::vector<ByteLine> bytes;
    std::vector<AnswerLine> answers;
    std::vector<ReadingLine> readings;
};

RecordLines readRecordLines(std::istream& in);
RecordLines parseRecordText(std::string_view text);
// Nothing for a file that cannot be read.
RecordLines readRecordFile(const std::string& path);

} // namespace kestra::record
