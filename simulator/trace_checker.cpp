#include "simulator/trace_checker.h"

namespace kestra::sim {
namespace {

bool isCommand(std::uint8_t b) { return b >= 192; }
bool isRead(std::uint8_t b) { return b < 64; }

std::string gapText(std::int64_t gapUs)
{
    return std::to_string(gapUs / 1000) + "." + std::to_string((gapUs % 1000) / 100) + " ms";
}

} // namespace

std::vector<TraceViolation> checkTrace(const std::vector<TraceEntry>& trace, std::int64_t toleranceUs)
{
    std::vector<TraceViolation> violations;
    const TraceEntry* previous = nullptr;
    bool previousIsValue = false; // the previous program byte was a write's value byte
    bool awaitingValue = false;
    for (const auto& e : trace) {
        if (!e.fromProgram)
            continue;
        if (previous) {
            const std::int64_t gap = e.us - previous->us;
            if (gap < PacingUs - toleranceUs) {
                const bool readWindow = !previousIsValue && isRead(previous->byte);
                violations.push_back({e.us, "byte " + std::to_string(e.byte) + " sent " + gapText(gap) +
                                                " after byte " + std::to_string(previous->byte) +
                                                (readWindow ? ", inside that read's 20 ms answer window"
                                                            : ", less than the 20 ms wait")});
            }
        }
        if (awaitingValue) {
            awaitingValue = false;
            previousIsValue = true;
        } else {
            previousIsValue = false;
            awaitingValue = isCommand(e.byte);
        }
        previous = &e;
    }
    if (awaitingValue && previous)
        violations.push_back({previous->us, "write command " + std::to_string(previous->byte) + " (register " +
                                                std::to_string(previous->byte - 192) +
                                                ") left half sent: no value byte followed"});
    return violations;
}

} // namespace kestra::sim
