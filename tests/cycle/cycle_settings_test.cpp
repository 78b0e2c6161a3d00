// What the setting texts become: phase milliseconds, speed bytes, ramp targets.
#include "cycle/cycle_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace kestra::cycle {
namespace {

struct TextCase {
    std::string text;
    int expected;
};

TEST(PhaseTimeMs, SecondsBecomeMillisecondsWithinTheTimersRange)
{
    const TextCase cases[] = {
        {"0", 100},
        {"0.05", 100},
        {"-3", 100},
        {"", 100},
        {"abc", 100},
        {"2.5", 2500},
        {"0.25", 250},
        {"0.1", 100},
        {"0.0995", 100},
        {"0.1005", 100},
        {"5", 5000},
        {"32.767", 32767},
        // No Integer interval carries more: the phase runs the longest it can.
        {"32.768", 32767},
        {"40", 32767},
        {"1e400", 32767},
        {"-1e400", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhaseTimeMs(c.text), c.expected) << '"' << c.text << '"';
}

TEST(PhaseTimeTimed, OnlyTimesUpToTheLongestPhaseAreTimed)
{
    struct Case {
        std::string text;
        bool timed;
    };
    const Case cases[] = {
        {"32.767", true},  {"32.7674", true}, {"32.7675", false}, // 32767.5 ms rounds to the even 32768
        {"32.768", false}, {"40", false},     {"1e400", false},   {"0", true},
        {"-1e400", true},  {"abc", true},     {"", true}, // what the timer raises to 100 ms
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhaseTimeTimed(c.text), c.timed) << '"' << c.text << '"';
}

TEST(SpeedCommand, RoundedAndHeldToWhatAValueByteCarries)
{
    const TextCase cases[] = {
        {"150", 100}, {"5", 5},   {"9.5", 10}, {"10.5", 10},  {"0", 0},     {"letters", 0},
        {"100", 100}, {"-20", 0}, {"-0.4", 0}, {"1e30", 100}, {"-1e30", 0}, {"45", 45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedCommand(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RampTarget, ComesFromTheSpeedActuallyCommanded)
{
    // A text above 100 Hz is commanded as 100 Hz, which reads 16: the wait
    // is for what the drive was told, never for a speed it cannot reach.
    const TextCase cases[] = {
        {"50", 8}, {"45", 7}, {"150", 16}, {"9.5", 2}, {"5", 1}, {"0", 0}, {"-20", 0}, {"1e30", 16}, {"100", 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RampTarget(SpeedCommand(c.text)), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace kestra::cycle
