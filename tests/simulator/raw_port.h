#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace kestra::sim::test {

// The program's end of the line, opened raw the way the program opens it,
// so the tests see exactly the bytes the drive sends.
class RawPort {
public:
    struct Settings {
        speed_t baud = B2400;
        tcflag_t dataBits = CS8;
        tcflag_t parity = 0;   // 0, PARENB or PARENB | PARODD
        tcflag_t stopBits = 0; // 0 or CSTOPB
    };

    RawPort() = default;
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool open(const std::string& path, Settings settings);
    bool open(const std::string& path) { return open(path, Settings{}); }
    void close();
    int fd() const { return fd_; }

    bool send(std::uint8_t byte);
    // Everything that arrives within the given time.
    std::vector<std::uint8_t> receiveFor(std::chrono::milliseconds time);
    // Waits up to limit for a first byte, then settle longer for any more.
    std::vector<std::uint8_t> receiveAnswer(std::chrono::milliseconds limit = std::chrono::milliseconds(300),
                                            std::chrono::milliseconds settle = std::chrono::milliseconds(30));
    void flush();

    // The program's exchanges: each byte followed by a 20 ms wait, the answer read after it.
    void writeRegister(int address, int value);
    std::vector<std::uint8_t> readRegister(int address);
    // A reading as the program takes it, but waiting generously: -1 unless exactly one byte came.
    int reading(int address);

private:
    int fd_ = -1;
};

} // namespace kestra::sim::test
