#include "simulator/line_settings.h"

#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

// Framing at the program's settings against the drive's 2400 8N1 UART.
// Data bits and parity are worked out here because a pseudo-terminal
// never keeps them: it forces 8 bits without parity.
TEST(LineSettingsFraming, BytesAsEachSideSeesThem)
{
    const struct {
        const char* name;
        LineSettings program;
        int sent;
        int atDrive;
        int atProgram;
    } cases[] = {
        // name, settings, byte, seen by the drive (-1: lost), drive's byte seen by the program
        {"drive's own", {2400, 8, 'N', 1}, 20, 20, 20},
        {"two stop bits", {2400, 8, 'N', 2}, 141, 141, 141},
        {"other baud", {9600, 8, 'N', 1}, 20, -1, -1},
        {"7N1: stop bit becomes bit 7", {2400, 7, 'N', 1}, 20, 148, -1},
        {"7N1: drive byte with bit 7 set", {2400, 7, 'N', 1}, 141, 141, 13},
        {"8E1, parity 0 is a framing error", {2400, 8, 'E', 1}, 20, -1, -1},
        {"8E1, parity 1 passes", {2400, 8, 'E', 1}, 31, 31, 31},
        {"8O1, parity 1 passes", {2400, 8, 'O', 1}, 20, 20, 20},
        {"7E1: parity lands in bit 7", {2400, 7, 'E', 1}, 3, 3, 3},
        {"6 bits", {2400, 6, 'N', 1}, 20, -1, -1},
    };
    for (const auto& c : cases) {
        const auto byte = static_cast<std::uint8_t>(c.sent);
        const auto drive = seenByDrive(byte, c.program);
        const auto program = seenByProgram(byte, c.program);
        EXPECT_EQ(drive ? *drive : -1, c.atDrive) << c.name;
        EXPECT_EQ(program ? *program : -1, c.atProgram) << c.name;
        EXPECT_EQ(c.program.matchesDrive(), std::string(c.name) == "drive's own") << c.name;
    }
}

} // namespace
} // namespace kestra::sim
