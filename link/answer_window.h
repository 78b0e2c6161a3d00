#pragma once
#include "link/mscomm.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <chrono>
#include <optional>

namespace kestra {

// What a byte sent to the drive was: a read's address byte, or a byte of a write.
enum class SentByte { Read, WriteByte };

// The last few times a drive's bytes took to come back.
class LatencyMemory {
public:
    using Duration = std::chrono::steady_clock::duration;
    void note(Duration latency);
    bool known() const { return count_ > 0; }
    // The longest but one of the times kept once the memory is full, so that
    // one answer the machine happened to deliver late does not stretch the
    // windows after it; the longest before.
    Duration longest() const;

private:
    // Enough answers that a USB adapter's timer phase has shown nearly its whole range.
    static constexpr std::size_t Size = 16;
    std::array<Duration, Size> latencies_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// What the line has shown of its answers, kept for the line (both windows'
// exchanges share it): how long the drive's answers and echoes take to
// become readable here, and whether the drive sends bytes back for a write.
//
// A receive path may hand bytes over late and unevenly: a 16550 UART at
// 2400 baud reports a lone byte after its 4-character FIFO timeout, about
// 25 ms after the request; a USB adapter holds bytes until its latency timer
// runs out, 10 to 27 ms after the request, and may hand the second byte of
// an answer over a whole timer period after the first.
class LineTiming : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // The line's timing, made the first time it is asked for.
    static LineTiming& of(MSComm& port);

    // How long what comes back for such a byte takes to arrive; zero until
    // something has (a write's echo is taken to be as late as an answer
    // until one has been seen).
    Duration latency(SentByte kind) const;
    void noteLatency(SentByte kind, Duration latency);

    struct Send {
        SentByte kind;
        Clock::time_point at;
    };
    // The byte sent before the latest one, if any: a stale byte's likely cause.
    std::optional<Send> previousSend() const { return previousSend_; }
    void noteSend(SentByte kind, Clock::time_point handedAt);

    // Bytes came back after a write's bytes lately.
    bool echoesWrites() const { return quietWriteBytes_ < EchoMemory; }
    void noteWriteByte(bool bytesCameBack);

signals:
    // A byte went to the port at handedAt (the moment its wait is timed from).
    void byteSent(int byte, std::chrono::steady_clock::time_point handedAt);

private:
    explicit LineTiming(QObject* parent) : QObject(parent) {}

    // Write bytes without anything back before the drive counts as one that does not echo.
    static constexpr int EchoMemory = 16;

    LatencyMemory answers_, echoes_;
    int quietWriteBytes_ = EchoMemory;
    std::optional<Send> previousSend_, lastSend_;
};

// The time after one byte sent to the drive in which its answer is taken.
//
// It lasts at least 20 ms after the byte was handed to the port, as every
// byte's wait does. A byte seen less than two character times after the
// send cannot answer it (the request and the answer each take one on the
// wire): it is stale and dropped. Once an answer byte is in, the window
// stays open a quiet guard of two character times for a possible second
// byte, each byte restarting it, and at least the line's answer latency
// plus that guard, so that a path that hands bytes over in bursts has
// delivered the whole answer. A read with nothing gives up at a cap; a
// write's byte, whose answer nobody waits for, ends at its 20 ms unless
// the drive is known to send bytes back, when it waits as long as an answer
// takes, so the bytes it sends back never reach the next exchange.
class AnswerWindow {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    static constexpr Duration CharacterTime = std::chrono::microseconds(4167); // 10 bits at 2400 baud
    static constexpr Duration EarliestAnswer = 2 * CharacterTime;
    static constexpr Duration QuietGuard = 2 * CharacterTime;
    static constexpr Duration Minimum = std::chrono::milliseconds(20);
    static constexpr Duration Cap = std::chrono::milliseconds(55);

    using Kind = SentByte;

    // sentAt: just before the byte was written; handedAt: once the port had it.
    AnswerWindow(MSComm& port, Kind kind, Clock::time_point sentAt, Clock::time_point handedAt);

    // Tells whoever watches the line's timing that a byte went out.
    static void noteSent(MSComm& port, Kind kind, int byte, Clock::time_point handedAt);

    // Waits, dispatching events, until the window ends; returns its answer bytes.
    QByteArray wait();

    // When the window ends with what it has seen so far.
    Clock::time_point end() const;

private:
    void take();

    MSComm& port_;
    LineTiming& timing_;
    Kind kind_;
    Clock::time_point sentAt_;
    Clock::time_point handedAt_;
    QByteArray answer_;
    Clock::time_point firstAt_{};
    Clock::time_point lastAt_{};
    bool staleSeen_ = false;
};

} // namespace kestra
