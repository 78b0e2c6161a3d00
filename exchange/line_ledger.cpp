#include "exchange/line_ledger.h"

#include <algorithm>
#include <utility>

// The ledger of what the line owes.
//
// A serial line delivers bytes in order. Every byte sent adds what it is
// owed: a read, its one answer; a write's byte, its echo when the drive
// sends written bytes back (and, until the drive has shown whether it does,
// a write's byte may be echoed). Every byte received pays the oldest open
// debt. A read's reading is the byte that paid its own debt, and never a
// byte that may have paid an earlier one: where that cannot be told the
// read gets no reading (-1), which the panel shows as NO ANSWER. A missing
// reading is acceptable; another exchange's byte shown as a reading never is.
//
// The rules, in the order they apply:
//
// 1. A debt expires at the horizon after its byte: a drive that answers
//    later is not answering, until the line has shown answers that late
//    (the horizon is half as long again as the longest it has shown, from
//    250 ms up to a limit of 1 s). A write byte that may be echoed and got
//    nothing within the echo discovery time shows that the drive does not
//    echo; an echo that stops coming makes that unknown again. A debt that
//    expired unpaid may still be answered, late (but for a read's on a line
//    whose answers all come within a fraction of the horizon, which was
//    waited for to its horizon, 8): until twice the horizon after its byte,
//    a byte that could be that answer pays no other debt (the line is out
//    of step, 6), and teaches the horizon how late it came; with nothing
//    owed it is taken for that answer. An echo is the byte
//    sent, so only that byte can be a late echo, and any other byte shows
//    it is not coming (in order, it would have come first). Once the line
//    gets back in step with every byte matched to a debt (6), no older debt
//    is answered any more; where it gets back in step unmatched, the debts
//    of that time may still be answered late.
// 2. A byte cannot pay a debt whose byte went out less than two character
//    times before it came in (the request and the answer each take one on
//    the wire).
// 3. Where no open debt can take a byte, it is a straggler: the second byte
//    of an answer, or an answer later than its horizon. Nothing takes it.
//    In a window whose debt is paid it is a second byte of that answer,
//    which then reads -1, and the line is out of step (6): the rest of
//    that answer (or of the one before, if the byte that paid was its last
//    part) may come a burst later, when the next request's answer is looked
//    for. After a write it may be an echo, and the line is out of step;
//    too soon for the one debt that is waiting, it was on its way before
//    the request and is dropped; with a read given up still open, the line
//    is out of step.
// 4. The oldest open debt, if its window is still open, is paid by the byte
//    if the byte's latency fits what the line has shown: a byte far sooner
//    than any answer the line has delivered was more likely sent before the
//    request (a straggler) than caused by it. If it does not fit, the line
//    is out of step.
// 5. A debt whose window has ended (its read gave up) is still paid by a
//    late byte when no later debt could take that byte; that late answer is
//    a true measurement of the line and is learned from. Where a later debt
//    could take it as well, the drive may have dropped a request and every
//    later byte would pay the debt before its own: the line is out of step.
// 6. Out of step, no byte pays anything and every window open reads -1.
//    The line sends nothing new until every open debt has expired and it
//    has been quiet long enough for stragglers to have come in. Then the
//    bytes that came are matched to the debts in order, if there are just
//    as many and no debt expired unpaid just before (whose answer they might
//    be), and their latencies are learned; the line is in step again. Where
//    more bytes came than were owed, an answer came in parts: the guard (7)
//    grows to the longest gap between them. This costs time only when the
//    line misbehaves.
// 7. A window ends once its debt is paid and a quiet guard has passed with
//    no second byte (two character times; longer where the line has shown
//    that a second byte comes in a later burst), and not before the line's
//    longest recent latency (but for one outlier) plus the guard: the byte
//    that paid may be a stray (noise, an answer sent twice, a late echo)
//    that came before the answer, which then reads as a second byte and
//    the reading as -1; or at its cap when nothing pays it.
//    What timing cannot tell: the first time a drive sends an answer in two
//    parts, the second one after its window, the next read may take that
//    part for its answer if its own answer then comes later than the guard
//    (a USB adapter's next burst): a window would have to wait its cap to
//    rule that out. From then on the learned guard covers it.
//    Only an answer that stayed alone in its window is learned from. The
//    cap follows a high quantile of the line's latencies, from the initial
//    cap up to a guard short of the horizon. Until the drive has shown whether it echoes, a
//    write's byte waits for an echo up to the echo discovery time; an echo
//    later than that comes when nothing is owed after a write, and puts the
//    line out of step (6) until a write finds out again.
// 8. After a read gave up, the next request waits for its answer: an
//    outlier then pays its own read and is learned, rather than meeting the
//    next request's window. On a line that has shown its answers all come
//    within half the horizon, it waits to the horizon, and the reads after
//    keep their readings (a drive that misses one answer now and then loses
//    no more). Elsewhere it waits as long as the line's answers have come
//    (the cap, or its longest answer and a guard), and no longer: on a line
//    slower than it has shown, a late answer then meets two open debts and
//    pays neither (5), where a lone open debt could take it.

namespace kestra {

namespace {

// Accounts kept for windows that may still ask about them.
constexpr std::size_t AccountsKept = 16;
// Reads without a split answer before the guard goes back to two character times.
constexpr int SplitMemoryReads = 64;

const LineLedger::Account NoAccount{};
constexpr std::size_t FitAfter = 4;

} // namespace

LineLedger::LineLedger(LineLimits limits) : limits_(limits), guard_(limits.quietGuard) {}

int LineLedger::owe(SentByte kind, TimePoint sentAt, int value)
{
    expire(sentAt);
    Owed owed = Owed::Answer;
    if (kind == SentByte::WriteByte) {
        writeSinceLastByte_ = true;
        if (echo_ == Echo::Silent) {
            openWindow_ = 0;
            return 0;
        }
        owed = echo_ == Echo::Echoes ? Owed::Echo : Owed::MaybeEcho;
    }
    const Debt debt{nextId_++, owed, sentAt, value};
    openWindow_ = debt.id;
    accounts_.emplace_back(debt.id, Account{});
    while (accounts_.size() > AccountsKept)
        accounts_.pop_front();
    if (outOfStep_) {
        // Sent while out of step (a write's value byte must follow its command).
        accountOf(debt.id).spoiled = true;
        unsettled_.push_back(debt);
    } else {
        open_.push_back(debt);
    }
    return debt.id;
}

void LineLedger::receive(TimePoint at, char byte)
{
    expire(at);
    const auto previousByteAt = lastByteAt_;
    lastByteAt_ = at;
    const bool afterWrite = std::exchange(writeSinceLastByte_, false);

    if (outOfStep_) {
        unsettledBytes_.push_back({at, byte});
        noteUnsettledGap(previousByteAt, at);
        giveToOpenWindow(at, byte);
        return;
    }

    // Rule 1: the byte may be a late answer to a debt that expired unpaid;
    // the horizon grows to fit it.
    const std::optional<Debt> expired = expiredAnsweredBy(at, byte);
    if (expired)
        lateAnswers_.note(at - expired->sentAt);

    // Rule 2: which open debts could this byte pay?
    const auto candidates = std::count_if(open_.begin(), open_.end(),
                                          [&](const Debt& d) { return at - d.sentAt >= limits_.earliestAnswer; });
    if (candidates == 0) {
        // Rule 1: nothing owed, a debt expired unpaid: the byte is most
        // likely its answer.
        if (expired) {
            while (!expiredUnpaid_.empty() && expiredUnpaid_.front().sentAt <= expired->sentAt)
                expiredUnpaid_.pop_front();
        }
        // Rule 3.
        if (previousByteAt && !afterWrite)
            noteSplit(at - *previousByteAt);
        Account* window = openWindow_ ? &accountOf(openWindow_) : nullptr;
        if (window && window->paid) {
            // The window's answer has a second byte: it reads nothing, and
            // more of it may still come (a burst later), where the next
            // request's answer is looked for.
            // (Its gap from the byte that paid was noted as a split above.)
            loseStep(at, byte, false);
        } else if (afterWrite) {
            // Nothing owed, after a write: the drive may have begun to echo,
            // later than its first write showed.
            loseStep(at, byte, true);
        } else if (!std::any_of(open_.begin(), open_.end(), [this](const Debt& d) { return d.id != openWindow_; })) {
            // Nothing but the waiting window is owed, and the byte is too
            // soon for it: a straggler from an answer already taken.
        } else {
            loseStep(at, byte, false);
        }
        return;
    }
    if (expired) {
        // Rule 1: a debt that expired may be answered only now: the byte
        // pays no other.
        loseStep(at, byte, afterWrite);
        return;
    }
    const Debt oldest = open_.front();
    const bool paid = oldest.id == openWindow_ ? fits(oldest, at - oldest.sentAt) // rule 4
                                               : candidates == 1;                 // rule 5
    if (paid)
        pay(oldest, at, byte);
    else
        loseStep(at, byte, afterWrite);
}

void LineLedger::close(int id, TimePoint now)
{
    expire(now);
    if (openWindow_ == id) {
        openWindow_ = 0;
        // Only an answer that stayed alone is a measurement of the line.
        const Account& a = accountOf(id);
        if (a.paid && !a.spoiled)
            (a.echo ? echoes_ : answers_).note(a.latency);
    }
    // Rule 1: a possible echo that did not come within the horizon.
    const auto it = std::find_if(open_.begin(), open_.end(), [id](const Debt& d) { return d.id == id; });
    if (it != open_.end() && it->owed == Owed::MaybeEcho && now - it->sentAt >= limits_.echoDiscovery) {
        echo_ = Echo::Silent;
        mayBeAnsweredLate(*it);
        open_.erase(it);
    }
}

namespace {

// Newest first: the bytes asked about are nearly always the last ones sent.
template <typename Accounts>
auto newestFirst(Accounts& accounts, int id)
{
    return std::find_if(accounts.rbegin(), accounts.rend(), [id](const auto& a) { return a.first == id; });
}

} // namespace

const LineLedger::Account& LineLedger::account(int id) const
{
    const auto kept = newestFirst(accounts_, id);
    return kept == accounts_.rend() ? NoAccount : kept->second;
}

LineLedger::Account& LineLedger::accountOf(int id)
{
    if (const auto kept = newestFirst(accounts_, id); kept != accounts_.rend())
        return kept->second;
    static Account discarded;
    discarded = {};
    return discarded;
}

LineLedger::TimePoint LineLedger::windowEnd(int id, TimePoint sentAt) const
{
    const TimePoint minimum = sentAt + limits_.minimumWindow;
    if (id == 0)
        return minimum;
    const Account& a = account(id);
    // Rule 7. Bytes that keep coming cannot hold a window open for ever.
    const TimePoint last = sentAt + horizon();
    if (a.paid || a.spoiled) {
        // The byte that paid may be a stray (noise, a repeated answer)
        // that came before the answer: the window stays open until the
        // line's answers have all come, and the answer then reads as a
        // second byte.
        const TimePoint end = std::max(a.bytes.isEmpty() ? minimum : a.lastAt + guard_,
                                       a.paid ? sentAt + a.expectedHigh + guard_ : minimum);
        return std::clamp(end, minimum, std::max(minimum, last));
    }
    const auto debt = std::find_if(open_.begin(), open_.end(), [id](const Debt& d) { return d.id == id; });
    if (debt == open_.end())
        return minimum; // expired
    switch (debt->owed) {
    case Owed::Answer:
        return std::max(minimum, sentAt + cap(SentByte::Read));
    case Owed::Echo:
        return std::max(minimum, sentAt + cap(SentByte::WriteByte));
    case Owed::MaybeEcho:
        return std::max(minimum, sentAt + limits_.echoDiscovery);
    }
    return minimum;
}

LineLedger::Duration LineLedger::cap(SentByte kind) const
{
    const LatencyMemory& memory = kind == SentByte::Read ? answers_ : echoes_;
    if (!memory.known())
        return limits_.initialCap;
    const Duration high = memory.high();
    // Up to a guard short of the horizon, so that a late answer still pays its own read.
    return std::clamp(high + guard_, limits_.initialCap, std::max(limits_.initialCap, horizon() - guard_));
}

LineLedger::Duration LineLedger::horizon() const
{
    const Duration longest = std::max({answers_.longest(), echoes_.longest(), lateAnswers_.longest()});
    return std::clamp(longest + longest / 2, limits_.horizon, limits_.horizonLimit);
}

std::optional<LineLedger::Debt> LineLedger::expiredAnsweredBy(TimePoint at, char byte)
{
    // An echo is the byte that was sent: any other byte is not that echo,
    // and shows it is not coming (in order, it would have come first).
    // A read's answer can be any byte: until the debt is too old to be
    // answered, every byte may be its answer.
    const auto notItsEcho = [&](const Debt& d) {
        return d.owed != Owed::Answer && d.value >= 0 && d.value != static_cast<unsigned char>(byte);
    };
    expiredUnpaid_.erase(std::remove_if(expiredUnpaid_.begin(), expiredUnpaid_.end(), notItsEcho),
                         expiredUnpaid_.end());
    const Duration limit = lateAnswerLimit();
    const auto answerable = std::find_if(expiredUnpaid_.begin(), expiredUnpaid_.end(),
                                         [&](const Debt& d) { return at - d.sentAt <= limit; });
    if (answerable == expiredUnpaid_.end())
        return std::nullopt;
    return *answerable;
}

bool LineLedger::answersFast() const
{
    const Duration longest = std::max(answers_.longest(), lateAnswers_.longest());
    return answers_.count() >= FitAfter && 2 * longest < horizon();
}

void LineLedger::mayBeAnsweredLate(const Debt& debt)
{
    // A read's answer, not on a line whose answers have all come in a
    // fraction of its horizon: there a read given up was waited for to its
    // horizon (rule 8), and the next reads keep their readings. An echo can
    // be told by its value, which costs nothing to wait for.
    if (debt.owed != Owed::Answer || !answersFast())
        expiredUnpaid_.push_back(debt);
}

LineLedger::Duration LineLedger::lateAnswerLimit() const
{
    // Twice the horizon: an answer that late shows a line far slower than
    // the horizon was learned for, which then grows to fit it.
    return 2 * horizon();
}

LineLedger::TimePoint LineLedger::clearToSendAt() const
{
    // Rule 8.
    const Duration hold =
        answersFast() ? horizon() : std::min(horizon(), std::max(cap(SentByte::Read), answers_.longest() + guard_));
    TimePoint at = TimePoint::min();
    for (const Debt& d : open_)
        if (d.id != openWindow_)
            at = std::max(at, d.sentAt + hold);
    return at;
}

LineLedger::TimePoint LineLedger::backInStepAt() const
{
    if (!outOfStep_)
        return TimePoint::min();
    TimePoint at = lastByteAt_.value_or(outOfStepSince_) + limits_.settleQuiet;
    for (const Debt& d : unsettled_)
        at = std::max(at, d.sentAt + horizon());
    return std::min(at, outOfStepSince_ + limits_.settleLimit);
}

void LineLedger::settle(TimePoint now)
{
    if (!outOfStep_ || now < backInStepAt())
        return;
    const bool quiet = now < outOfStepSince_ + limits_.settleLimit ||
                       lastByteAt_.value_or(outOfStepSince_) + limits_.settleQuiet <= now;
    const bool expiredJustBefore = lastExpiry_ && *lastExpiry_ + horizon() > outOfStepSince_;
    if (quiet && !expiredJustBefore && reconcile()) {
        // Every byte since was a debt's own: an older debt's late answer
        // would have come before them, so none is coming any more.
        expiredUnpaid_.clear();
    } else {
        // Which debt each byte paid is not known: any of them may still be
        // answered, late.
        for (const Debt& d : unsettled_)
            mayBeAnsweredLate(d);
    }
    // More bytes came than were owed: an answer came in parts, the longest
    // gap between them at most what was seen. Later windows wait for the rest.
    if (unsettledBytes_.size() > unsettled_.size())
        noteSplit(unsettledSplit_);
    outOfStep_ = false;
    unsettled_.clear();
    unsettledBytes_.clear();
}

void LineLedger::forgetDebts()
{
    open_.clear();
    unsettled_.clear();
    unsettledBytes_.clear();
    outOfStep_ = false;
    lastByteAt_.reset();
    lastExpiry_.reset();
    expiredUnpaid_.clear();
}

void LineLedger::expire(TimePoint now)
{
    // Asked once: it runs at every byte, and nothing here changes what the line has shown.
    const Duration horizon = this->horizon();
    const Duration lateLimit = lateAnswerLimit();
    while (!expiredUnpaid_.empty() && now - expiredUnpaid_.front().sentAt > lateLimit)
        expiredUnpaid_.pop_front();
    while (!open_.empty()) {
        // Debts go in the order they were sent, so the oldest expires first.
        const Debt& d = open_.front();
        if (now < d.sentAt + horizon)
            break;
        if (d.owed == Owed::MaybeEcho)
            echo_ = Echo::Silent;
        else if (d.owed == Owed::Echo)
            echo_ = Echo::Unknown;
        else
            lastExpiry_ = d.sentAt + horizon;
        mayBeAnsweredLate(d);
        open_.pop_front();
    }
}

bool LineLedger::fits(const Debt& debt, Duration latency) const
{
    const LatencyMemory& memory = memoryFor(debt.owed);
    // A few answers show little of a line whose latency spreads (a USB
    // adapter's timer phase); until more are in, a straggler taken for an
    // answer is caught by the window staying open until the answer's time.
    if (memory.count() < FitAfter)
        return true;
    const Duration low = memory.low();
    return latency + std::max(limits_.quietGuard, low / 4) >= low;
}

void LineLedger::pay(const Debt& debt, TimePoint at, char byte)
{
    open_.erase(std::find_if(open_.begin(), open_.end(), [&](const Debt& d) { return d.id == debt.id; }));
    Account& a = accountOf(debt.id);
    a.paid = true;
    a.bytes.append(byte);
    a.lastAt = at;
    a.echo = debt.owed != Owed::Answer;
    a.latency = at - debt.sentAt;
    a.expectedHigh = memoryFor(debt.owed).high();
    // A late answer to a window already ended is learned now (rule 5).
    if (debt.id != openWindow_)
        memoryFor(debt.owed).note(a.latency);
    if (debt.owed != Owed::Answer)
        echo_ = Echo::Echoes;
    else if (++readsSinceSplit_ >= SplitMemoryReads)
        guard_ = limits_.quietGuard;
}

void LineLedger::loseStep(TimePoint at, char byte, bool afterWrite)
{
    // The window still open reads nothing (if its debt was paid, its answer
    // had a second byte); the byte is shown as what came.
    giveToOpenWindow(at, byte);
    if (openWindow_)
        accountOf(openWindow_).spoiled = true;
    outOfStep_ = true;
    outOfStepSince_ = at;
    unsettled_.assign(open_.begin(), open_.end());
    open_.clear();
    unsettledBytes_ = {{at, byte}};
    unsettledSplit_ = {};
    // Bytes that nothing asked for after a write may be echoes the drive has
    // begun to send: the next write finds out.
    if (afterWrite && echo_ == Echo::Silent)
        echo_ = Echo::Unknown;
}

bool LineLedger::reconcile()
{
    if (unsettledBytes_.size() != unsettled_.size())
        return false;
    for (std::size_t i = 0; i < unsettled_.size(); ++i) {
        const Duration latency = unsettledBytes_[i].at - unsettled_[i].sentAt;
        if (latency < limits_.earliestAnswer || latency > horizon())
            return false;
    }
    for (std::size_t i = 0; i < unsettled_.size(); ++i) {
        memoryFor(unsettled_[i].owed).note(unsettledBytes_[i].at - unsettled_[i].sentAt);
        if (unsettled_[i].owed != Owed::Answer)
            echo_ = Echo::Echoes;
    }
    return true;
}

void LineLedger::giveToOpenWindow(TimePoint at, char byte)
{
    if (!openWindow_)
        return;
    Account& a = accountOf(openWindow_);
    a.bytes.append(byte);
    a.lastAt = at;
}

void LineLedger::noteUnsettledGap(std::optional<TimePoint> previousByteAt, TimePoint at)
{
    if (previousByteAt && at - *previousByteAt <= limits_.guardLimit)
        unsettledSplit_ = std::max(unsettledSplit_, at - *previousByteAt);
}

void LineLedger::noteSplit(Duration gap)
{
    // A byte that came this long after the one before it, when nothing could
    // take it, is most likely the rest of that answer handed over later.
    if (gap <= guard_ || gap > limits_.guardLimit)
        return;
    // Bursts come a timer period apart, and this gap may be short of one.
    guard_ = std::min(limits_.guardLimit, gap + gap / 4 + LineLimits::CharacterTime);
    readsSinceSplit_ = 0;
}

} // namespace kestra
