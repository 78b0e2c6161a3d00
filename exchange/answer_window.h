#pragma once
#include "exchange/line_ledger.h"

#include <QByteArray>

#include <chrono>

namespace kestra {

class DriveLine;

// The time after one byte sent to the drive in which what it is owed is
// taken: at least 20 ms after the byte was handed to the line, as every
// byte's wait is, and then as long as the ledger says (until its debt is
// paid and a quiet guard has passed, or its cap when nothing comes).
class AnswerWindow {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Kind = SentByte;

    // sentAt: just before `byte` was written; handedAt: once the line had it.
    AnswerWindow(DriveLine& line, Kind kind, int byte, TimePoint sentAt, TimePoint handedAt);

    // Waits, dispatching events, until the window ends; returns every byte
    // that came in it and was not surely another byte's answer.
    QByteArray wait();
    // The byte that paid this window's own debt, alone; -1 otherwise.
    int reading() const;

private:
    TimePoint end() const;

    DriveLine& line_;
    Kind kind_;
    int debt_;
    TimePoint sentAt_;
    TimePoint handedAt_;
};

} // namespace kestra
