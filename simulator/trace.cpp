/*
 * Turns trace entries into lines and reads them back through the record library, so both
 * directions share one format. Each reader has the whole file read and keeps one part of the
 * result.
 */
#include "simulator/trace.h"

#include "record/record_file.h"

namespace kestra::sim {

std::string formatTraceLine(const TraceEntry& entry) { return record::formatLine(entry); }

std::string formatAnswerLine(const AnswerEntry& entry) { return record::formatLine(entry); }

std::vector<TraceEntry> readTraceFile(const std::string& path) { return record::readRecordFile(path).bytes; }

std::vector<AnswerEntry> readAnswers(const std::string& path) { return record::readRecordFile(path).answers; }

std::vector<ReadingEntry> readReadings(const std::string& path) { return record::readRecordFile(path).readings; }

std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace)
{
    std::vector<std::uint8_t> bytes;
    // Drive bytes are skipped; a trace without program bytes gives an empty vector.
    for (const auto& e : trace)
        if (e.fromProgram)
            bytes.push_back(e.byte);
    return bytes;
}

} // namespace kestra::sim
