#pragma once
#include "link/mscomm.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <chrono>
#include <optional>

namespace kestra {

// What the line has shown of its answers, kept for the line (both windows'
// exchanges share it): how long the drive's answers take to become readable
// here, and whether the drive sends bytes back for a write.
//
// A receive path may hand bytes over late and unevenly: a 16550 UART at
// 2400 baud reports a lone byte after its 4-character FIFO timeout, about
// 25 ms after the request; a USB adapter holds bytes until its latency timer
// runs out, 10 to 27 ms after the request, and may hand the second byte of
// an answer over a whole timer period after the first.
class LineTiming : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::steady_clock::duration;

    // The line's timing, made the first time it is asked for.
    static LineTiming& of(MSComm& port);

    // The longest time from a send to its answer's first byte over the last answers; zero until one came.
    Duration answerLatency() const;
    void noteAnswer(Duration latency);

    // The byte sent before the latest one, if any: a stale byte's likely cause.
    std::optional<std::chrono::steady_clock::time_point> previousSend() const { return previousSend_; }
    void noteSend(std::chrono::steady_clock::time_point handedAt);

    // Bytes came back after a write's bytes lately.
    bool echoesWrites() const { return quietWriteBytes_ < EchoMemory; }
    void noteWriteByte(bool bytesCameBack);

signals:
    // A byte went to the port at handedAt (the moment its wait is timed from).
    void byteSent(int byte, std::chrono::steady_clock::time_point handedAt);

private:
    explicit LineTiming(QObject* parent) : QObject(parent) {}

    // Enough answers that a USB adapter's timer phase has shown nearly its whole range.
    static constexpr std::size_t LatencyMemory = 16;
    // Write bytes without anything back before the drive counts as one that does not echo.
    static constexpr int EchoMemory = 16;

    std::array<Duration, LatencyMemory> latencies_{};
    std::size_t next_ = 0;
    int quietWriteBytes_ = EchoMemory;
    std::optional<std::chrono::steady_clock::time_point> previousSend_, lastSend_;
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

    enum class Kind { Read, WriteByte };

    // sentAt: just before the byte was written; handedAt: once the port had it.
    AnswerWindow(MSComm& port, Kind kind, Clock::time_point sentAt, Clock::time_point handedAt);

    // Tells whoever watches the line's timing that a byte went out.
    static void noteSent(MSComm& port, int byte, Clock::time_point handedAt);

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
