/*
 * Plays the program's side of the serial line for the tests. open() sets the port raw and
 * non-blocking, so waiting is done with poll() and bounded by the caller's times. The register
 * calls build on send(), flush() and the receive calls, and discard stale input before each byte
 * they send.
 */
#include "raw_port.h"

#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace kestra::sim::test {

using namespace std::chrono;

RawPort::~RawPort() { close(); }

bool RawPort::open(const std::string& path, Settings settings)
{
    close();
    // O_NOCTTY keeps the simulator's terminal from becoming the test's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return false;
    cfmakeraw(&t);
    // cfmakeraw sets 8 bits without parity, so the requested framing has to be applied after it.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= settings.dataBits | settings.parity | settings.stopBits | CLOCAL | CREAD;
    cfsetispeed(&t, settings.baud);
    cfsetospeed(&t, settings.baud);
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    flush();
    return true;
}

void RawPort::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawPort::send(std::uint8_t byte) { return ::write(fd_, &byte, 1) == 1; }

std::vector<std::uint8_t> RawPort::receiveFor(milliseconds time)
{
    std::vector<std::uint8_t> bytes;
    const auto end = steady_clock::now() + time;
    for (;;) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the clock, which decides whether time is
        // up.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        if (!(p.revents & POLLIN))
            break; // hung up
        std::uint8_t buf[64];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

std::vector<std::uint8_t> RawPort::receiveAnswer(milliseconds limit, milliseconds settle)
{
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0 || !(p.revents & POLLIN))
        return {};
    return receiveFor(settle);
}

// Drops only input not yet read; bytes on their way out are untouched.
void RawPort::flush() { tcflush(fd_, TCIFLUSH); }

void RawPort::writeRegister(int address, int value)
{
    flush();
    send(static_cast<std::uint8_t>(address + 192));
    std::this_thread::sleep_for(milliseconds(20));
    flush();
    send(static_cast<std::uint8_t>(value));
    std::this_thread::sleep_for(milliseconds(20));
    flush();
}

std::vector<std::uint8_t> RawPort::readRegister(int address)
{
    flush();
    send(static_cast<std::uint8_t>(address));
    return receiveAnswer();
}

int RawPort::reading(int address)
{
    const auto answer = readRegister(address);
    // Two bytes are as useless as none, since neither can be told to be the answer.
    return answer.size() == 1 ? answer[0] : -1;
}

} // namespace kestra::sim::test
