// The ledger's rules on hand-made timelines: which sent byte each received
// byte pays, when a window ends, when the line is out of step and how it
// gets back.
#include "exchange/line_ledger.h"

#include <gtest/gtest.h>

using namespace kestra;
using namespace std::chrono_literals;
using TimePoint = LineLedger::TimePoint;

namespace {

TimePoint at(double ms) { return TimePoint(std::chrono::microseconds(static_cast<long long>(ms * 1000))); }

class Ledger : public ::testing::Test {
protected:
    // A read sent at `sentMs`, answered by the given bytes, its window closed at its end.
    int read(double sentMs, std::initializer_list<std::pair<double, char>> bytes = {})
    {
        const int id = ledger.owe(SentByte::Read, at(sentMs));
        for (const auto& [ms, byte] : bytes)
            ledger.receive(at(ms), byte);
        ledger.close(id, ledger.windowEnd(id, at(sentMs)));
        return id;
    }
    int reading(int id) const
    {
        const auto& a = ledger.account(id);
        return a.paid && !a.spoiled && a.bytes.size() == 1 ? static_cast<unsigned char>(a.bytes[0]) : -1;
    }
    // A drive that has shown answers `ms` after the request.
    void learn(double ms, int reads = 6)
    {
        for (int i = 0; i < reads; ++i)
            read(base + i * 30, {{base + i * 30 + ms, 1}});
        base += reads * 30 + 300;
    }

    LineLedger ledger;
    double base = 0;
};

} // namespace

TEST_F(Ledger, AReadIsPaidByItsOwnAnswerAndEndsAGuardLaterButNeverBefore20Ms)
{
    const int id = ledger.owe(SentByte::Read, at(0));
    EXPECT_EQ(ledger.windowEnd(id, at(0)), at(0) + ledger.cap(SentByte::Read));
    ledger.receive(at(9), 42);
    EXPECT_EQ(ledger.windowEnd(id, at(0)), at(20)); // 9 ms + guard is inside the 20 ms
    const int late = read(100, {{130, 43}});
    EXPECT_EQ(ledger.windowEnd(late, at(100)), at(130) + ledger.guard());
    EXPECT_EQ(reading(late), 43);
}

TEST_F(Ledger, AByteTooSoonForTheOneWaitingReadIsDroppedAndTheAnswerStillTaken)
{
    const int id = read(0, {{3, 7}, {10, 42}});
    EXPECT_EQ(reading(id), 42);
    EXPECT_TRUE(ledger.inStep());
}

TEST_F(Ledger, ASecondByteInTheWindowMakesTheReadingMinusOneAndTheLineWaitsForTheRest)
{
    const int id = read(0, {{10, 42}, {14, 42}});
    EXPECT_EQ(reading(id), -1);
    EXPECT_EQ(ledger.account(id).bytes.size(), 2);
    // More of it may come a burst later: nothing is taken until the line has been quiet.
    EXPECT_FALSE(ledger.inStep());
    ledger.receive(at(14 + 30), 42);
    ledger.settle(ledger.backInStepAt());
    ASSERT_TRUE(ledger.inStep());
    // More bytes came than were owed: the guard now waits for a part that far behind.
    EXPECT_GT(ledger.guard(), 30ms);
    EXPECT_LE(ledger.guard(), ledger.limits().guardLimit);
    EXPECT_EQ(reading(read(500, {{510, 7}})), 7);
}

TEST_F(Ledger, AnAnswerThatFitsNeitherTheLineNorTheHorizonReadsNothingAndTheLineGetsBackInStep)
{
    learn(9);
    const int givenUp = read(base);                     // the drive dropped it, or answers late
    const int next = read(base + 60, {{base + 69, 5}}); // 69 ms after the first, 9 after its own
    EXPECT_EQ(reading(givenUp), -1);
    EXPECT_EQ(reading(next), -1);
    EXPECT_FALSE(ledger.inStep());
    // Back in step once every debt is past its horizon and the line has been quiet.
    EXPECT_EQ(ledger.backInStepAt(), at(base + 60) + ledger.limits().horizon);
    ledger.settle(at(base + 100));
    EXPECT_FALSE(ledger.inStep());
    ledger.settle(ledger.backInStepAt());
    EXPECT_TRUE(ledger.inStep());
    // Neither read was paid for sure: either may still be answered, late,
    // so a byte soon after pays nothing; once that is too late, it does.
    const int soon = reading(read(base + 400, {{base + 409, 6}}));
    EXPECT_TRUE(soon == -1 || soon == 6) << soon;
    ledger.settle(ledger.backInStepAt());
    const double later = base + 60 + std::chrono::duration<double, std::milli>(ledger.lateAnswerLimit()).count() + 10;
    EXPECT_EQ(reading(read(later, {{later + 9, 6}})), 6);
}

TEST_F(Ledger, ALateAnswerToAGivenUpReadIsLearnedAndTheCapGrowsToFitIt)
{
    // Answers at 70 ms: the first read gives up at the initial cap, the next
    // one's answer is ambiguous; once in step again, both answers are matched
    // in order and the cap fits the drive.
    const int first = read(0);
    EXPECT_EQ(ledger.windowEnd(first, at(0)), at(55));
    read(55, {{70, 1}});
    ledger.receive(at(125), 2);
    ledger.settle(ledger.backInStepAt());
    ASSERT_TRUE(ledger.inStep());
    EXPECT_GE(ledger.cap(SentByte::Read), 70ms + ledger.guard());
    EXPECT_EQ(reading(read(400, {{470, 3}})), 3);
    // Where no later read could take it, a late answer simply pays the read it answers.
    read(500);
    ledger.receive(at(571), 4);
    EXPECT_TRUE(ledger.inStep());
}

TEST_F(Ledger, AByteFarSoonerThanTheLinesAnswersIsNotTakenForOne)
{
    // Answers come 31 ms after the request; a byte 12 ms after one was on its way before it.
    learn(31);
    const int id = read(base, {{base + 12, 9}, {base + 31, 10}});
    EXPECT_EQ(reading(id), -1);
    EXPECT_FALSE(ledger.inStep());
}

TEST_F(Ledger, AWriteByteMayBeEchoedUntilTheDriveHasShownWhetherItEchoes)
{
    const int command = ledger.owe(SentByte::WriteByte, at(0));
    // Unknown: the window waits a while for a possible echo.
    EXPECT_EQ(ledger.windowEnd(command, at(0)), at(0) + ledger.limits().echoDiscovery);
    ledger.receive(at(28.5), static_cast<char>(203));
    EXPECT_EQ(ledger.echo(), LineLedger::Echo::Echoes);
    EXPECT_EQ(ledger.windowEnd(command, at(0)), at(28.5) + ledger.guard());
    ledger.close(command, at(40));
    // A read after the write takes its own answer, not an echo.
    EXPECT_EQ(reading(read(100, {{110, 50}})), 50);

    LineLedger quiet;
    const int silent = quiet.owe(SentByte::WriteByte, at(0));
    quiet.close(silent, quiet.windowEnd(silent, at(0)));
    EXPECT_EQ(quiet.echo(), LineLedger::Echo::Silent);
    EXPECT_EQ(quiet.owe(SentByte::WriteByte, at(300)), 0); // nothing owed, a 20 ms window
}

TEST_F(Ledger, AnAnswerSplitIntoBurstsTeachesTheGuardAPeriod)
{
    const auto before = ledger.guard();
    read(0, {{12, 1}});
    ledger.receive(at(12 + 16), 1); // the rest, one USB timer period later
    EXPECT_GT(ledger.guard(), 16ms);
    EXPECT_GT(ledger.guard(), before);
    EXPECT_LE(ledger.guard(), ledger.limits().guardLimit);
}

TEST_F(Ledger, ADebtExpiresAtItsHorizonAndItsAnswerThenPaysNothing)
{
    const int id = read(0);
    ledger.receive(at(300), 7);
    EXPECT_EQ(reading(id), -1);
    EXPECT_EQ(ledger.account(id).bytes.size(), 0);
    // It is a straggler: the next read takes its own answer all the same.
    EXPECT_EQ(reading(read(305, {{315, 8}})), 8);
}
