#include "simulator/answer_timing.h"

#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

TraceEntry toDrive(int ms, int byte) { return {ms * 1000LL, true, static_cast<std::uint8_t>(byte)}; }
TraceEntry fromDrive(int ms, int byte) { return {ms * 1000LL, false, static_cast<std::uint8_t>(byte)}; }

TEST(AnswerTiming, CountsEachWayAReadCanGo)
{
    const std::vector<TraceEntry> trace = {
        toDrive(0, 12),    fromDrive(11, 8),                       // answered in 11 ms
        toDrive(20, 16),   fromDrive(32, 200),                     // 12 ms
        toDrive(40, 27),   fromDrive(65, 110),                     // 25 ms: after the 20 ms wait, before the next byte
        toDrive(80, 2),                                            // unanswered
        toDrive(100, 12),  fromDrive(110, 8),   fromDrive(114, 8), // two bytes, the first after 10 ms
        toDrive(120, 203), fromDrive(124, 203), toDrive(140, 5),   fromDrive(144, 5), // a write and its echo: no read
        toDrive(160, 0),   fromDrive(173, 0), // the last read, answered before the trace ends
    };
    const AnswerTiming t = answerTiming(trace);
    EXPECT_EQ(t.reads, 6);
    EXPECT_EQ(t.unanswered, 1);
    EXPECT_EQ(t.twoOrMore, 1);
    EXPECT_EQ(t.laterThanWait, 1);
    EXPECT_EQ(t.timed, 5);
    EXPECT_EQ(t.medianUs, 12000); // 10, 11, 12, 13, 25 ms
    EXPECT_EQ(t.p99Us, 25000);
    EXPECT_EQ(t.maxUs, 25000);
    EXPECT_EQ(answerTimingText(t), "answers to 6 reads: median 12.0 ms, p99 25.0 ms, max 25.0 ms; "
                                   "1 later than 20 ms; 1 unanswered; 1 of two bytes or more");
}

TEST(AnswerTiming, PercentilesAreNearestRank)
{
    std::vector<TraceEntry> trace;
    for (int i = 1; i <= 200; ++i) {
        const std::int64_t sentUs = i * 1000000;
        trace.push_back({sentUs, true, 12});
        trace.push_back({sentUs + i * 100, false, 8}); // 0.1 ms to 20 ms
    }
    const AnswerTiming t = answerTiming(trace);
    EXPECT_EQ(t.reads, 200);
    EXPECT_EQ(t.medianUs, 10000);
    EXPECT_EQ(t.p99Us, 19800);
    EXPECT_EQ(t.maxUs, 20000);
    EXPECT_EQ(t.laterThanWait, 0); // exactly 20 ms is within the wait
}

TEST(AnswerTiming, ValueBytesBelow64AndDriveNoiseAreNotReads)
{
    const std::vector<TraceEntry> trace = {
        fromDrive(1, 77),                                         // noise before anything was sent
        toDrive(10, 192 + 20), toDrive(30, 15), fromDrive(35, 9), // value 15 is no read
        toDrive(50, 192 + 30), toDrive(70, 0),
    };
    const AnswerTiming t = answerTiming(trace);
    EXPECT_EQ(t.reads, 0);
    EXPECT_EQ(answerTimingText(t), "answers: no reads in the trace");
}

TEST(AnswerTiming, NoiseIsNoneOfAnAnswerAndIsCountedApart)
{
    const TraceEntry noise1{5000, false, 0, true}, noise2{27000, false, 15, true};
    const std::vector<TraceEntry> trace = {toDrive(0, 12), noise1, fromDrive(11, 8), toDrive(20, 12), noise2};
    const AnswerTiming t = answerTiming(trace);
    EXPECT_EQ(t.reads, 2);
    EXPECT_EQ(t.unanswered, 1); // noise alone answers nothing
    EXPECT_EQ(t.twoOrMore, 0);
    EXPECT_EQ(t.timed, 1);
    EXPECT_EQ(t.maxUs, 11000); // the drive's byte, not the noise before it
    EXPECT_EQ(t.unasked, 2);
    EXPECT_EQ(answerTimingText(t), "answers to 2 reads: median 11.0 ms, p99 11.0 ms, max 11.0 ms; 0 later than 20 ms; "
                                   "1 unanswered; 0 of two bytes or more; 2 bytes unasked (noise)");
}

TEST(AnswerTiming, AnswerStampedOutOfFileOrderStillBelongsToItsRead)
{
    // Two threads stamp a trace; the answer's line may come after the next send's.
    const std::vector<TraceEntry> trace = {toDrive(0, 12), toDrive(20, 2), fromDrive(11, 8), fromDrive(31, 136)};
    const AnswerTiming t = answerTiming(trace);
    EXPECT_EQ(t.reads, 2);
    EXPECT_EQ(t.unanswered, 0);
    EXPECT_EQ(t.medianUs, 11000);
    EXPECT_EQ(t.maxUs, 11000);
}

TEST(AnswerTiming, UnansweredReadsGiveNoTimes)
{
    const AnswerTiming t = answerTiming({toDrive(0, 12), toDrive(20, 12)});
    EXPECT_EQ(t.reads, 2);
    EXPECT_EQ(t.unanswered, 2);
    EXPECT_EQ(t.timed, 0);
    EXPECT_EQ(answerTimingText(t), "answers to 2 reads: 0 later than 20 ms; 2 unanswered; 0 of two bytes or more");
}

} // namespace
} // namespace kestra::sim
