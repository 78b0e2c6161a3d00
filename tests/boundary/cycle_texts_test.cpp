// The cycle window's texts at their edges, blanks and control characters
// included: a phase time stays 100 to 32767 ms, a speed byte 0 to 100, the
// reading count the runner waits for a whole Integer held at its ends, and
// only the exact text "CW" turns the motor clockwise.
#include "cycle/cycle_settings.h"
#include "drive/integer.h"
#include "drive/register_map.h"
#include "drive/val.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestra {
namespace {

struct SpeedText {
    std::string text;
    Integer count; // FrequencyReadingTarget of its Val
};

const std::vector<SpeedText> SpeedTexts = {
    {"100", 16},
    {"3.125", 0},          // 0.5, the tie goes to the even 0
    {"9.375", 2},          // 1.5, the tie goes to the even 2
    {"204793.75", 32767},  // exactly the largest Integer
    {"204796.875", 32767}, // 32767.5 is held at the end
    {"1e309", 32767},
    {"-1e309", -32768},
    {"-204803.125", -32768}, // -32768.5
    {"", 0},
    {"\t 50", 8},
    {std::string("\0"
                 "50",
                 3),
     0},
};

struct SettingText {
    std::string text;
    Integer phaseMs; // as a phase time in seconds
    Integer speed;   // as a speed in Hz, the value byte for register 11
};

const std::vector<SettingText> SettingTexts = {
    {"32.7675", 32767, 33}, // 32767.5 ms holds at the longest phase
    {"2.0625", 2062, 2},    // exactly 2062.5 ms: the tie goes to the even 2062
    {"2.1875", 2188, 2},    // exactly 2187.5 ms: to the even 2188
    {"1e309", 32767, 100},
    {"-1e309", 100, 0},
    {"100.5", 32767, 100},
    {"-0.5", 100, 0},
    {"\t 2.5", 2500, 2},
    {std::string("2.5\0"
                 "9",
                 5),
     2500, 2},
    {std::string("\0"
                 "5",
                 2),
     100, 0},
    {"\r5", 100, 0},
    {"+  5", 100, 0},
};

TEST(CycleTexts, TimeAndSpeedStayInsideWhatTheRunnerCanCarry)
{
    for (const auto& c : SettingTexts) {
        EXPECT_EQ(cycle::PhaseTimeMs(c.text), c.phaseMs) << '"' << c.text << '"';
        EXPECT_EQ(cycle::SpeedCommand(c.text), c.speed) << '"' << c.text << '"';
    }
}

TEST(CycleTexts, SpeedTextGivesTheNearestReadingCountHeldInsideAnInteger)
{
    for (const auto& c : SpeedTexts)
        EXPECT_EQ(FrequencyReadingTarget(Val(c.text)), c.count) << '"' << c.text << '"';
}

TEST(CycleTexts, OnlyCWInAnyCaseBetweenBlanksIsClockwise)
{
    for (const std::string& text : {std::string("CW"), std::string(" CW"), std::string("cW"), std::string("cw  ")})
        EXPECT_EQ(DirectionCode(text), 0) << '"' << text << '"';
    // A NUL or a line end is no blank: the text names no direction.
    for (const std::string& text :
         {std::string("CW", 3), std::string("\0CW", 3), std::string("CW\r"), std::string("C\0W", 3), std::string("")})
        EXPECT_EQ(DirectionCode(text), 1) << text.size() << " characters";
}

} // namespace
} // namespace kestra
