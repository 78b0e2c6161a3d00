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

    // A byte went out at `sentAt` (`value`: the byte, -1 if not told).
    // Returns the number of the debt it opened (nonzero), or 0 when the
    // line owes nothing for it.
    int owe(SentByte kind, TimePoint sentAt, int value = -1);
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
        // ended clean, and the longest latency the line had shown before
        // (but for one outlier).
        bool echo = false;
        Duration latency{};
        Duration expectedHigh{};
    };
    const Account& account(int id) const;

    // When the window of debt `id`, sent at `sentAt`, ends with what it has seen.
    TimePoint windowEnd(int id, TimePoint sentAt) const;

    // The line is in step: every received byte has been matched to what was sent.
    bool inStep() const { return !outOfStep_; }
    // The moment a new request may go out: once no read given up is still
    // owed an answer (TimePoint::min() when none is).
    TimePoint clearToSendAt() const;
    // The moment the line will be back in step if it stays quiet.
    TimePoint backInStepAt() const;
    // Called when a wait for backInStepAt() has passed it.
    void settle(TimePoint now);
    // The line was lost or opened again: nothing sent before is owed any more.
    void forgetDebts();

    Echo echo() const { return echo_; }
    // How long the line waits for what a byte is owed before it gives up.
    Duration cap(SentByte kind) const;
    // How long a byte is owed its answer before it expires.
    Duration horizon() const;
    // How long after its byte a debt that expired may still be answered.
    Duration lateAnswerLimit() const;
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
        int value = -1; // the byte sent, which its echo would be
    };
    struct Arrival {
        TimePoint at;
        char byte;
    };

    void expire(TimePoint now);
    // The line has shown enough answers, all within a fraction of its horizon.
    bool answersFast() const;
    // Keeps a debt that expired unpaid on the list of those that may still be answered.
    void mayBeAnsweredLate(const Debt& debt);
    // The oldest debt that expired unpaid whose late answer the byte may be.
    std::optional<Debt> expiredAnsweredBy(TimePoint at, char byte);
    bool fits(const Debt& debt, Duration latency) const;
    void pay(const Debt& debt, TimePoint at, char byte);
    void loseStep(TimePoint at, char byte, bool afterWrite);
    void giveToOpenWindow(TimePoint at, char byte);
    // Matches the bytes that came while out of step to the debts; false if they cannot be.
    bool reconcile();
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
    // Debts that expired unpaid within the horizon's limit, oldest first:
    // the next bytes may be their answers, later than the horizon.
    std::deque<Debt> expiredUnpaid_;
    // How late such answers came: the horizon grows to fit them.
    LatencyMemory lateAnswers_;
};

} // namespace kestra
