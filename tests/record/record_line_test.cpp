// The lines of a line record: what each kind writes, that it reads back as
// written, and which lines a reader passes over.
#include "record/program_bytes.h"
#include "record/record_clock.h"
#include "record/record_file.h"
#include "record/record_line.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kestra::record {
namespace {

// Checks the text form of a line record and two helpers beside it, one giving program bytes their
// roles and one stamping times. Single lines go through formatLine and parseLine, which must undo
// each other. Whole texts go through parseRecordText, which sorts the lines that parse into
// separate lists for bytes, answers and readings. ProgramBytes carries state from one byte to the
// next, so its bytes must be fed in the order they were sent. The other checks are independent of
// one another.
TEST(RecordLine, EachKindIsWrittenAsTheLineAndReadsBackAsWritten)
{
    // The fields of a ByteLine are time, fromProgram, byte and unasked; unasked turns what would
    // be "tx" into "ns". The last time, 1234567890123, does not fit in 32 bits, so a narrower time
    // field would fail here.
    const struct {
        Line line;
        const char* text;
    } cases[] = {
        {ByteLine{1000, true, 203}, "1000 rx 203"},
        {ByteLine{52300, false, 0}, "52300 tx 0"},
        {ByteLine{7, false, 255}, "7 tx 255"},
        {ByteLine{9000, false, 0, true}, "9000 ns 0"},
        {ByteLine{9001, false, 255, true}, "9001 ns 255"},
        {AnswerLine{5167, 0, 20, 15}, "5167 an 0 20 15"},
        {AnswerLine{26167, 1, 31, -1}, "26167 an 1 31 -1"},
        {ReadingLine{21000, 20, 15}, "21000 rd 20 15"},
        {ReadingLine{43000, 63, -1}, "43000 rd 63 -1"},
        {ReadingLine{1234567890123, 0, 255}, "1234567890123 rd 0 255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLine(c.line), c.text);
        const auto parsed = parseLine(c.text);
        ASSERT_TRUE(parsed) << c.text;
        // Writing the parsed line again compares all its printed fields at once; the index check
        // below adds that it came back as the same alternative of the variant.
        EXPECT_EQ(formatLine(*parsed), c.text);
        EXPECT_EQ(parsed->index(), c.line.index()) << c.text;
    }
    EXPECT_EQ(commentLine("a session"), "# a session");
}

TEST(RecordLine, BlanksAroundAndBetweenTheFieldsAreNoneOfTheLine)
{
    // The trailing \r is what a file with CRLF line ends leaves once it is split at \n. It must
    // not count as part of the number 20 or as a further field.
    const auto parsed = parseLine("  1000\trx   20\r");
    ASSERT_TRUE(parsed);
    const auto* byte = std::get_if<ByteLine>(&*parsed);
    ASSERT_TRUE(byte);
    EXPECT_EQ(byte->us, 1000);
    EXPECT_TRUE(byte->fromProgram);
    EXPECT_EQ(byte->byte, 20);
}

TEST(RecordLine, AnUnaskedByteIsTheDrivesSideOfTheLineAndToldFromAnAnswer)
{
    // "ns" leaves fromProgram false just as "tx" does, so code that looks at the direction alone
    // takes both for the drive's bytes; unasked is what separates them.
    const struct {
        const char* text;
        bool fromProgram;
        bool unasked;
    } cases[] = {{"1000 rx 7", true, false}, {"1000 tx 7", false, false}, {"1000 ns 7", false, true}};
    for (const auto& c : cases) {
        const auto parsed = parseLine(c.text);
        ASSERT_TRUE(parsed) << c.text;
        const auto* byte = std::get_if<ByteLine>(&*parsed);
        ASSERT_TRUE(byte) << c.text;
        EXPECT_EQ(byte->fromProgram, c.fromProgram) << c.text;
        EXPECT_EQ(byte->unasked, c.unasked) << c.text;
        EXPECT_EQ(byte->byte, 7) << c.text;
    }
    // A file's unasked bytes are kept with the other bytes, in the order of the file.
    const RecordLines lines = parseRecordText("1000 rx 20\n3000 ns 0\n12000 tx 15\n");
    ASSERT_EQ(lines.bytes.size(), 3u);
    EXPECT_TRUE(lines.bytes[1].unasked);
    EXPECT_FALSE(lines.bytes[2].unasked);
}

TEST(RecordLine, LinesOfNoKindOrWithANumberOutOfItsRangeArePassedOver)
{
    // Several entries sit one step outside a range whose edge is accepted elsewhere: register 63
    // and reading -1 parse, 64 and -2 do not.
    for (const char* text : {
             "",
             "# 1000 rx 20",
             "garbage",
             "1000 rx",
             "1000 rx 256",
             "1000 tx -1",
             "1000 ns 256",
             "1000 ns",
             "1000 ns 1 2",
             "1000 rx 20 30",    // one number too many
             "1000 rx 20 junk",  // a word after the byte
             "1000 rx 0x14",     // not a decimal number
             "1000 zz 20",       // no such kind
             "x rx 20",          // no time
             "44000 an 2 64 1",  // no register 64
             "46000 an 3 20",    // too short
             "46000 an -1 20 5", // no byte before the first
             "45000 rd 20 256",  // no reading 256
             "45000 rd 20 -2",
             "45000 rd 99 5",
             "1093000 rd 27 x",
         })
        EXPECT_FALSE(parseLine(text)) << '"' << text << '"';
}

TEST(RecordFile, KeepsEachKindOfLineInTheOrderOfTheFile)
{
    // The last line has no newline and must still be kept. The comment and the garbage line leave
    // no entry and do not stop the reading.
    const RecordLines lines = parseRecordText("# kestra line record\n"
                                              "1000 rx 20\n"
                                              "5167 an 0 20 15\n"
                                              "12000 tx 15\n"
                                              "21000 rd 20 15\n"
                                              "22000 rx 31\n"
                                              "garbage\n"
                                              "26167 an 1 31 -1\n"
                                              "43000 rd 31 -1");
    // An ASSERT, as the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.bytes.size(), 3u);
    EXPECT_EQ(formatLine(lines.bytes[0]), "1000 rx 20");
    EXPECT_EQ(formatLine(lines.bytes[1]), "12000 tx 15");
    EXPECT_EQ(formatLine(lines.bytes[2]), "22000 rx 31");
    ASSERT_EQ(lines.answers.size(), 2u);
    EXPECT_EQ(formatLine(lines.answers[1]), "26167 an 1 31 -1");
    ASSERT_EQ(lines.readings.size(), 2u);
    EXPECT_EQ(formatLine(lines.readings[0]), "21000 rd 20 15");
    EXPECT_EQ(formatLine(lines.readings[1]), "43000 rd 31 -1");

    // A file that cannot be found reads as a record without bytes.
    EXPECT_TRUE(readRecordFile(testing::TempDir() + "kestra_no_such_record.txt").bytes.empty());
}

TEST(ProgramBytes, AWriteIsItsCommandAndTheByteAfterItWhateverThatByteIs)
{
    using Role = ProgramByte::Role;
    // One continuous stream, not separate cases: a row's role depends on the row before it. A
    // write command is 192 plus the address, so 203 addresses 11. The 12 after 207 is a value for
    // 15, not a read of 12, and the second 255 is the value for 63, not another command.
    const struct {
        std::uint8_t byte;
        Role role;
        int address;
    } bytes[] = {
        {203, Role::WriteCommand, 11}, {50, Role::WriteValue, 11},
        {11, Role::Read, 11},          {2, Role::Read, 2},
        {100, Role::Other, -1},        {207, Role::WriteCommand, 15},
        {12, Role::WriteValue, 15},    {63, Role::Read, 63},
        {64, Role::Other, -1},         {255, Role::WriteCommand, 63},
        {255, Role::WriteValue, 63},   {191, Role::Other, -1},
    };
    // Made once outside the loop, because it must remember a pending command between calls.
    ProgramBytes roles;
    for (const auto& b : bytes) {
        const ProgramByte got = roles.next(b.byte);
        EXPECT_EQ(got.role, b.role) << "byte " << int{b.byte};
        EXPECT_EQ(got.address, b.address) << "byte " << int{b.byte};
        // Asked after next(), so it is true just after a command and false again once the value
        // has been taken.
        EXPECT_EQ(roles.awaitingValue(), b.role == Role::WriteCommand) << "byte " << int{b.byte};
    }
}

TEST(RecordClock, IsTheMonotonicClockOfTheSystem)
{
    // Two processes stamp one session: the program with steady_clock, the simulator as it likes.
    timespec before{};
    // The stamp is taken between two readings of the same clock, so it must lie between them; a
    // clock with another starting point would fall outside.
    clock_gettime(CLOCK_MONOTONIC, &before);
    const std::int64_t stamped = monotonicMicroseconds();
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The LL factor keeps the product in 64 bits: 5000 seconds are already 5000000000
    // microseconds. Dividing the nanoseconds rounds down, and the 1 added to the upper bound
    // leaves room for a stamp rounded up.
    EXPECT_GE(stamped, before.tv_sec * 1000000LL + before.tv_nsec / 1000);
    EXPECT_LE(stamped, after.tv_sec * 1000000LL + after.tv_nsec / 1000 + 1);
}

} // namespace
} // namespace kestra::record
