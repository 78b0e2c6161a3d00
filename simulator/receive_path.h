#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kestra::sim {

// How the program's receiver hands the drive's bytes over once they are off
// the wire. Times are microseconds.
struct ReceivePathSetting {
    enum class Kind {
        Instant,   // readable as soon as its stop bit is in (a pseudo-terminal)
        Delay,     // a fixed delay after the stop bit
        Uart16550, // a 16550's FIFO: reported at its trigger level or by its character timeout
        Usb,       // a USB adapter: held until its latency timer runs out
    };
    Kind kind = Kind::Instant;
    int ms = 0; // Delay: the delay; Usb: the latency timer

    static constexpr int DefaultUsbLatencyMs = 16;
    std::string text() const; // "instant", "delay:30", "16550", "usb:16"
};

// "instant", "delay:MS", "16550", "usb" or "usb:MS" (a blank may stand for the colon).
std::optional<ReceivePathSetting> parseReceivePath(const std::string& text);

class ReceivePath {
public:
    struct Byte {
        std::int64_t us; // when it became readable
        std::uint8_t value;
        bool unasked = false; // noise, kept apart for the trace; the program cannot tell
    };

    explicit ReceivePath(std::uint32_t seed = std::random_device{}());

    void setSetting(const ReceivePathSetting& setting);
    const ReceivePathSetting& setting() const { return setting_; }
    // The baud rate the program's receiver runs at: a 16550's character
    // timeout is 4 of its character times, and Linux's 8250 driver keeps
    // the FIFO's trigger at 8 bytes from 2400 baud up, 1 byte below.
    void setBaud(int baud);

    // A byte whose stop bit reached the program's receiver at us.
    void arrive(std::int64_t us, std::uint8_t value, bool unasked = false);
    // The bytes readable by nowUs, in order.
    std::vector<Byte> delivered(std::int64_t nowUs);
    // When the next held byte becomes readable, if any is held.
    std::optional<std::int64_t> nextUs() const;
    void clear();

private:
    std::int64_t characterUs() const;
    int triggerLevel() const;
    void release(std::int64_t us); // everything held becomes readable at us

    ReceivePathSetting setting_;
    int baud_ = 2400;
    std::mt19937 random_;
    std::deque<Byte> held_;               // us: when its stop bit was in
    std::deque<Byte> readable_;           // us: when it became readable
    std::optional<std::int64_t> timerUs_; // a USB adapter's next timer expiry while it holds bytes
};

} // namespace kestra::sim
