#include "simulator/line_settings.h"

#include <bit>
#include <termios.h>

namespace kestra::sim {
namespace {

struct BaudCode {
    speed_t code;
    int baud;
};
constexpr BaudCode Bauds[] = {
    {B0, 0},         {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},
    {B150, 150},     {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},
    {B1800, 1800},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
    {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
};

int baudOf(speed_t code)
{
    for (const auto& b : Bauds)
        if (b.code == code)
            return b.baud;
    return -1;
}

int dataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// The parity bit the program's UART puts after (or expects after) the data bits.
int parityBit(std::uint8_t data, int dataBits, char parity)
{
    const int ones = std::popcount(static_cast<unsigned>(data & ((1u << dataBits) - 1)));
    return parity == 'E' ? (ones & 1) : !(ones & 1);
}

} // namespace

std::string LineSettings::text() const
{
    return std::to_string(baud) + " " + std::to_string(dataBits) + parity + std::to_string(stopBits);
}

std::optional<LineSettings> readLineSettings(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return std::nullopt;
    LineSettings s;
    s.baud = baudOf(cfgetospeed(&t));
    s.dataBits = dataBitsOf(t.c_cflag);
    s.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return s;
}

bool setDriveSettings(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::optional<std::uint8_t> seenByDrive(std::uint8_t sent, const LineSettings& program)
{
    if (program.baud != 2400 || program.dataBits < 7)
        return std::nullopt;
    if (program.dataBits == 7) {
        // The drive takes the parity bit, or the stop bit, as its bit 7.
        const int bit7 = program.parity == 'N' ? 1 : parityBit(sent, 7, program.parity);
        return static_cast<std::uint8_t>((sent & 0x7F) | (bit7 << 7));
    }
    // Eight data bits: a parity bit sits where the drive wants its stop bit;
    // a 0 there is a framing error. Two stop bits look like one and idle line.
    if (program.parity != 'N' && parityBit(sent, 8, program.parity) == 0)
        return std::nullopt;
    return sent;
}

std::optional<std::uint8_t> seenByProgram(std::uint8_t sent, const LineSettings& program)
{
    if (program.baud != 2400 || program.dataBits < 7)
        return std::nullopt;
    if (program.dataBits == 7) {
        // Bit 7 of the drive's byte lands where the program wants parity or stop.
        const int bit7 = sent >> 7;
        const int wanted = program.parity == 'N' ? 1 : parityBit(sent, 7, program.parity);
        if (bit7 != wanted)
            return std::nullopt;
        return static_cast<std::uint8_t>(sent & 0x7F);
    }
    // The drive's stop bit (1) arrives where the program expects parity.
    if (program.parity != 'N' && parityBit(sent, 8, program.parity) != 1)
        return std::nullopt;
    return sent;
}

} // namespace kestra::sim
