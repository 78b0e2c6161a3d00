#pragma once
#include <QObject>

#include <chrono>
#include <vector>

namespace kestra {

// A received byte and the moment the program saw it.
struct ReceivedByte {
    std::chrono::steady_clock::time_point at;
    char byte;
};

// What the exchanges need of a line to the drive: hand it one byte, take
// what has come in with its arrival times, know whether it carries bytes.
// The serial port is one; a simulated drive in virtual time is another.
class ByteLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Hands one byte (0 to 255) to the line at once; false when it cannot go.
    virtual bool sendByte(int byte) = 0;
    // Every byte received since the last call, in order, each with its arrival time.
    virtual std::vector<ReceivedByte> takeReceived() = 0;
    // The same, without asking the device for what it holds but has not yet
    // handed over: for a take right after one that asked, or right after the
    // event loop handed bytes over, where asking again finds nothing new and
    // costs a system call.
    virtual std::vector<ReceivedByte> takeDelivered() { return takeReceived(); }

    // A short sleep on the line alone, the event loop not run: until a byte
    // reaches the device or `until` passes. Bytes that came are handed over
    // as the event loop would hand them (bytesArrived). Unavailable when the
    // link cannot sleep so, or has an error for the event loop to report:
    // the caller then waits with the event loop.
    enum class QuietWait { Unavailable, Woken, TimedOut };
    // A descriptor of the caller's that the same sleep watches: readable, it
    // wakes the sleep (Woken) and is noted; the line's own work is unchanged.
    struct AlsoWatched {
        int fd = -1;
        bool readable = false;
    };
    virtual QuietWait waitQuietly(std::chrono::steady_clock::time_point until, AlsoWatched* also = nullptr)
    {
        (void)until;
        (void)also;
        return QuietWait::Unavailable;
    }
    // Open and not lost.
    virtual bool carries() const = 0;

signals:
    // New bytes have been received (taken by the next takeReceived()).
    void bytesArrived();
};

} // namespace kestra
