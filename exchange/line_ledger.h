#pragma once
#include "exchange/latency_memory.h"
#include "exchange/line_limits.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace kestra {

// What a byte sent to the drive was: a read's address byte, or a byte of a write.
enum class SentByte { Read, WriteByte };

// What the line owes the program, and which sent byte each received byte
// pays for. The rules, top to bottom, are in line_ledger.cpp.
class LineLedger {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    // Whether the drive sends a write's bytes back.
    enum class Echo { Unknown, Echoes, Silent };

    explicit LineLedger(LineLimits limits = {});

    const LineLimits& limits() const { return limits_; }

    // A byte went out at `sentAt`. Returns the number of the debt it opened
    // (nonzero), or 0 when the line owes nothing for it.
    int owe(SentByte kind, TimePoint sentAt);
    // A byte came in at `at`.
    void receive(TimePoint at, char byte);
    // The window of debt `id` has ended; an unpaid debt stays open (a late
    // answer may still pay it) until its horizon.
    void close(int id, TimePoint now);

    // What the window of one debt has seen.
    struct Account {
        bool paid = false;
        // The answer cannot be taken as this debt's own: a byte that may
        // have paid another, a second byte, or the line out of step.
        bool spoiled = false;
        QByteArray bytes; // every byte given to this debt's window
        TimePoint lastAt{};
        // For the window: the byte's latency, learned once the window has
        // ended clean, and the shortest latency the line had shown before.
        bool echo = false;
        Duration latency{};
        Duration expectedLow{};
    };
    const Account& account(int id) const;

    // When the window of debt `id`, sent at `sentAt`, ends with what it has seen.
    TimePoint windowEnd(int id, TimePoint sentAt) const;

    // The line is in step: every received byte has been matched to what was sent.
    bool inStep() const { return !outOfStep_; }
    // The moment the line will be back in step if it stays quiet.
    TimePoint backInStepAt() const;
    // Called when a wait for backInStepAt() has passed it.
    void settle(TimePoint now);
    // The line was lost or opened again: nothing sent before is owed any more.
    void forgetDebts();

    Echo echo() const { return echo_; }
    // How long the line waits for what a byte is owed before it gives up.
    Duration cap(SentByte kind) const;
    // How long after a byte the window stays open for a second byte.
    Duration guard() const { return guard_; }
    const LatencyMemory& answers() const { return answers_; }
    const LatencyMemory& echoes() const { return echoes_; }

private:
    enum class Owed { Answer, Echo, MaybeEcho };
    struct Debt {
        int id;
        Owed owed;
        TimePoint sentAt;
    };
    struct Arrival {
        TimePoint at;
        char byte;
    };

    void expire(TimePoint now);
    bool fits(const Debt& debt, Duration latency) const;
    void pay(const Debt& debt, TimePoint at, char byte);
    void loseStep(TimePoint at, char byte, bool afterWrite);
    void giveToOpenWindow(TimePoint at, char byte);
    void reconcile();
    void noteSplit(Duration gap);
    // While out of step: the gap between two bytes that came, if one answer's parts may be that far apart.
    void noteUnsettledGap(std::optional<TimePoint> previousByteAt, TimePoint at);
    Account& accountOf(int id);
    LatencyMemory& memoryFor(Owed owed) { return owed == Owed::Answer ? answers_ : echoes_; }
    const LatencyMemory& memoryFor(Owed owed) const { return owed == Owed::Answer ? answers_ : echoes_; }

    LineLimits limits_;
    int nextId_ = 1;
    int openWindow_ = 0; // the debt whose window is waiting, if any
    std::deque<Debt> open_;
    // The accounts of the last few debts, for their windows.
    std::deque<std::pair<int, Account>> accounts_;
    Echo echo_ = Echo::Unknown;
    LatencyMemory answers_, echoes_;
    Duration guard_;
    int readsSinceSplit_ = 0;
    std::optional<TimePoint> lastByteAt_;
    // A write's byte went out since the last byte came in.
    bool writeSinceLastByte_ = false;

    // Out of step: from `outOfStepSince_` on, no byte pays a debt; the debts
    // open then and the bytes since are matched once the line is quiet.
    bool outOfStep_ = false;
    TimePoint outOfStepSince_{};
    std::vector<Debt> unsettled_;
    std::vector<Arrival> unsettledBytes_;
    // The longest gap, within the guard's limit, between bytes that came
    // since the line went out of step (and the byte before them).
    Duration unsettledSplit_{};
    // An unpaid debt expired shortly before: later bytes may be its answer.
    std::optional<TimePoint> lastExpiry_;
};

} // namespace kestra
