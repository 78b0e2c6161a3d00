#pragma once
#include <cstdint>
#include <deque>
#include <optional>

namespace kestra::sim {

// The two wires between the program and the drive, each carrying one byte
// at a time for 10 bit times at 2400 baud. Times are microseconds.
class ByteLine {
public:
    static constexpr std::int64_t ByteUs = 4167;

    struct Byte {
        std::int64_t us; // when its line time was over
        std::uint8_t value;
        bool unasked = false; // noise on the wire, not a byte the drive sent
    };

    // A byte the program wrote, taken off the line at takenUs. Bytes written
    // back to back follow each other on the wire.
    void fromProgram(std::int64_t takenUs, std::uint8_t value);
    // The next program byte fully received by nowUs.
    std::optional<Byte> received(std::int64_t nowUs);

    // A drive byte that may start no earlier than earliestUs; it goes out
    // when the wire is free and is the program's one line time later.
    void fromDrive(std::int64_t earliestUs, std::uint8_t value);
    // A byte nobody sent that the drive's wire picks up at us (stray bytes
    // beside a power stage). It is no byte of the drive's, so it does not
    // wait behind the drive's bytes still to start later than us (a late echo,
    // a repeated answer), only for the wire to be free; the drive's own bytes
    // keep their order.
    void noise(std::int64_t us, std::uint8_t value);
    // The next byte on the drive's wire fully sent by nowUs.
    std::optional<Byte> sent(std::int64_t nowUs);

    // When the last byte the drive queued is fully sent, if any is still to
    // go (noise on the wire takes time there but is none of the drive's).
    std::optional<std::int64_t> driveDoneUs() const;

    // When the next byte on either wire is complete, if any is under way.
    std::optional<std::int64_t> nextUs() const;
    void clear();

private:
    struct Queued {
        std::int64_t us;
        std::uint8_t value;
        bool unasked = false;
    };
    std::int64_t sentDoneUs(const Queued& q) const;

    std::deque<Queued> toDrive_;   // us: when received
    std::deque<Queued> toProgram_; // us: earliest start
    std::int64_t toDriveFreeUs_ = 0;
    std::int64_t toProgramFreeUs_ = 0;
};

} // namespace kestra::sim
