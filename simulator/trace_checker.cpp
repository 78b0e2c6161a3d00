/*
 * Walks the program's bytes in trace order and reports those sent too soon after the one before,
 * then a write command still waiting for its value at the end. Drive bytes are skipped, so an
 * answer in between does not shorten a gap.
 */
#include "simulator/trace_checker.h"

#include "record/program_bytes.h"

namespace kestra::sim {
namespace {

using Role = record::ProgramByte::Role;

std::string gapText(std::int64_t gapUs)
{
    // Cut off, not rounded: 18950 us gives 18.9 ms, and 19990 us does not pass for 20.0.
    return std::to_string(gapUs / 1000) + "." + std::to_string((gapUs % 1000) / 100) + " ms";
}

} // namespace

std::vector<TraceViolation> checkTrace(const std::vector<TraceEntry>& trace, std::int64_t toleranceUs)
{
    std::vector<TraceViolation> violations;
    record::ProgramBytes roles;
    const TraceEntry* previous = nullptr;
    record::ProgramByte previousRole{Role::Other, -1};
    for (const auto& e : trace) {
        if (!e.fromProgram)
            continue;
        if (previous) {
            const std::int64_t gap = e.us - previous->us;
            // With a tolerance of 1000, a gap of 19000 us passes and 18999 is reported.
            if (gap < PacingUs - toleranceUs) {
                const bool readWindow = previousRole.role == Role::Read;
                violations.push_back({e.us, "byte " + std::to_string(e.byte) + " sent " + gapText(gap) +
                                                " after byte " + std::to_string(previous->byte) +
                                                (readWindow ? ", inside that read's 20 ms answer window"
                                                            : ", less than the 20 ms wait")});
            }
        }
        // Updated only after the gap check, which needs the role of the byte before.
        previousRole = roles.next(e.byte);
        previous = &e;
    }
    if (roles.awaitingValue())
        violations.push_back({previous->us, "write command " + std::to_string(previous->byte) + " (register " +
                                                std::to_string(previousRole.address) +
                                                ") left half sent: no value byte followed"});
    return violations;
}

} // namespace kestra::sim
