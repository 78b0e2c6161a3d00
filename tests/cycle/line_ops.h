#pragma once
// The program's traffic in a simulator trace, read back as writes and reads.
#include "simulator/trace.h"

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace kestra::cycle::test {

struct LineOp {
    bool write = false;
    int address = 0;
    int value = 0;                    // a write's value byte
    std::vector<std::uint8_t> answer; // what the drive sent back to a read
    std::int64_t us = 0;
    int reading() const { return answer.size() == 1 ? answer[0] : -1; }
};

inline std::vector<LineOp> lineOps(const std::vector<sim::TraceEntry>& trace)
{
    std::vector<LineOp> ops;
    bool valueNext = false;
    for (const auto& e : trace) {
        if (!e.fromProgram) {
            if (!ops.empty() && !ops.back().write)
                ops.back().answer.push_back(e.byte);
            continue;
        }
        if (valueNext) {
            ops.back().value = e.byte;
            valueNext = false;
        } else if (e.byte >= 192) {
            ops.push_back({true, e.byte - 192, -1, {}, e.us});
            valueNext = true;
        } else {
            ops.push_back({false, e.byte, 0, {}, e.us});
        }
    }
    return ops;
}

using Write = std::pair<int, int>;

inline std::vector<Write> writesOf(const std::vector<LineOp>& ops)
{
    std::vector<Write> w;
    for (const auto& op : ops)
        if (op.write)
            w.emplace_back(op.address, op.value);
    return w;
}

// Index of the first op at or after `from` matching, or ops.size().
template <typename Pred>
std::size_t findOp(const std::vector<LineOp>& ops, std::size_t from, Pred pred)
{
    for (std::size_t i = from; i < ops.size(); ++i)
        if (pred(ops[i]))
            return i;
    return ops.size();
}

inline bool isWrite(const LineOp& op, int address, int value)
{
    return op.write && op.address == address && op.value == value;
}
inline bool isRead(const LineOp& op, int address) { return !op.write && op.address == address; }

// Index of the first write of `value` to `address` at or after `from`, or ops.size().
inline std::size_t findWrite(const std::vector<LineOp>& ops, int address, int value, std::size_t from = 0)
{
    return findOp(ops, from, [=](const LineOp& op) { return isWrite(op, address, value); });
}

} // namespace kestra::cycle::test
