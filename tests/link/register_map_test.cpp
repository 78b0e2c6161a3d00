/*
 * Pins how drive register readings become texts and numbers, and how settings become register
 * values again. Tables of inputs and expected outputs cover the edges, and loops send raw values
 * there and back to show where a round trip is exact and where it loses a step.
 */
#include "drive/register_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kestra;

namespace {

struct Case {
    int in;
    int out;
};

void expectTable(const char* what, Integer (*f)(Integer), const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(f(static_cast<Integer>(c.in)), c.out) << what << "(" << c.in << ")";
}

} // namespace

TEST(StatusText, LastSetBitInTestOrderWins)
{
    // Bits are not ranked by size: 12 is 8 + 4, and the overtemperature bit 4 beats the on bit 8.
    // Bits above the low byte are ignored, so 264 reads as 8.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Drive OK & OFF"},        {3, "Drive OK & OFF"},      {8, "Drive OK & ON"},
        {12, "HEATSINK OVERTEMP"},    {4, "HEATSINK OVERTEMP"},   {16 + 8, "Udc Undervoltage"},
        {32 + 16, "Udc Overvoltage"}, {64 + 32, "I2T Fault"},     {136, "SHORT CIRCUIT FAULT"},
        {-1, "SHORT CIRCUIT FAULT"},  {256 + 8, "Drive OK & ON"}, {256, "Drive OK & OFF"},
    };
    for (const auto& [reading, text] : cases)
        EXPECT_EQ(StatusText(static_cast<Integer>(reading)), text) << reading;
}

TEST(StatusText, OnFlagIsBitThreeOfTheLowByte)
{
    EXPECT_TRUE(DriveIsOn(8));
    EXPECT_TRUE(DriveIsOn(-1)); // no answer counts as on
    EXPECT_FALSE(DriveIsOn(0));
    EXPECT_FALSE(DriveIsOn(247));
}

TEST(Conversions, CurrentAndTemperature)
{
    // Each count below 212 is worth 21, so 100 gives 112 * 21 = 2352; 212 and above read 0.
    expectTable("CurrentFromReading", CurrentFromReading,
                {{212, 0}, {255, 0}, {211, 21}, {100, 2352}, {0, 4452}, {-1, 4473}});
    expectTable("TemperatureFromReading", TemperatureFromReading,
                {{0, 0}, {106, 0}, {107, 2}, {109, 7}, {144, 84}, {151, 100}, {200, 100}, {-1, 0}});
}

TEST(Conversions, TemperatureLimitTiesGoToEvenAndSettleAfterOneWrite)
{
    // The table fits 106 + 0.45 * limit: 10 gives 110.5 and goes down to 110, 30 gives 119.5 and
    // goes up to 120.
    expectTable("TemperatureLimitToRaw", TemperatureLimitToRaw,
                {{0, 106}, {1, 106}, {10, 110}, {30, 120}, {50, 128}, {70, 138}, {90, 146}, {85, 144}, {100, 151}});
    expectTable("TemperatureLimitFromRaw", TemperatureLimitFromRaw, {{144, 84}, {151, 100}, {0, -236}, {-1, -238}});
    for (int raw = 106; raw <= 151; ++raw)
        EXPECT_EQ(TemperatureLimitToRaw(TemperatureLimitFromRaw(static_cast<Integer>(raw))), raw) << raw;
}

TEST(Conversions, I2tTruncatesBothWaysSoEveryReadBackDriftsOneStepDown)
{
    expectTable("I2tLevelToRaw", I2tLevelToRaw,
                {{0, 44}, {20, 44}, {21, 45}, {41, 45}, {1000, 92}, {1999, 140}, {2000, 141}});
    expectTable("I2tLevelFromRaw", I2tLevelFromRaw,
                {{44, 0}, {45, 20}, {46, 41}, {141, 2000}, {255, 4350}, {43, -20}, {92, 989}, {-1, -927}});
    // One raw step is 2000 / 97, about 20.6: raw 45 becomes 20, which is short of a full step and
    // goes back to 44. In this range only the ends, 44 and 141, fall on whole levels.
    for (int raw = 45; raw <= 140; ++raw)
        EXPECT_EQ(I2tLevelToRaw(I2tLevelFromRaw(static_cast<Integer>(raw))), raw - 1) << raw;
    for (int raw : {44, 141})
        EXPECT_EQ(I2tLevelToRaw(I2tLevelFromRaw(static_cast<Integer>(raw))), raw);
}

TEST(Conversions, PwmAndLockoutHaveOppositeSenses)
{
    EXPECT_EQ(PwmSelectFromSlider(7500), 1);
    EXPECT_EQ(PwmSelectFromSlider(7500.5), 0); // the full position, not its Integer
    EXPECT_EQ(PwmSelectFromSlider(7501), 0);
    EXPECT_EQ(LockoutSelectFromSlider(7500), 0);
    EXPECT_EQ(LockoutSelectFromSlider(7501), 1);
    // The table fits 10000 - 5000 * select, held at the Integer limit: 255 would give -1265000 and
    // stops at -32768.
    expectTable("PwmSliderFromSelect", PwmSliderFromSelect,
                {{0, 10000}, {1, 5000}, {2, 0}, {6, -20000}, {-1, 15000}, {7, -25000}, {255, -32768}});
    expectTable("LockoutSliderFromSelect", LockoutSliderFromSelect, {{0, 5000}, {-1, 5000}, {1, 10000}, {255, 10000}});
}

TEST(Conversions, OutputFrequencySnapsAwayFromOneToNine)
{
    expectTable("SnapOutputFrequency", SnapOutputFrequency,
                {{0, 0}, {4, 0}, {5, 10}, {9, 10}, {10, 10}, {50, 50}, {100, 100}});
}

TEST(Conversions, FrequencyTargetRoundsHalvesToEven)
{
    // A step is 6.25: 45 gives 7.2 and so 7, while the tie 3.125 gives 0.5 and goes to the even 0.
    const std::vector<std::pair<double, int>> cases = {{100, 16}, {50, 8},   {45, 7}, {6.25, 1}, {3.125, 0},
                                                       {9.5, 2},  {150, 24}, {0, 0},  {-50, -8}, {1e300, 32767}};
    for (const auto& [hz, target] : cases)
        EXPECT_EQ(FrequencyReadingTarget(hz), target) << hz;
}

TEST(Conversions, DirectionIsZeroForCWInAnyCaseWithBlanksAround)
{
    // Blanks are dropped at the ends only, so "C W" is not CW; the other texts here, the empty one
    // included, give 1.
    const std::pair<const char*, Integer> cases[] = {
        {"CW", 0},  {"cw", 0},  {"Cw", 0},  {"cW", 0}, {"CW ", 0}, {" CW", 0}, {"  cw\t", 0}, {"\tCW", 0}, {"CCW", 1},
        {"ccw", 1}, {"C W", 1}, {"CWW", 1}, {"", 1},   {"   ", 1}, {"W", 1},   {"C", 1},      {"CW.", 1},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(DirectionCode(text), code) << '"' << text << '"';
}
