/*
 * Models when bytes cross two one-way wires, on a clock the caller passes in. A program byte gets
 * its arrival time as it is queued; a drive byte keeps its earliest start and is timed only when
 * asked about, since noise may still go in ahead of it. received and sent hand over at most one
 * byte a call.
 */
#include "simulator/byte_line.h"

#include <algorithm>

namespace kestra::sim {

void ByteLine::fromProgram(std::int64_t takenUs, std::uint8_t value)
{
    // Two bytes both taken at 0 arrive at 4167 and 8334: the second waits for the wire.
    toDriveFreeUs_ = std::max(takenUs, toDriveFreeUs_) + ByteUs;
    toDrive_.push_back({toDriveFreeUs_, value});
}

std::optional<ByteLine::Byte> ByteLine::received(std::int64_t nowUs)
{
    if (toDrive_.empty() || toDrive_.front().us > nowUs)
        return std::nullopt;
    const Queued q = toDrive_.front();
    toDrive_.pop_front();
    return Byte{q.us, q.value};
}

void ByteLine::fromDrive(std::int64_t earliestUs, std::uint8_t value) { toProgram_.push_back({earliestUs, value}); }

void ByteLine::noise(std::int64_t us, std::uint8_t value)
{
    // Ahead of the first byte that may start only after us: every byte before
    // that one may be on the wire by then, so the noise waits for it.
    const auto later = std::find_if(toProgram_.begin(), toProgram_.end(), [us](const Queued& q) { return q.us > us; });
    toProgram_.insert(later, Queued{us, value, true});
}

std::int64_t ByteLine::sentDoneUs(const Queued& q) const { return std::max(q.us, toProgramFreeUs_) + ByteUs; }

std::optional<ByteLine::Byte> ByteLine::sent(std::int64_t nowUs)
{
    if (toProgram_.empty())
        return std::nullopt;
    const std::int64_t done = sentDoneUs(toProgram_.front());
    if (done > nowUs)
        return std::nullopt;
    const Queued q = toProgram_.front();
    toProgram_.pop_front();
    // The wire is free from the byte's own end, not from nowUs, so a late call does not delay the
    // bytes behind it.
    toProgramFreeUs_ = done;
    return Byte{done, q.value, q.unasked};
}

std::optional<std::int64_t> ByteLine::driveDoneUs() const
{
    std::optional<std::int64_t> done;
    std::int64_t free = toProgramFreeUs_;
    for (const Queued& q : toProgram_) {
        // Noise moves the free time on and so delays the drive bytes after it, but it leaves done
        // alone.
        free = std::max(q.us, free) + ByteUs;
        if (!q.unasked)
            done = free;
    }
    return done;
}

std::optional<std::int64_t> ByteLine::nextUs() const
{
    std::optional<std::int64_t> next;
    if (!toDrive_.empty())
        next = toDrive_.front().us;
    if (!toProgram_.empty()) {
        const std::int64_t done = sentDoneUs(toProgram_.front());
        next = next ? std::min(*next, done) : done;
    }
    return next;
}

void ByteLine::clear()
{
    toDrive_.clear();
    toProgram_.clear();
}

} // namespace kestra::sim
