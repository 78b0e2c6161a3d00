#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kestra::sim {

// The terminal settings the program gave its end of the line. The drive's
// UART runs at 2400 baud 8N1 whatever they are. A Linux pseudo-terminal
// forces 8 data bits without parity, so there only the baud rate and the
// stop bits can differ; a real port would show the rest as well.
struct LineSettings {
    int baud = 2400;
    int dataBits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int stopBits = 1;

    bool matchesDrive() const { return baud == 2400 && dataBits == 8 && parity == 'N' && stopBits == 1; }
    std::string text() const; // e.g. "9600 7E1"
};

std::optional<LineSettings> readLineSettings(int fd);
// Puts a terminal in raw mode at the drive's settings.
bool setDriveSettings(int fd);

// What a 2400 8N1 receiver makes of a byte framed by the program's settings:
// nothing at another baud rate or on a framing error, else the bits it saw.
std::optional<std::uint8_t> seenByDrive(std::uint8_t sent, const LineSettings& program);
// What the program's receiver makes of a 2400 8N1 byte from the drive.
std::optional<std::uint8_t> seenByProgram(std::uint8_t sent, const LineSettings& program);

} // namespace kestra::sim
