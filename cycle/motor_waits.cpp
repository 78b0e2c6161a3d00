// The run's waits for the motor: the ramps up and down, polled on the
// frequency reading, and the check for rest before the direction changes.
// Each gives up after its limit, so a drive that stops answering never
// keeps a run for ever. None acts on one reading: a stray byte taken for a
// reading would end a wait while the motor still turns, so each decision
// rests on AgreeingReadings readings in a row, and a frequency reading the
// motor could not have given is not believed at all.
#include "cycle/cycle_sequencer.h"

#include "drive/register_map.h"

#include <cstdlib>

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

// Whether the motor can have gone from `from` to `to` counts in `elapsed`:
// no faster than the fastest ramp, give or take a count of rounding on
// each reading.
bool withinRamp(Integer from, Integer to, LineClock::Clock::duration elapsed)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    const long long change = std::abs(to - from) - ReadingRoundingSlack;
    return change * 1'000'000 <= static_cast<long long>(FastestRampCountsPerSecond) * us;
}

} // namespace

void CycleSequencer::WaitForStandstill()
{
    const auto since = line_.clock().now();
    for (const Integer address : {Register::RestFirst, Register::RestSecond}) {
        // A missing answer, like any other reading but 0, starts the count again.
        int zerosInARow = 0;
        do {
            for (int i = 0; i < RestPollShortWaits; ++i) {
                exchange_.ShortWait();
                checkLine();
            }
            exchange_.FlushInput();
            ownRead(address);
            zerosInARow = Number1 == 0 ? zerosInARow + 1 : 0;
            // Changing direction while the motor may still turn is what this
            // check guards against, so a drive that never reports rest ends
            // the run here, direction untouched; a 0 read as the limit
            // passes is still given the read that confirms it or not.
            if (zerosInARow == 0 && overdue(line_.clock(), since, limits_.standstillWait))
                throw Abort{RunResult::NotAtRest};
        } while (zerosInARow < AgreeingReadings);
    }
}

void CycleSequencer::rampDownWait()
{
    // Only readings of 1 count or less are a drive that has slowed down: a
    // missing answer (-1) says nothing about the motor, which may still
    // turn, so the wait polls on. The next speed-up writes the direction,
    // so a drive that never reports the slow-down within the ramp-wait
    // limit ends the run here, as the rest check does, direction untouched.
    const auto since = line_.clock().now();
    NumMyB = 99;
    int inARow = 0;
    while (!frequencyPoll(slowedDown, inARow)) {
        if (!confirmationDue(inARow) && overdue(line_.clock(), since, limits_.rampWait))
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
    if (NumMyB >= target - 1)
        return; // a target of 1 or less: reached before any poll
    const auto reached = [target](Integer reading) { return reading >= target - 1; };
    int inARow = 0;
    while (!frequencyPoll(reached, inARow)) {
        if (!confirmationDue(inARow) && overdue(line_.clock(), since, limits_.rampWait))
            return;
    }
}

bool CycleSequencer::frequencyPoll(const std::function<bool(Integer)>& saysSo, int& inARow)
{
    // A reading passed over neither counts nor breaks the count: the next
    // one is read as if it had not come.
    const auto take = [&](Heard heard) {
        if (heard == Heard::Impossible)
            return false;
        inARow = heard == Heard::Believed && saysSo(NumMyB) ? inARow + 1 : 0;
        return inARow >= AgreeingReadings;
    };
    const LineClock::TimePoint askedAt = line_.clock().now();
    ownRead(Register::FrequencyReading);
    NumMyB = Number1;
    take(hearFrequency(NumMyB, askedAt));
    // The wait ends on the readout's reading, the one the panel shows.
    ShowFrequencyReading();
    return take(frequencyShownHeard_);
}

bool CycleSequencer::confirmationDue(int inARow) const
{
    // A wait whose limit passes just as a reading says what it waits for is
    // given the poll that confirms it or not: two such polls in a row would
    // have ended the wait, so the limit is stretched by one poll at most.
    return inARow > 0 && frequencyShownHeard_ == Heard::Believed;
}

CycleSequencer::Heard CycleSequencer::hearFrequency(Integer reading, LineClock::TimePoint askedAt)
{
    if (reading < 0)
        return Heard::Nothing;
    // A speed the drive is never told, or a change faster than any ramp
    // since the last reading believed, is a byte that was not the motor's.
    // The time counts from that reading's request to this one's answer,
    // the longest the motor can have had between them; so a true reading
    // passed over is believed again soon, whatever was believed before.
    if (reading > TopSpeedReading + ReadingRoundingSlack)
        return Heard::Impossible;
    if (believedFrequency_ &&
        !withinRamp(believedFrequency_->reading, reading, line_.clock().now() - believedFrequency_->askedAt))
        return Heard::Impossible;
    believedFrequency_ = BelievedFrequency{reading, askedAt};
    return Heard::Believed;
}

} // namespace kestra::cycle
