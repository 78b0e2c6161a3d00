// The program's readings against what the drive sent, over small hand-made record and trace pairs.
#include "simulator/reading_check.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

struct Pair {
    std::vector<TraceEntry> recordBytes;
    std::vector<ReadingEntry> readings;
    std::vector<TraceEntry> traceBytes;
    std::vector<AnswerEntry> answers;
};

TraceEntry rx(int ms, int byte) { return {ms * 1000LL, true, static_cast<std::uint8_t>(byte)}; }
TraceEntry tx(int ms, int byte) { return {ms * 1000LL, false, static_cast<std::uint8_t>(byte)}; }
TraceEntry ns(int ms, int byte) { return {ms * 1000LL, false, static_cast<std::uint8_t>(byte), true}; }
ReadingEntry rd(int ms, int address, int reading) { return {ms * 1000LL, address, reading}; }
AnswerEntry an(int ms, int index, int address, int value) { return {ms * 1000LL, index, address, value}; }

struct Case {
    const char* name;
    Pair pair;
    int taken;
    int missed;
    std::vector<WrongReading> wrong; // us, address, reading, drive's value
};

class ReadingCheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReadingCheckCases, PairsEachReadingWithWhatTheDriveSent)
{
    const Case& c = GetParam();
    const auto check = checkReadings(c.pair.recordBytes, c.pair.readings, c.pair.traceBytes, c.pair.answers);
    EXPECT_EQ(check.mismatch, "");
    EXPECT_EQ(check.taken, c.taken);
    EXPECT_EQ(check.missed, c.missed);
    ASSERT_EQ(check.wrong.size(), c.wrong.size());
    for (std::size_t i = 0; i < c.wrong.size(); ++i) {
        EXPECT_EQ(check.wrong[i].us, c.wrong[i].us) << i;
        EXPECT_EQ(check.wrong[i].address, c.wrong[i].address) << i;
        EXPECT_EQ(check.wrong[i].reading, c.wrong[i].reading) << i;
        EXPECT_EQ(check.wrong[i].driveValue, c.wrong[i].driveValue) << i;
        EXPECT_EQ(check.wrong[i].unasked, c.wrong[i].unasked) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReadingCheckCases,
    ::testing::Values(
        Case{"right",
             {{rx(0, 20), tx(11, 15), rx(20, 31), tx(31, 141)},
              {rd(20, 20, 15), rd(40, 31, 141)},
              {rx(1, 20), tx(12, 15), rx(21, 31), tx(32, 141)},
              {an(5, 0, 20, 15), an(25, 1, 31, 141)}},
             2,
             0,
             {}},
        Case{"wrong",
             {{rx(0, 20), tx(11, 141)}, {rd(20, 20, 141)}, {rx(1, 20), tx(12, 15)}, {an(5, 0, 20, 15)}},
             1,
             0,
             {{20000, 20, 141, 15}}},
        Case{"missed", {{rx(0, 20)}, {rd(20, 20, -1)}, {rx(1, 20), tx(30, 15)}, {an(5, 0, 20, 15)}}, 1, 1, {}},
        // The drive took the read and sent nothing: a reading is another exchange's byte, -1 is right.
        Case{"driveDropped",
             {{rx(0, 20), rx(20, 31), tx(22, 7)},
              {rd(20, 20, -1), rd(40, 31, 7)},
              {rx(1, 20), rx(21, 31)},
              {an(5, 0, 20, -1), an(25, 1, 31, -1)}},
             2,
             0,
             {{40000, 31, 7, -1}}},
        // Two bytes for one read: the program rightly reads -1, and the drive's value counts as missed.
        Case{"twoByteAnswer",
             {{rx(0, 31), tx(11, 141), tx(15, 141)}, {rd(20, 31, -1)}, {rx(1, 31)}, {an(5, 0, 31, 141)}},
             1,
             1,
             {}},
        // The answer to register 20 comes after its window and is taken as the answer to 31.
        Case{"lateAnswerLandsInTheNextRead",
             {{rx(0, 20), rx(20, 31), tx(25, 15)},
              {rd(20, 20, -1), rd(40, 31, 15)},
              {rx(1, 20), rx(21, 31)},
              {an(5, 0, 20, 15), an(25, 1, 31, 141)}},
             2,
             1,
             {{40000, 31, 15, 141}}},
        // A read the drive never took (a byte it got garbled): it sent nothing for it.
        Case{"readNotTaken", {{rx(0, 20)}, {rd(20, 20, 15)}, {rx(1, 20)}, {}}, 1, 0, {{20000, 20, 15, -1}}},
        // A write's value byte under 64 is no read; the read after it is byte 2 of both streams.
        Case{"aWritesValueIsNoRead",
             {{rx(0, 192 + 40), rx(20, 12), rx(40, 40)},
              {rd(60, 40, 12)},
              {rx(1, 192 + 40), rx(21, 12), rx(41, 40)},
              {an(45, 2, 40, 12)}},
             1,
             0,
             {}},
        // Noise after the read, taken for its answer: as wrong as another
        // exchange's byte, and said to be noise. A right reading beside noise is right.
        Case{"noiseTakenForTheAnswer",
             {{rx(0, 20), tx(5, 0), tx(12, 15), rx(20, 31), tx(25, 9), tx(32, 141)},
              {rd(20, 20, 0), rd(40, 31, 141)},
              {rx(1, 20), ns(5, 0), tx(12, 15), rx(21, 31), ns(25, 9), tx(32, 141)},
              {an(5, 0, 20, 15), an(25, 1, 31, 141)}},
             2,
             0,
             {{20000, 20, 0, 15, true}}},
        // A reading equal to noise that came after another read is not put down to noise.
        Case{"noiseOfAnotherRead",
             {{rx(0, 20), tx(5, 9), rx(20, 31), tx(32, 15)},
              {rd(20, 20, -1), rd(40, 31, 9)},
              {rx(1, 20), ns(5, 9), rx(21, 31), tx(32, 15)},
              {an(5, 0, 20, -1), an(25, 1, 31, 15)}},
             2,
             0,
             {{40000, 31, 9, 15, false}}},
        // Noise after a write is in no read's window.
        Case{"noiseAfterAWrite",
             {{rx(0, 192 + 22), tx(3, 0), rx(20, 1), rx(40, 22), tx(52, 1)},
              {rd(60, 22, 0)},
              {rx(1, 192 + 22), ns(3, 0), rx(21, 1), rx(41, 22), tx(52, 1)},
              {an(45, 2, 22, 1)}},
             1,
             0,
             {{60000, 22, 0, 1, false}}},
        // A record cut short by the program's end: the read without a reading is left out.
        Case{"recordEndsBeforeTheLastReading",
             {{rx(0, 20), rx(20, 31)},
              {rd(20, 20, 15)},
              {rx(1, 20), rx(21, 31)},
              {an(5, 0, 20, 15), an(25, 1, 31, 141)}},
             1,
             0,
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingCheck, RefusesToPairWhatDoesNotBelongTogether)
{
    const struct {
        const char* name;
        Pair pair;
        const char* says;
    } cases[] = {
        {"bytesDiffer", {{rx(0, 20), rx(20, 31)}, {}, {rx(0, 20), rx(20, 30)}, {}}, "differ at byte 1"},
        {"traceLonger", {{rx(0, 20)}, {}, {rx(0, 20), rx(20, 31)}, {}}, "holds 1 program bytes, the trace 2"},
        {"moreReadingsThanReads",
         {{rx(0, 20)}, {rd(20, 20, 15), rd(40, 20, 15)}, {rx(0, 20)}, {}},
         "2 readings for 1 reads"},
        {"readingOfAnotherRegister", {{rx(0, 20)}, {rd(20, 31, 15)}, {rx(0, 20)}, {}}, "names register 31"},
    };
    for (const auto& c : cases) {
        const auto check = checkReadings(c.pair.recordBytes, c.pair.readings, c.pair.traceBytes, c.pair.answers);
        EXPECT_NE(check.mismatch.find(c.says), std::string::npos) << c.name << ": " << check.mismatch;
    }
}

TEST(ReadingCheck, SaysWhatWasWrong)
{
    ReadingCheck check;
    check.taken = 3;
    check.missed = 1;
    check.wrong = {{52000, 12, 141, 8}, {90000, 31, 7, -1}, {95000, 20, 0, 15, true}};
    EXPECT_EQ(readingCheckText(check), "readings: 3 taken, 3 another exchange's byte, 1 answers missed\n"
                                       "52000: register 12 read 141, the drive sent 8\n"
                                       "90000: register 31 read 7, the drive sent nothing\n"
                                       "95000: register 20 read 0, the drive sent 15 (0 came unasked: noise)");
}

TEST(TraceFile, EachReaderKeepsItsOwnKindOfLine)
{
    const std::string path = testing::TempDir() + "kestra_reading_lines.txt";
    {
        std::ofstream out(path);
        out << "# a session\n"
               "1000 rx 20\n"
               "5167 an 0 20 15\n"
               "12000 tx 15\n"
               "13000 ns 0\n"
               "21000 rd 20 15\n"
               "22000 rx 31\n"
               "26167 an 1 31 -1\n"
               "43000 rd 31 -1\n"
               "44000 an 2 64 1\n" // no register
               "45000 rd 20 256\n" // no reading
               "46000 an 3 20\n";  // too short
    }
    const auto bytes = readTraceFile(path);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_TRUE(bytes[2].unasked); // the drive's side of the line, marked as noise
    EXPECT_FALSE(bytes[2].fromProgram);
    EXPECT_FALSE(bytes[1].unasked);
    const auto answers = readAnswers(path);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rxIndex, 1);
    EXPECT_EQ(answers[1].value, -1);
    const auto readings = readReadings(path);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].us, 21000);
    EXPECT_EQ(readings[0].reading, 15);
    EXPECT_EQ(readings[1].address, 31);
    EXPECT_EQ(readings[1].reading, -1);
    std::remove(path.c_str());
}

} // namespace
} // namespace kestra::sim
