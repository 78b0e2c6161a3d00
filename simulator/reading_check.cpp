/*
 * Compares what the program says it read with what the drive says it sent, for two recordings of
 * the same run. Both recordings hold the program's bytes in order, so a read is identified by its
 * position in that stream and not by its time. checkReadings first makes sure the two streams are
 * equal, then walks three lists in step, all indexed by the read's number k: the program's
 * readings, the drive's answers and the noise bytes that followed each read. readingCheckText
 * turns the result into the lines to print.
 */
#include "simulator/reading_check.h"

#include "record/program_bytes.h"

#include <algorithm>
#include <map>

namespace kestra::sim {
namespace {

// The index in the program's byte stream of each of its reads.
std::vector<std::size_t> readIndexes(const std::vector<std::uint8_t>& bytes)
{
    // A byte's role depends on the bytes before it, so one ProgramBytes has to see the whole
    // stream from its first byte. In 206, 5, 2 the 5 is the value written to register 14, not a
    // read of register 5, and the result is just index 2.
    std::vector<std::size_t> reads;
    record::ProgramBytes roles;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (roles.next(bytes[i]).role == record::ProgramByte::Role::Read)
            reads.push_back(i);
    return reads;
}

// An empty result means the streams are equal. The common part is compared before the lengths, so
// a differing byte is reported by its index even when one stream is also shorter; a stream that
// merely stops early is a difference too.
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

// For each of the program's reads in a trace, in order, the values of the
// bytes that came unasked after it and before the program's next byte: those
// the program could have taken for its answer.
std::vector<std::vector<int>> unaskedAfterReads(const std::vector<TraceEntry>& traceBytes)
{
    // Each read gets a list, even an empty one, so that index k here is the same read as index k
    // in readIndexes.
    std::vector<std::vector<int>> after;
    record::ProgramBytes roles;
    bool inRead = false;
    for (const auto& e : traceBytes) {
        if (e.fromProgram) {
            // The next program byte of whatever role ends the span in which noise could pass for
            // the answer. Noise before the first read is skipped because inRead is still false,
            // which also keeps after.back() from being called on an empty vector.
            inRead = roles.next(e.byte).role == record::ProgramByte::Role::Read;
            if (inRead)
                after.emplace_back();
        } else if (e.unasked && inRead) {
            after.back().push_back(e.byte);
        }
    }
    return after;
}

} // namespace

// Gives one value per read, in the order of the reads. A read without an answer line and one whose
// line says -1 both come out as -1, since the drive sent nothing in either case.
std::vector<int> driveAnswersToReads(const std::vector<TraceEntry>& traceBytes, const std::vector<AnswerEntry>& answers)
{
    std::map<int, int> byIndex; // rx index -> the value the drive sent for it, -1 for nothing
    // If two answer lines name the same byte, the later one counts.
    for (const auto& a : answers)
        byIndex[a.rxIndex] = a.value;
    std::vector<int> values;
    // rxIndex counts all of the program's bytes, writes included, so the lookup goes by the read's
    // place in the stream and not by its number among the reads.
    for (const std::size_t index : readIndexes(programBytes(traceBytes))) {
        const auto found = byIndex.find(static_cast<int>(index));
        values.push_back(found == byIndex.end() ? -1 : found->second);
    }
    return values;
}

// A non-empty mismatch in the result means the recordings could not be paired and the comparison
// stopped there; the counts then cover only the readings before that point.
ReadingCheck checkReadings(const std::vector<TraceEntry>& recordBytes, const std::vector<ReadingEntry>& readings,
                           const std::vector<TraceEntry>& traceBytes, const std::vector<AnswerEntry>& answers)
{
    ReadingCheck check;
    const auto sent = programBytes(recordBytes);
    // This has to come first: the indexes taken from the record's stream below are used for the
    // trace as well, which holds only if both streams are the same.
    check.mismatch = firstDifference(sent, programBytes(traceBytes));
    if (!check.mismatch.empty())
        return check;
    const auto reads = readIndexes(sent);
    if (readings.size() > reads.size()) {
        check.mismatch = "the record holds " + std::to_string(readings.size()) + " readings for " +
                         std::to_string(reads.size()) + " reads";
        return check;
    }
    // With equal streams this has as many entries as reads, so driveSent[k] stays in range for
    // every reading.
    const auto driveSent = driveAnswersToReads(traceBytes, answers);
    const auto noise = unaskedAfterReads(traceBytes);

    // A record cut short (the program killed) ends in reads without a reading: those are left out.
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const ReadingEntry& r = readings[k];
        const std::size_t index = reads[k];
        // A read's byte is itself the register number, so this notices a record whose rd lines
        // have slipped against its bytes.
        if (r.address != sent[index]) {
            check.mismatch = "reading " + std::to_string(k) + " at " + std::to_string(r.us) + " names register " +
                             std::to_string(r.address) + ", but the program's read was of register " +
                             std::to_string(sent[index]);
            return check;
        }
        const int value = driveSent[k];
        ++check.taken;
        // -1 against -1 is a read that rightly got nothing: it counts as taken, but neither as
        // missed nor as wrong.
        if (r.reading == -1) {
            if (value != -1)
                ++check.missed;
        } else if (r.reading != value) {
            // Reached only when the reading differs from the drive's value, so a noise byte that
            // happens to equal the answer is not reported. With the drive at 16 and the reading at
            // 7, a 7 among this read's unasked bytes marks it as noise.
            const bool unasked =
                k < noise.size() && std::find(noise[k].begin(), noise[k].end(), r.reading) != noise[k].end();
            check.wrong.push_back({r.us, r.address, r.reading, value, unasked});
        }
    }
    return check;
}

// The first line's count of wrong readings includes those caused by noise. check.mismatch is not
// part of the text, so the caller has to look at it separately.
std::string readingCheckText(const ReadingCheck& check)
{
    std::string text = "readings: " + std::to_string(check.taken) + " taken, " + std::to_string(check.wrong.size()) +
                       " another exchange's byte, " + std::to_string(check.missed) + " answers missed";
    for (const auto& w : check.wrong) {
        text += '\n'; // apart: g++ 12 warns (-Wrestrict) on "\n" + a temporary string
        text += std::to_string(w.us) + ": register " + std::to_string(w.address) + " read " +
                std::to_string(w.reading) + ", the drive sent " +
                (w.driveValue < 0 ? std::string("nothing") : std::to_string(w.driveValue));
        if (w.unasked)
            text += " (" + std::to_string(w.reading) + " came unasked: noise)";
    }
    return text;
}

} // namespace kestra::sim
