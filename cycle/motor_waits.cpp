// The run's waits for the motor: the ramps up and down, polled on the
// frequency reading, and the check for rest before the direction changes.
// Each gives up after its limit, so a drive that stops answering never
// keeps a run for ever.
#include "cycle/cycle_sequencer.h"

#include "drive/register_map.h"

namespace kestra::cycle {

namespace {

// The bounds run on the line's clock, the one its waits run on: a test that
// drives the line's time drives them too.
bool overdue(const LineClock& clock, LineClock::TimePoint since, std::chrono::milliseconds limit)
{
    return clock.now() - since >= limit;
}

// A frequency reading of 0 or 1 count; -1 is no reading at all.
bool slowedDown(Integer reading) { return reading >= 0 && reading <= 1; }

} // namespace

void CycleSequencer::WaitForStandstill()
{
    const auto since = line_.clock().now();
    for (const Integer address : {Register::RestFirst, Register::RestSecond}) {
        do {
            for (int i = 0; i < RestPollShortWaits; ++i) {
                exchange_.ShortWait();
                checkLine();
            }
            exchange_.FlushInput();
            ownRead(address);
            // Changing direction while the motor may still turn is what this
            // check guards against, so a drive that never reports rest ends
            // the run here, direction untouched.
            if (Number1 != 0 && overdue(line_.clock(), since, limits_.standstillWait))
                throw Abort{RunResult::NotAtRest};
        } while (Number1 != 0);
    }
}

void CycleSequencer::rampDownWait()
{
    // Only a reading of 1 count or less is a drive that has slowed down: a
    // missing answer (-1) says nothing about the motor, which may still
    // turn, so the wait polls on. The next speed-up writes the direction,
    // so a drive that never reports the slow-down within the ramp-wait
    // limit ends the run here, as the rest check does, direction untouched.
    const auto since = line_.clock().now();
    NumMyB = 99;
    while (!slowedDown(NumMyB)) {
        frequencyPoll();
        if (!slowedDown(NumMyB) && overdue(line_.clock(), since, limits_.rampWait))
            throw Abort{RunResult::NotAtRest};
    }
}

void CycleSequencer::rampUpWait(Integer target)
{
    // A silent drive (or one that does not turn) would keep this wait going
    // for ever, deaf to a stop request; after the ramp-wait limit the phase
    // starts timing instead.
    const auto since = line_.clock().now();
    NumMyB = 0;
    while (NumMyB < target - 1) {
        frequencyPoll();
        if (overdue(line_.clock(), since, limits_.rampWait))
            return;
    }
}

void CycleSequencer::frequencyPoll()
{
    ownRead(Register::FrequencyReading);
    NumMyB = Number1;
    ShowFrequencyReading();
}

} // namespace kestra::cycle
