/*
 * Judges the values the program recorded against what the drive sent for the same reads. Both byte
 * streams are first proved equal, then scanned for reads, and each read's answer is found by its
 * byte index. The resulting lists are parallel, so position k means the same read in each. A
 * failed pairing is told through mismatch, which has to be looked at before the counts.
 */
#include "simulator/reading_check.h"

#include <map>
#include <sstream>

namespace kestra::sim {
namespace {

// The index in the program's byte stream of each of its reads.
std::vector<std::size_t> readIndexes(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::size_t> reads;
    bool awaitingValue = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // This test comes first because a value byte can look like a read: in 200, 5, 7 the 5
        // belongs to the write begun by 200, and only index 2 is a read. Bytes 64 to 191 are
        // skipped.
        if (awaitingValue)
            awaitingValue = false;
        else if (bytes[i] >= 192)
            awaitingValue = true;
        else if (bytes[i] < 64)
            reads.push_back(i);
    }
    return reads;
}

// Empty means equal. A differing byte is reported ahead of a length difference, so the length
// message implies that the shorter stream is a prefix of the longer.
std::string firstDifference(const std::vector<std::uint8_t>& record, const std::vector<std::uint8_t>& trace)
{
    for (std::size_t i = 0; i < record.size() && i < trace.size(); ++i)
        if (record[i] != trace[i])
            return "the program's bytes differ at byte " + std::to_string(i) + ": the record has " +
                   std::to_string(record[i]) + ", the trace " + std::to_string(trace[i]);
    if (record.size() != trace.size())
        return "the record holds " + std::to_string(record.size()) + " program bytes, the trace " +
               std::to_string(trace.size());
    return {};
}

} // namespace

std::vector<int> driveAnswersToReads(const std::vector<TraceEntry>& traceBytes, const std::vector<AnswerEntry>& answers)
{
    std::map<int, int> byIndex; // rx index -> the value the drive sent for it, -1 for nothing
    for (const auto& a : answers)
        byIndex[a.rxIndex] = a.value;
    std::vector<int> values;
    for (const std::size_t index : readIndexes(programBytes(traceBytes))) {
        const auto found = byIndex.find(static_cast<int>(index));
        // A read with no answer entry counts the same as one logged with -1.
        values.push_back(found == byIndex.end() ? -1 : found->second);
    }
    return values;
}

ReadingCheck checkReadings(const std::vector<TraceEntry>& recordBytes, const std::vector<ReadingEntry>& readings,
                           const std::vector<TraceEntry>& traceBytes, const std::vector<AnswerEntry>& answers)
{
    ReadingCheck check;
    const auto sent = programBytes(recordBytes);
    check.mismatch = firstDifference(sent, programBytes(traceBytes));
    if (!check.mismatch.empty())
        return check;
    const auto reads = readIndexes(sent);
    // This also keeps reads[k] in range in the loop below.
    if (readings.size() > reads.size()) {
        check.mismatch = "the record holds " + std::to_string(readings.size()) + " readings for " +
                         std::to_string(reads.size()) + " reads";
        return check;
    }
    const auto driveSent = driveAnswersToReads(traceBytes, answers);

    // A record cut short (the program killed) ends in reads without a reading: those are left out.
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const ReadingEntry& r = readings[k];
        const std::size_t index = reads[k];
        // Stops at the first disagreement; the counts left in check cover only the readings before
        // it.
        if (r.address != sent[index]) {
            check.mismatch = "reading " + std::to_string(k) + " at " + std::to_string(r.us) + " names register " +
                             std::to_string(r.address) + ", but the program's read was of register " +
                             std::to_string(sent[index]);
            return check;
        }
        const int value = driveSent[k];
        ++check.taken;
        // If the drive sent 41, a reading of -1 is missed and one of 40 is wrong. If it sent
        // nothing, -1 agrees and 40 is still wrong.
        if (r.reading == -1) {
            if (value != -1)
                ++check.missed;
        } else if (r.reading != value) {
            check.wrong.push_back({r.us, r.address, r.reading, value});
        }
    }
    return check;
}

std::string readingCheckText(const ReadingCheck& check)
{
    std::ostringstream text;
    text << "readings: " << check.taken << " taken, " << check.wrong.size() << " another exchange's byte, "
         << check.missed << " answers missed";
    for (const auto& w : check.wrong) {
        text << "\n" << w.us << ": register " << w.address << " read " << w.reading << ", the drive sent ";
        if (w.driveValue < 0)
            text << "nothing";
        else
            text << w.driveValue;
    }
    return text.str();
}

} // namespace kestra::sim
