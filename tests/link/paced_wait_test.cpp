// The waits' own promises: never shorter than their time, every event that
// arrives before the end dispatched before the wait returns, and nested or
// moving deadlines each kept.
#include "elapsed.h"
#include "exchange/paced_wait.h"

#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kestra;
using kestra::test::msSince;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far longer than any wait here: a wait that outlasts it was never woken.
constexpr double NeverWoken = 5000;

// A descriptor that another thread makes readable at a chosen moment, as a
// drive's answer byte would arrive on the line.
class LateByte {
public:
    LateByte()
    {
        if (::pipe(fds_) != 0)
            ADD_FAILURE() << "no pipe";
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char c;
            if (::read(fds_[0], &c, 1) == 1)
                dispatched_ = Clock::now();
        });
    }
    ~LateByte()
    {
        if (writer_.joinable())
            writer_.join();
        notifier_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void sendAt(Clock::time_point when)
    {
        writer_ = std::thread([this, when] {
            std::this_thread::sleep_until(when);
            sent_ = Clock::now();
            (void)!::write(fds_[1], "x", 1);
        });
    }
    void join() { writer_.join(); }
    Clock::time_point sent() const { return sent_; }
    std::optional<Clock::time_point> dispatched() const { return dispatched_; }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread writer_;
    std::atomic<Clock::time_point> sent_{};
    std::optional<Clock::time_point> dispatched_;
};

} // namespace

class PacedWaitLength : public ::testing::TestWithParam<int> {};

TEST_P(PacedWaitLength, NeverReturnsBeforeItsTime)
{
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        pacedWait(GetParam());
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PacedWaitLength, ::testing::Values(1, 2, 7, 20, 100));

// A byte arriving in the last millisecond of a wait is dispatched before the
// wait returns, not left for after it (where a click would wait for the next
// exchange). The writer thread may be late on a busy machine; a round where it
// wrote too close to the end proves nothing and is tried again.
TEST(PacedWait, DispatchesWhatArrivesInItsLastMillisecond)
{
    int proving = 0;
    for (int round = 0; round < 40 && proving < 5; ++round) {
        LateByte byte;
        const auto start = Clock::now();
        const auto end = start + 20ms;
        byte.sendAt(end - 600us);
        pacedWait(20);
        const auto returned = Clock::now();
        byte.join();
        if (byte.sent() > end - 200us)
            continue;
        ++proving;
        ASSERT_TRUE(byte.dispatched().has_value()) << "round " << round << ": not dispatched at all";
        EXPECT_LT(*byte.dispatched(), returned) << "round " << round << ": dispatched only after the wait";
    }
    if (proving == 0)
        GTEST_SKIP() << "the writer thread was never on time";
}

// One wait begun by an event inside another, its end before or after the outer one's:
// each lasts its own time, and the outer one still ends once the inner one is over.
struct Nesting {
    int outerMs;
    int innerStartMs;
    int innerMs;
};

class NestedWaits : public ::testing::TestWithParam<Nesting> {};

TEST_P(NestedWaits, EachKeepsItsOwnDeadline)
{
    const Nesting n = GetParam();
    double inner = -1;
    double innerEndedAt = -1;
    const auto start = Clock::now();
    QTimer::singleShot(n.innerStartMs, Qt::PreciseTimer, [&] {
        const auto t = Clock::now();
        pacedWait(n.innerMs);
        inner = msSince(t);
        innerEndedAt = msSince(start);
    });
    pacedWait(n.outerMs);
    const double outer = msSince(start);
    ASSERT_GE(inner, 0) << "the inner wait never ran";
    EXPECT_GE(inner, n.innerMs);
    EXPECT_GE(outer, n.outerMs);
    EXPECT_GE(outer, innerEndedAt); // the outer loop cannot end while the inner one runs
    EXPECT_LT(outer, NeverWoken);
}

INSTANTIATE_TEST_SUITE_P(Deadlines, NestedWaits,
                         ::testing::Values(Nesting{60, 5, 20},    // the inner one ends first
                                           Nesting{20, 5, 60},    // the inner one outlasts the outer
                                           Nesting{30, 10, 20})); // both end at about the same time

// A deadline moved while the wait runs: the wait ends at the last deadline it was
// given, whether that is later or earlier than the first.
TEST(MovingDeadline, EndsAtTheDeadlineItLastGot)
{
    struct Move {
        int firstMs;
        int movedToMs;
    };
    for (const Move m : {Move{20, 80}, Move{2000, 30}}) {
        const auto start = Clock::now();
        auto deadline = start + std::chrono::milliseconds(m.firstMs);
        MovingDeadlineWait wait([&] { return deadline; });
        QTimer::singleShot(5, Qt::PreciseTimer, [&] {
            deadline = start + std::chrono::milliseconds(m.movedToMs);
            wait.reconsider();
        });
        wait.run();
        const double waited = msSince(start);
        EXPECT_GE(waited, m.movedToMs) << m.firstMs << " -> " << m.movedToMs;
        if (m.movedToMs < m.firstMs) {
            EXPECT_LT(waited, m.firstMs) << "the earlier deadline was not taken up";
        }
    }
}

// A deadline moved while a wait begun inside this one runs: the inner wait keeps its
// time, and the outer one ends once both the inner wait and its own new deadline are over.
TEST(MovingDeadline, MovedBeneathAnInnerWaitIsKeptWhenThatEnds)
{
    const auto start = Clock::now();
    auto deadline = start + 3000ms;
    MovingDeadlineWait outer([&] { return deadline; });
    double innerEndedAt = -1;
    QTimer::singleShot(5, Qt::PreciseTimer, [&] {
        QTimer::singleShot(15, Qt::PreciseTimer, [&] {
            deadline = start + 30ms;
            outer.reconsider();
        });
        pacedWait(60);
        innerEndedAt = msSince(start);
    });
    outer.run();
    const double waited = msSince(start);
    ASSERT_GE(innerEndedAt, 60);
    EXPECT_GE(waited, innerEndedAt);
    EXPECT_LT(waited, 2000) << "the moved deadline was lost under the inner wait";
}

// A wait says whether the timer ended it, for then its last round looked at every
// descriptor after the deadline; otherwise what arrived just before the deadline may
// still lie in a device, and the caller must ask for it.
TEST(MovingDeadline, SaysWhetherItsTimerEndedIt)
{
    {
        const auto deadline = Clock::now() + 20ms;
        MovingDeadlineWait wait([&] { return deadline; });
        EXPECT_TRUE(wait.run()) << "a quiet wait ends by its timer";
    }
    {
        const auto deadline = Clock::now() - 1ms;
        MovingDeadlineWait wait([&] { return deadline; });
        EXPECT_FALSE(wait.run()) << "a deadline already past ran no round";
    }
    {
        const auto deadline = Clock::now() + 10ms;
        MovingDeadlineWait wait([&] { return deadline; });
        // An event handled across the deadline: the clock passes it while no round looks.
        QTimer::singleShot(2, Qt::PreciseTimer, [] { std::this_thread::sleep_for(20ms); });
        EXPECT_FALSE(wait.run()) << "the deadline passed while an event was handled";
    }
    {
        const auto deadline = Clock::now() + 10ms;
        MovingDeadlineWait outer([&] { return deadline; });
        // The inner wait's timer fires for the inner wait, not for the outer one.
        QTimer::singleShot(2, Qt::PreciseTimer, [] { pacedWait(30); });
        EXPECT_FALSE(outer.run()) << "an inner wait outlasted the outer deadline";
    }
}
