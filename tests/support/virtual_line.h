#pragma once
// A simulated drive behind the byte-link seam, in virtual time: the line's
// clock stands still until a wait asks it to move, and then jumps from one
// line event to the next, so a session of hundreds of exchanges on a slow
// or faulty receive path runs in milliseconds.
#include "exchange/line_clock.h"
#include "line/byte_link.h"
#include "simulator/simulated_drive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestra::test {

class VirtualLine : public ByteLink, public LineClock {
public:
    explicit VirtualLine(sim::SimulatorOptions options = {}, std::uint32_t seed = 1);

    sim::SimulatedDrive& drive() { return drive_; }

    bool sendByte(int byte) override;
    std::vector<ReceivedByte> takeReceived() override;
    bool carries() const override { return !drive_.lineDropped(); }

    TimePoint now() const override;
    bool waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                   const std::function<void()>& onBytes) override;
    // The program is ending: the wait in progress ends at the time it is, and later ones return at once.
    void abandonWaits() override { abandoned_ = true; }
    bool abandoned() const override { return abandoned_; }
    // Lets time pass outside any wait (the operator between two clicks).
    void pass(std::chrono::microseconds time);
    // Brings the drive to the line's time, keeping what it has sent for the
    // program: what a test does to the drive next (noise sent, a fault set)
    // starts now, not at the last line event, as on a drive in real time.
    void bringDriveToNow() { deliver(); }
    // Called each time the clock has moved on, inside the wait that moved it,
    // as a timer of the event loop fires inside a wait: a timer on this clock
    // looks at its deadline there.
    void setOnTimeMoved(std::function<void()> onTimeMoved) { onTimeMoved_ = std::move(onTimeMoved); }
    // The next time, in microseconds, something outside the line is due (a
    // test's alarm): a wait stops the clock there too, so it happens at its
    // own time, as a timer of the event loop fires at its own time inside a wait.
    void setNextWake(std::function<std::optional<std::int64_t>()> nextWake) { nextWake_ = std::move(nextWake); }

    static std::int64_t microseconds(TimePoint at);

private:
    void deliver();
    void moveTo(std::int64_t us);

    sim::SimulatedDrive drive_;
    std::int64_t nowUs_ = 1'000'000;
    std::vector<ReceivedByte> received_;
    std::function<void()> onTimeMoved_;
    std::function<std::optional<std::int64_t>()> nextWake_;
    bool abandoned_ = false;
};

} // namespace kestra::test
