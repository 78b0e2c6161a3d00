// The drive on a made-up clock: no thread, no pseudo-terminal, every time exact.
#include "simulator/simulated_drive.h"

#include "simulator/command_interpreter.h"

#include "drive/drive_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>

namespace kestra::sim {
namespace {

// Ten bits at 2400 baud take 4166.67 us. A byte counts as received once its last bit is in, so
// times below are counted in whole bytes on the wire.
constexpr std::int64_t Line = ByteLine::ByteUs;         // one byte on the wire
// Ten bits in microseconds over the baud rate. The integer division cuts it to 4166, so a
// four-character timeout is 16664 us.
constexpr std::int64_t CharacterUs = 10'000'000 / 2400; // the 16550's character time
// One byte time for the request, 3 ms of latency, one byte time for the answer: with a byte at
// 4167 us that is 11334 us after the send. The 3000 has to match the latencyMs that quietDrive()
// sets, or the expected times built on it shift.
constexpr std::int64_t AnsweredUs = 2 * Line + 3000;    // a read's answer is complete, at the default latency

// A byte the program can read and the moment it can first read it. The defaulted comparison covers
// both fields, so comparing two lists of these checks times, values, order and count at once.
struct Readable {
    std::int64_t us;
    int value;
    bool operator==(const Readable&) const = default;
};

// Lets a failed comparison print as 15@11334, value first and then microseconds, instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Readable& r) { return out << r.value << "@" << r.us; }

// The time is when the program starts sending, so the drive has the byte one Line later. Lists of
// these must be in rising time order, since run() looks no further than the next one.
struct Sent {
    std::int64_t us;
    int byte;
};

// Hands the program's bytes over at their times and follows nextUs() from
// event to event up to untilUs, as a caller in virtual time does.
std::vector<Readable> run(SimulatedDrive& drive, const std::vector<Sent>& sends, std::int64_t untilUs)
{
    std::vector<Readable> out;
    // Moves the drive's clock to the given time and keeps what became readable on the way. Each
    // byte carries its own time, so a coarse step would not blur the results.
    auto take = [&](std::int64_t us) {
        for (const auto& b : drive.toProgram(us))
            out.push_back({b.us, b.value});
    };
    std::size_t next = 0;
    for (;;) {
        std::optional<std::int64_t> due = drive.nextUs();
        // A send goes first when it falls on the same microsecond as a drive event or when the
        // drive has nothing due. Nothing is lost by that: take() brings the drive up to the send's
        // time before the byte is handed over, so bytes due at that moment are collected first.
        if (next < sends.size() && (!due || sends[next].us <= *due)) {
            take(sends[next].us);
            drive.fromProgram(sends[next].us, static_cast<std::uint8_t>(sends[next].byte));
            ++next;
            continue;
        }
        // The limit is looked at only when no send is ready, so untilUs should lie after the last
        // send. With a send still to come, an idle drive does not end the loop.
        if (!due || *due > untilUs)
            break;
        take(*due);
    }
    // Brings the clock to untilUs even when the last event was earlier, so a second run() on the
    // same drive, or a command given between two runs, starts from a known time.
    take(untilUs);
    return out;
}

// An instant receive path and 3 ms latency are what the expected times assume unless a test sets
// something else. The seed decides the random parts, so a test that names one gets the same run
// each time.
SimulatedDrive quietDrive(std::uint32_t seed = 1)
{
    return SimulatedDrive(SimulatorOptions{.linkPath = {}, .latencyMs = 3, .tracePath = {}, .quiet = true}, seed);
}

// Follows one read of register 20 through its stages: byte in at the drive, answer off the wire,
// answer readable. The first two times are the same on the three paths; only the last depends on
// the path. On the 16550 it is 11334 + 16664 = 27998 us.
TEST(SimulatedDrive, AReadIsAnsweredAtItsMicrosecondOnEveryReceivePath)
{
    struct Case {
        const char* path;
        std::int64_t readableUs;
    };
    const Case cases[] = {
        {"instant", AnsweredUs},
        {"delay:30", AnsweredUs + 30000},
        {"16550", AnsweredUs + 4 * CharacterUs}, // the FIFO's character timeout
    };
    for (const auto& c : cases) {
        SimulatedDrive drive = quietDrive();
        drive.setReceivePath(*parseReceivePath(c.path));
        drive.fromProgram(0, 20);
        EXPECT_EQ(drive.nextUs(), Line) << c.path; // the drive has the byte
        EXPECT_TRUE(drive.toProgram(Line).empty()) << c.path;
        EXPECT_EQ(drive.nextUs(), AnsweredUs) << c.path; // the answer is off the wire
        // One microsecond early there must be nothing, and the next event must be exactly the
        // readable time. On the delayed paths this step also takes the drive past the wire event,
        // so nextUs() has moved on to the hand-over.
        EXPECT_TRUE(drive.toProgram(c.readableUs - 1).empty()) << c.path;
        EXPECT_EQ(drive.nextUs(), c.readableUs) << c.path;
        const auto got = drive.toProgram(c.readableUs);
        ASSERT_EQ(got.size(), 1u) << c.path;
        EXPECT_EQ(got[0].us, c.readableUs) << c.path;
        EXPECT_EQ(got[0].value, 15) << c.path;
        // With the answer handed over and no fault set, nothing is scheduled. This empty value is
        // what lets run() end before its limit.
        EXPECT_FALSE(drive.nextUs()) << c.path;
    }
}

// The adapter's phase is not known in advance, so the test checks bounds: an answer is readable
// from the moment it is off the wire until less than one 16 ms period later. Comparing whole lists
// then shows that the seed alone fixes the exact times.
TEST(SimulatedDrive, AUsbAdapterHoldsTheAnswerForAPhaseTheSeedDecides)
{
    auto answers = [](std::uint32_t seed) {
        SimulatedDrive drive = quietDrive(seed);
        drive.setReceivePath({ReceivePathSetting::Kind::Usb, 16});
        return run(drive, {{0, 20}, {40000, 20}, {80000, 20}, {120000, 20}}, 200000);
    };
    const auto first = answers(7);
    ASSERT_EQ(first.size(), 4u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The earliest possible time for read i: it was sent at i * 40 ms. For i = 2 that is 80000
        // + 11334 = 91334 us, so the answer has to come before 107334.
        const std::int64_t off = static_cast<std::int64_t>(i) * 40000 + AnsweredUs;
        EXPECT_GE(first[i].us, off) << i;
        EXPECT_LT(first[i].us, off + 16000) << i;
    }
    EXPECT_EQ(answers(7), first); // the same seed, the same run
    EXPECT_NE(answers(8), first);
}

// One row is a fresh drive, the commands given before its clock starts, the bytes sent, and the
// complete outcome. The name also becomes the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct FaultCase {
    const char* name;
    std::vector<std::string> commands;
    std::vector<Sent> sends;
    std::vector<Readable> readable;
    std::vector<AnswerEntry> answered; // rxIndex, address and value are compared
};

class SimulatedDriveFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimulatedDriveFaults, TheProgramSeesExactlyWhatTheFaultMakes)
{
    const FaultCase& c = GetParam();
    SimulatedDrive drive = quietDrive();
    for (const auto& command : c.commands)
        ASSERT_EQ(drive.command(command), "ok") << command;
    // The run lasts a full second, past the last expected byte of the rows, so an extra copy or a
    // stray echo makes the lists differ instead of going unseen.
    EXPECT_EQ(run(drive, c.sends, 1000000), c.readable);
    const auto& answered = drive.answers();
    ASSERT_EQ(answered.size(), c.answered.size());
    for (std::size_t i = 0; i < answered.size(); ++i) {
        // The index counts the program's bytes, writes included. Nothing is dropped or cleared in
        // these rows, so it is also the index into c.sends, which the time check below relies on.
        // The us given in the rows is a plain 0 and is not compared.
        EXPECT_EQ(answered[i].rxIndex, c.answered[i].rxIndex) << i;
        EXPECT_EQ(answered[i].address, c.answered[i].address) << i;
        EXPECT_EQ(answered[i].value, c.answered[i].value) << i;
        // The firmware takes a read as its byte is in.
        EXPECT_EQ(answered[i].us, c.sends[answered[i].rxIndex].us + Line) << i;
    }
}

// 192 sets the top two bits and leaves the low six for the address, giving 214. A read is the bare
// address, under 64. The byte after a write command is its value, whatever its size.
constexpr int W22 = 192 + 22; // the command byte of a write to register 22

// Each row lists commands, sends, readable bytes and logged answers. In echoAtOnce the command
// byte is in at one Line and its echo is complete at two. In outlierEverySecondRead the read at
// 50000 is answered 30 ms late, at 50000 + 11334 + 30000 = 91334, while its neighbours are on
// time. In latencySchedule, 2:9,1:28,5 means two reads at 9 ms, one at 28, and 5 ms from then on.
// A logged value of -1 means the read was taken but nothing was sent, as when busy loses it.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatedDriveFaults,
    ::testing::Values(
        FaultCase{"echoAtOnce", {"echo on"}, {{0, W22}, {20000, 1}}, {{2 * Line, W22}, {20000 + 2 * Line, 1}}, {}},
        FaultCase{"echoLate",
                  {"echo 5"},
                  {{0, W22}, {20000, 1}, {40000, 22}},
                  {{2 * Line + 5000, W22}, {20000 + 2 * Line + 5000, 1}, {40000 + AnsweredUs, 1}},
                  {{0, 2, 22, 1}}},
        FaultCase{"outlierEverySecondRead",
                  {"outlier 2 30"},
                  {{0, 20}, {50000, 20}, {100000, 20}},
                  {{AnsweredUs, 15}, {50000 + AnsweredUs + 30000, 15}, {100000 + AnsweredUs, 15}},
                  {{0, 0, 20, 15}, {0, 1, 20, 15}, {0, 2, 20, 15}}},
        // The late answer is still to go when the next read comes: that read is lost.
        FaultCase{"busyAfterALateAnswer",
                  {"outlier 2 40", "busy on"},
                  {{0, 20}, {20000, 31}, {40000, 20}, {80000, 20}},
                  {{AnsweredUs, 15}, {20000 + AnsweredUs + 40000, 141}, {80000 + AnsweredUs + 40000, 15}},
                  {{0, 0, 20, 15}, {0, 1, 31, 141}, {0, 2, 20, -1}, {0, 3, 20, 15}}},
        FaultCase{"doubleBackToBack",
                  {"double on"},
                  {{0, 31}},
                  {{AnsweredUs, 141}, {AnsweredUs + Line, 141}},
                  {{0, 0, 31, 141}}},
        FaultCase{"doubleSecondByteLater",
                  {"double 10"},
                  {{0, 31}},
                  {{AnsweredUs, 141}, {AnsweredUs + 10000 + Line, 141}},
                  {{0, 0, 31, 141}}},
        FaultCase{"doubleSecondByteOneMsLater",
                  {"double 1"},
                  {{0, 31}},
                  {{AnsweredUs, 141}, {AnsweredUs + 1000 + Line, 141}},
                  {{0, 0, 31, 141}}},
        // A 16550 waits out its character timeout after the late second byte and reports both together.
        FaultCase{
            "doubleLaterThrough16550",
            {"double 10", "path 16550"},
            {{0, 31}},
            {{AnsweredUs + 10000 + Line + 4 * CharacterUs, 141}, {AnsweredUs + 10000 + Line + 4 * CharacterUs, 141}},
            {{0, 0, 31, 141}}},
        FaultCase{"latencySchedule",
                  {"schedule 2:9,1:28,5"},
                  {{0, 20}, {50000, 20}, {100000, 20}, {150000, 20}},
                  {{2 * Line + 9000, 15},
                   {50000 + 2 * Line + 9000, 15},
                   {100000 + 2 * Line + 28000, 15},
                   {150000 + 2 * Line + 5000, 15}},
                  {{0, 0, 20, 15}, {0, 1, 20, 15}, {0, 2, 20, 15}, {0, 3, 20, 15}}},
        FaultCase{"silentEveryNthEndsWithSilentOff",
                  {"silent every 1", "silent off"},
                  {{0, 20}},
                  {{AnsweredUs, 15}},
                  {{0, 0, 20, 15}}},
        FaultCase{"silentReadsAreTakenAndAnsweredWithNothing",
                  {"silent every 2"},
                  {{0, 20}, {50000, 20}},
                  {{AnsweredUs, 15}},
                  {{0, 0, 20, 15}, {0, 1, 20, -1}}},
        FaultCase{"clearEndsEveryFault",
                  {"silent on", "double 5", "late 50", "outlier 1 9", "busy on", "schedule 9:40,30", "echo 3",
                   "noise random 5 burst 3", "repeat 30", "spread 100 200", "decel 1", "clear"},
                  {{0, W22}, {20000, 1}, {40000, 22}},
                  {{40000 + AnsweredUs, 1}},
                  {{0, 2, 22, 1}}},
        // An echo far later than the program's give-up, 400 ms after its byte is in.
        FaultCase{"echo400msLate",
                  {"echo 400"},
                  {{0, W22}, {20000, 1}},
                  {{Line + 400000 + Line, W22}, {20000 + Line + 400000 + Line, 1}},
                  {}},
        // The drive sends its bytes in the order it queued them: the read's answer follows the late echoes.
        FaultCase{"aReadsAnswerFollowsALateEcho",
                  {"echo 400"},
                  {{0, W22}, {20000, 1}, {40000, 22}},
                  {{Line + 400000 + Line, W22}, {20000 + Line + 400000 + Line, 1}, {20000 + 400000 + 3 * Line, 1}},
                  {{0, 2, 22, 1}}},
        FaultCase{"busyLosesAReadWhileALateEchoIsToGo",
                  {"echo 400", "busy on"},
                  {{0, W22}, {20000, 1}, {40000, 22}},
                  {{Line + 400000 + Line, W22}, {20000 + Line + 400000 + Line, 1}},
                  {{0, 2, 22, -1}}},
        FaultCase{"repeatAfter100ms",
                  {"repeat 100"},
                  {{0, 20}},
                  {{AnsweredUs, 15}, {AnsweredUs + 100000 + Line, 15}},
                  {{0, 0, 20, 15}}},
        FaultCase{"repeatEverySecondRead",
                  {"repeat every 2 50"},
                  {{0, 20}, {200000, 31}, {400000, 20}, {600000, 31}},
                  {{AnsweredUs, 15},
                   {200000 + AnsweredUs, 141},
                   {200000 + AnsweredUs + 50000 + Line, 141},
                   {400000 + AnsweredUs, 15},
                   {600000 + AnsweredUs, 141},
                   {600000 + AnsweredUs + 50000 + Line, 141}},
                  {{0, 0, 20, 15}, {0, 1, 31, 141}, {0, 2, 20, 15}, {0, 3, 31, 141}}},
        // The next read comes before the copy is out: the copy lands in its
        // window, ahead of its answer, which follows it.
        FaultCase{"theCopyLandsAheadOfTheNextAnswer",
                  {"repeat 100"},
                  {{0, 20}, {40000, 31}},
                  {{AnsweredUs, 15},
                   {AnsweredUs + 100000 + Line, 15},
                   {AnsweredUs + 100000 + 2 * Line, 141},
                   {40000 + AnsweredUs + 100000 + Line, 141}},
                  {{0, 0, 20, 15}, {0, 1, 31, 141}}},
        FaultCase{"busyLosesAReadWhileACopyIsToGo",
                  {"repeat 100", "busy on"},
                  {{0, 20}, {40000, 31}},
                  {{AnsweredUs, 15}, {AnsweredUs + 100000 + Line, 15}},
                  {{0, 0, 20, 15}, {0, 1, 31, -1}}},
        FaultCase{
            "repeatOffEndsIt", {"repeat every 1 100", "repeat off"}, {{0, 20}}, {{AnsweredUs, 15}}, {{0, 0, 20, 15}}},
        // A late answer whose copy comes later still, through a 16550's character timeout.
        FaultCase{
            "repeatOfALateAnswerThrough16550",
            {"late 30", "repeat 60", "path 16550"},
            {{0, 20}},
            {{AnsweredUs + 30000 + 4 * CharacterUs, 15}, {AnsweredUs + 30000 + 60000 + Line + 4 * CharacterUs, 15}},
            {{0, 0, 20, 15}}},
        // The value byte of a write is no read, though it is under 64.
        FaultCase{"aWritesValueIsNoRead",
                  {},
                  {{0, 192 + 40}, {20000, 12}, {40000, 40}},
                  {{40000 + AnsweredUs, 12}},
                  {{0, 2, 40, 12}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedDrive, ARestartingDriveTakesReadsAndSendsNothing)
{
    // The clock is started at 0 before the power cycle, so the read at 10000 falls 10 ms into the
    // restart and the one at 1200000 well after it. Both runs use the same drive, since the
    // recovery is part of what is tested.
    SimulatedDrive drive = quietDrive();
    drive.toProgram(0);
    drive.powerCycle();
    EXPECT_TRUE(run(drive, {{10000, 20}}, 100000).empty());
    // The read is still logged as taken. The -1 tells a silent drive apart from a read that never
    // arrived, which would leave no entry.
    ASSERT_EQ(drive.answers().size(), 1u);
    EXPECT_EQ(drive.answers()[0].value, -1);
    // The model runs on the same clock: a second later the drive is back.
    EXPECT_EQ(run(drive, {{1200000, 20}}, 1300000), (std::vector<Readable>{{1200000 + AnsweredUs, 15}}));
}

TEST(SimulatedDrive, TheModelRunsOnTheCallersClock)
{
    // The model moves only when toProgram() is given a later time, so the registers are set at 0
    // and read at chosen moments. At 150 Hz/s the drive is at 30 Hz after 0.2 s, and 30 / 6.25 =
    // 4.8 reads as 5. It reaches 50 Hz after a third of a second, and 50 / 6.25 is exactly 8.
    SimulatedDrive drive = quietDrive();
    drive.toProgram(0);
    drive.setRegister(14, TurnOnCode);
    // 15 is also what an untouched drive answers for register 20. Writing it states the rate that
    // the expected counts depend on.
    drive.setRegister(20, 15); // 150 Hz/s
    drive.setRegister(11, 50);
    drive.toProgram(200000);
    EXPECT_EQ(drive.registerValue(12), 5); // 30 Hz after 0.2 s, 6.25 Hz a count
    drive.toProgram(2000000);
    EXPECT_EQ(drive.registerValue(12), 8); // 50 Hz
}

TEST(SimulatedDrive, ADroppedLineLosesWhatIsUnderWayAndComesBack)
{
    SimulatedDrive drive = quietDrive();
    drive.fromProgram(0, 20);
    // The byte is in at one Line, and with 3 ms latency the answer would start 2 ms after this
    // point. The drop therefore hits a read that is taken but not yet answered on the wire.
    drive.toProgram(Line + 1000); // the drive has the read, its answer is not out yet
    EXPECT_EQ(drive.command("drop"), "ok");
    // Covers two losses in one run: the answer that was pending at the drop, and a read sent while
    // the line is unplugged. Neither may give a byte, then or after the restore.
    EXPECT_TRUE(run(drive, {{20000, 31}}, 100000).empty());
    EXPECT_EQ(drive.command("restore"), "ok");
    EXPECT_EQ(run(drive, {{200000, 31}}, 300000), (std::vector<Readable>{{200000 + AnsweredUs, 141}}));
    // The byte sent while unplugged never reached the line, so the next read is the second byte.
    ASSERT_EQ(drive.answers().size(), 2u);
    EXPECT_EQ(drive.answers()[1].rxIndex, 1);
}

TEST(SimulatedDrive, TheTraceFileHoldsBytesAndAnswers)
{
    const std::string path = testing::TempDir() + "kestra_simulated_drive_trace.txt";
    SimulatedDrive drive = quietDrive();
    std::string error;
    ASSERT_TRUE(drive.openTrace(path, &error)) << error;
    // Silencing the second read gives the file both kinds of answer line: one with a value and one
    // with -1. It also leaves three bytes, not four, on the line.
    drive.command("silent every 2");
    run(drive, {{0, 20}, {30000, 31}}, 100000);
    // The file is read back only after it has been closed, so that all its lines are in it.
    drive.closeTrace();
    const auto bytes = readTraceFile(path);
    ASSERT_EQ(bytes.size(), 3u); // two reads, one answer
    EXPECT_EQ(programBytes(bytes), (std::vector<std::uint8_t>{20, 31}));
    const auto answers = readAnswers(path);
    ASSERT_EQ(answers.size(), 2u);
    // The time on an answer line is when the drive had the request, not when the answer went out:
    // the send time plus one Line. For the second read, sent at 30000, that is 34167 with a byte
    // at 4167 us.
    EXPECT_EQ(formatAnswerLine(answers[0]), std::to_string(Line) + " an 0 20 15");
    EXPECT_EQ(formatAnswerLine(answers[1]), std::to_string(30000 + Line) + " an 1 31 -1");
    std::remove(path.c_str());
}

// Noise does not queue behind the drive's own bytes. The echo is set to start 400 ms after its
// byte is in, and noise ordered at 100 ms goes out at once, back to back. A read's answer in the
// same place would wait for the echo.
TEST(SimulatedDrive, NoiseIsMarkedUnaskedInTheTraceAndItsFileAndGoesOutAheadOfALateEcho)
{
    const std::string path = testing::TempDir() + "kestra_simulated_drive_noise.txt";
    SimulatedDrive drive = quietDrive();
    ASSERT_TRUE(drive.openTrace(path, nullptr));
    ASSERT_EQ(drive.command("echo 400"), "ok");
    run(drive, {{0, W22}}, 100000); // its echo is to start 400 ms after the byte is in
    ASSERT_EQ(drive.command("noise 7 0"), "ok");
    EXPECT_EQ(run(drive, {}, 600000),
              (std::vector<Readable>{{100000 + Line, 7}, {100000 + 2 * Line, 0}, {Line + 400000 + Line, W22}}));
    drive.closeTrace();
    // The trace in memory and the one read back from the file must agree. Entry 0 is the program's
    // byte, 1 and 2 are the noise, 3 is the echo. The size is asserted first because the indexes
    // depend on it.
    for (const auto& bytes : {drive.trace(), readTraceFile(path)}) {
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_TRUE(bytes[1].unasked && bytes[2].unasked);
        EXPECT_FALSE(bytes[3].unasked); // the echo is the drive's
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Noise is written as ns and the drive's own bytes as tx, so a reader of the file can tell
    // them apart. The time in front is when the byte became readable.
    EXPECT_NE(text.find(std::to_string(100000 + Line) + " ns 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(Line + 400000 + Line) + " tx " + std::to_string(W22)), std::string::npos)
        << text;
    std::remove(path.c_str());
}

TEST(SimulatedDrive, AnswersCountTheBytesOfTheTraceTheyAreKeptWith)
{
    const std::string path = testing::TempDir() + "kestra_simulated_drive_cleared.txt";
    SimulatedDrive drive = quietDrive();
    ASSERT_TRUE(drive.openTrace(path, nullptr));
    run(drive, {{0, 20}, {30000, 20}}, 60000);
    // Clearing empties the trace and the answers in memory and starts their index again at 0, but
    // the open file keeps its lines and its own count. The run before it ends at 60000, after the
    // second answer at 41334, so nothing is in flight when the trace is cleared.
    drive.clearTrace();
    run(drive, {{90000, 31}}, 150000);
    drive.closeTrace();
    ASSERT_EQ(drive.answers().size(), 1u);
    EXPECT_EQ(drive.answers()[0].rxIndex, 0); // the first program byte of trace()
    EXPECT_EQ(programBytes(drive.trace()), (std::vector<std::uint8_t>{31}));
    const auto inFile = readAnswers(path);
    ASSERT_EQ(inFile.size(), 3u);
    // The same answer has index 0 in memory and 2 in the file. Each index fits the bytes it is
    // kept with, so answers from one must not be paired with bytes from the other.
    EXPECT_EQ(inFile[2].rxIndex, 2); // the file holds all three bytes
    std::remove(path.c_str());
}

// The readable bytes of a drive left to itself from 0 to untilUs (its clock starting at 0).
std::vector<Readable> alone(SimulatedDrive& drive, std::int64_t untilUs)
{
    // Without this first time, noise would have no start to count from: it is counted from the
    // clock's first time, not from when it was set.
    drive.toProgram(0);
    return run(drive, {}, untilUs);
}

// Gives the noise of a fresh drive with no reads in it. The checks here are EXPECT and not ASSERT
// because a function that returns a value cannot use the fatal form.
std::vector<Readable> noiseFor(const std::string& command, std::uint32_t seed, std::int64_t untilUs,
                               const char* path = "instant")
{
    SimulatedDrive drive = quietDrive(seed);
    EXPECT_EQ(drive.command(std::string("path ") + path), "ok");
    EXPECT_EQ(drive.command(command), "ok") << command;
    return alone(drive, untilUs);
}

TEST(SimulatedDriveRandomNoise, GapsAverageTheMeanAndVaryAsExponentialGapsDo)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const auto bytes = noiseFor("noise random 20", seed, 40'000'000); // 40 s: about 2000 bytes
        // 40 s at a mean of 20 ms gives about 2000 bytes. With random gaps that count varies by
        // about its square root, 45, so the limits of 400 either way catch a wrong rate and not an
        // unlucky seed.
        ASSERT_GT(bytes.size(), 1600u) << seed;
        ASSERT_LT(bytes.size(), 2400u) << seed;
        std::vector<double> gaps;
        for (std::size_t i = 1; i < bytes.size(); ++i)
            gaps.push_back(static_cast<double>(bytes[i].us - bytes[i - 1].us));
        double mean = 0;
        for (const double g : gaps)
            mean += g / static_cast<double>(gaps.size());
        // The average of 2000 such gaps varies by about 20000 / sqrt(2000), or 450 us, so a
        // tolerance of 2000 is more than four times that.
        EXPECT_NEAR(mean, 20000, 2000) << seed;
        // An exponential gap's spread is its mean; a fixed or uniform one's far less.
        double variance = 0;
        for (const double g : gaps)
            variance += (g - mean) * (g - mean) / static_cast<double>(gaps.size());
        // Gaps spread evenly from 0 to twice the mean would have a deviation of 0.58 of the mean,
        // and fixed gaps none. The factor 0.7 lies between those and the exponential's 1.
        EXPECT_GT(std::sqrt(variance), 0.7 * mean) << seed;
        // Single bytes, so no two closer than the wire allows, and many far apart.
        EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), Line) << seed;
        // About one exponential gap in 150 is longer than five means, so some 13 are expected
        // here. Evenly spread gaps would end at two means.
        EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()), 5 * 20000) << seed;
        // Random values: most of the 256 show up.
        std::set<int> values;
        for (const auto& b : bytes)
            values.insert(b.value);
        EXPECT_GT(values.size(), 200u) << seed;
    }
}

TEST(SimulatedDriveRandomNoise, TheSeedDecidesTimesAndValues)
{
    const auto first = noiseFor("noise random 30 burst 3", 5, 3'000'000);
    // Two empty runs would compare equal, so the run must hold bytes before the comparison means
    // anything.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(noiseFor("noise random 30 burst 3", 5, 3'000'000), first);
    EXPECT_NE(noiseFor("noise random 30 burst 3", 6, 3'000'000), first);
}

TEST(SimulatedDriveRandomNoise, AChosenByteIsEveryNoiseByte)
{
    // 0 is tried because it must count as a chosen byte and not as no choice, which the options
    // express as an empty optional. 7 and 255 cover an ordinary value and the top of the range.
    for (const int value : {0, 7, 255}) {
        const auto bytes = noiseFor("noise random 10 burst 4 byte " + std::to_string(value), 3, 3'000'000);
        // Makes sure the loop below has bytes to check. That loop uses ASSERT so that a wrong
        // value is reported once and not for hundreds of bytes.
        ASSERT_GT(bytes.size(), 200u) << value;
        for (const auto& b : bytes)
            ASSERT_EQ(b.value, value) << b;
    }
}

// Each burst is 1 to N bytes back to back. Bursts far apart (a mean of ten
// minutes) so that one burst is never run into the next.
TEST(SimulatedDriveRandomNoise, BurstsAreOneToNBytesBackToBack)
{
    std::set<std::size_t> sizes;
    // One drive per seed and one burst per drive. The seeds are fixed, so the set of sizes found
    // at the end is the same on each run.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SimulatedDrive drive = quietDrive(seed);
        drive.toProgram(0);
        ASSERT_EQ(drive.command("noise random 600000 burst 4"), "ok");
        std::vector<ReceivePath::Byte> burst;
        // An event need not bring a readable byte: it may only be a step on the way to one. The
        // loop follows events until the first byte is out, which crosses minutes of virtual time
        // in a few steps.
        while (burst.empty()) {
            const auto next = drive.nextUs();
            ASSERT_TRUE(next) << seed; // random noise always has a next burst
            burst = drive.toProgram(*next);
        }
        const std::int64_t firstUs = burst.front().us;
        // A burst of four ends three Lines after its first byte. Looking ten Lines ahead leaves
        // room for a fifth byte to show up and fail the size check.
        const auto rest = drive.toProgram(firstUs + 10 * Line);
        burst.insert(burst.end(), rest.begin(), rest.end());
        ASSERT_GE(burst.size(), 1u);
        ASSERT_LE(burst.size(), 4u) << seed;
        for (std::size_t i = 1; i < burst.size(); ++i)
            EXPECT_EQ(burst[i].us, firstUs + static_cast<std::int64_t>(i) * Line) << seed << " byte " << i;
        sizes.insert(burst.size());
    }
    EXPECT_EQ(sizes, (std::set<std::size_t>{1, 2, 3, 4}));
}

TEST(SimulatedDriveRandomNoise, NoiseTakesTheReceivePathAndIsMarkedInTheTrace)
{
    const auto instant = noiseFor("noise random 50 burst 2", 4, 2'000'000);
    // The window is longer by the path's delay, so both runs cover noise that left the wire within
    // the first 2 s. The same seed must give the same noise whichever path is set, or the
    // byte-by-byte comparison would not hold.
    const auto delayed = noiseFor("noise random 50 burst 2", 4, 2'000'000 + 30000, "delay:30");
    ASSERT_FALSE(instant.empty());
    ASSERT_EQ(delayed.size(), instant.size());
    for (std::size_t i = 0; i < instant.size(); ++i)
        EXPECT_EQ(delayed[i], (Readable{instant[i].us + 30000, instant[i].value})) << i;

    // A 16550 hands bytes over by its character timeout, at least 4 characters after each.
    const auto fifo = noiseFor("noise random 50 burst 2", 4, 2'000'000 + 4 * CharacterUs, "16550");
    ASSERT_EQ(fifo.size(), instant.size());
    // Only a lower bound, because a following byte starts the timeout anew: the first byte of a
    // burst of two waits for the second and then for the full four characters.
    for (std::size_t i = 0; i < instant.size(); ++i)
        EXPECT_GE(fifo[i].us, instant[i].us + 4 * CharacterUs) << i;

    SimulatedDrive drive = quietDrive(4);
    drive.command("noise random 50 burst 2");
    const auto readable = alone(drive, 2'000'000);
    // No program byte was sent, so the trace is noise and nothing else, and its entries match the
    // readable bytes one for one, including their times.
    ASSERT_EQ(drive.trace().size(), readable.size());
    for (std::size_t i = 0; i < readable.size(); ++i) {
        EXPECT_TRUE(drive.trace()[i].unasked) << i;
        EXPECT_FALSE(drive.trace()[i].fromProgram) << i;
        EXPECT_EQ(drive.trace()[i].us, readable[i].us) << i;
    }
}

TEST(SimulatedDriveRandomNoise, StartsFromTheTimeItIsSetAndEndsWhenTurnedOff)
{
    SimulatedDrive drive = quietDrive(9);
    // The clock is taken to 5 s first, so noise counted from 0 would show up as a byte before 5 s.
    // The earliest allowed byte is one Line later, since it needs that long on the wire.
    drive.toProgram(5'000'000);
    drive.setRandomNoise(RandomNoise{.meanMs = 20, .burst = 1, .byte = std::nullopt});
    const auto bytes = run(drive, {}, 6'000'000);
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_GE(bytes.front().us, 5'000'000 + Line);
    EXPECT_EQ(drive.faultsText(), "noise random 20");
    for (const char* off : {"noise off", "noise random off"}) {
        drive.command("noise random 20");
        ASSERT_EQ(drive.command(off), "ok") << off;
        // Turning noise off stops new bytes but does not take back one already being sent, so that
        // one is let out before silence is expected.
        run(drive, {}, drive.nextUs().value_or(0) + 2 * Line); // what was on the wire is out
        EXPECT_TRUE(run(drive, {}, 20'000'000).empty()) << off;
        EXPECT_FALSE(drive.nextUs()) << off;
        EXPECT_EQ(drive.faultsText(), "none") << off;
    }
}

// Noise set before the drive's clock began counts from its first time.
TEST(SimulatedDriveRandomNoise, SetBeforeTheClockBeganCountsFromItsFirstTime)
{
    // The command comes before any time is known. The send at 3 s is the first time the drive
    // hears of, and since 64 brings no answer, the bytes counted are noise alone.
    SimulatedDrive drive = quietDrive(9);
    drive.command("noise random 20");
    const auto bytes = run(drive, {{3'000'000, 64}}, 4'000'000); // 64: a byte the firmware ignores
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_GE(bytes.front().us, 3'000'000 + Line);
}

TEST(SimulatedDriveRandomNoise, AnUnpluggedLinePicksUpNothing)
{
    SimulatedDrive drive = quietDrive(2);
    drive.toProgram(0);
    drive.command("noise random 10");
    drive.command("drop");
    EXPECT_TRUE(run(drive, {}, 2'000'000).empty());
    // The noise setting outlives the drop: after the restore, bytes come again without a new
    // command.
    drive.command("restore");
    EXPECT_FALSE(run(drive, {}, 3'000'000).empty());
}

// Reads under noise and a spread latency: the firmware's answers are the
// registers' values whatever the noise around them, and the noise is marked.
TEST(SimulatedDriveRandomNoise, ComposesWithReadsAndASpreadLatency)
{
    SimulatedDrive drive = quietDrive(11);
    ASSERT_EQ(drive.command("noise random 15 burst 2"), "ok");
    ASSERT_EQ(drive.command("spread 10 27"), "ok");
    std::vector<Sent> sends;
    // Reads of register 20 and 31 take turns, so an answer logged for the wrong read shows as a
    // wrong value. The longest latency, 27 ms, and two byte times come to about 35 ms, well inside
    // the 60 ms between reads.
    for (int i = 0; i < 100; ++i)
        sends.push_back({i * 60000LL, i % 2 ? 31 : 20});
    const auto readable = run(drive, sends, 100 * 60000LL);
    ASSERT_EQ(drive.answers().size(), 100u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_EQ(drive.answers()[i].value, i % 2 ? 141 : 15) << i;
    // Sorts the drive's side of the trace by its noise mark. 100 answers means that noise was not
    // counted as an answer and no answer was marked as noise.
    int answers = 0, noise = 0;
    for (const auto& e : drive.trace()) {
        if (e.fromProgram)
            continue;
        (e.unasked ? noise : answers) += 1;
    }
    EXPECT_EQ(answers, 100);
    EXPECT_GT(noise, 200);
    // What the trace holds from the drive's side is what the program could read: on the instant
    // path nothing is left behind or merged.
    EXPECT_EQ(readable.size(), static_cast<std::size_t>(answers + noise));
}

TEST(SimulatedDrive, SpreadLatenciesAreDrawnFromTheRangeForEachRead)
{
    const struct {
        const char* command;
        int minMs, maxMs;
    } cases[] = {{"spread 0 250", 0, 250}, {"spread 150 240", 150, 240}, {"spread 10 27", 10, 27}};
    for (const auto& c : cases) {
        auto latencies = [&c](std::uint32_t seed) {
            SimulatedDrive drive = quietDrive(seed);
            EXPECT_EQ(drive.command(c.command), "ok");
            std::vector<Sent> sends;
            for (int i = 0; i < 200; ++i)
                sends.push_back({i * 300000LL, 20});
            std::vector<std::int64_t> out;
            for (const auto& r : run(drive, sends, 200 * 300000LL)) {
                EXPECT_EQ(r.value, 15);
                // Reads are 300 ms apart and the longest answer takes 250 ms and two byte times,
                // so the remainder is the time since the answer's own read. An answer at 648334
                // belongs to the read at 600000: the remainder is 48334, and less 8334 for the two
                // bytes the latency is 40000 us.
                out.push_back(r.us % 300000 - 2 * Line); // from the read's end to its answer's start
            }
            return out;
        };
        const auto got = latencies(3);
        ASSERT_EQ(got.size(), 200u) << c.command;
        EXPECT_GE(*std::min_element(got.begin(), got.end()), c.minMs * 1000LL) << c.command;
        EXPECT_LE(*std::max_element(got.begin(), got.end()), c.maxMs * 1000LL) << c.command;
        // The draws are finer than whole milliseconds: 10 to 27 ms has only 18 whole values, so
        // more than 150 different ones among 200 need microsecond steps.
        EXPECT_GT(std::set<std::int64_t>(got.begin(), got.end()).size(), 150u) << c.command;
        EXPECT_EQ(latencies(3), got) << c.command;
        EXPECT_NE(latencies(4), got) << c.command;
    }
}

TEST(SimulatedDrive, ADecelerationLimitReachesTheModel)
{
    SimulatedDrive drive = quietDrive();
    drive.toProgram(0);
    drive.setRegister(14, TurnOnCode);
    drive.setRegister(11, 50);
    // Two seconds are ample to reach 50 Hz, so the slowdown starts from a steady speed. The limit
    // is set before the setpoint goes to 0, so it holds from the start of the ramp.
    drive.toProgram(2'000'000);
    ASSERT_EQ(drive.registerValue(12), 8);
    ASSERT_EQ(drive.command("decel 5"), "ok");
    drive.setRegister(11, 0);
    drive.toProgram(3'000'000);
    // 45 / 6.25 = 7.2, which reads as 7. Register 0 is not 0 while the drive still turns.
    EXPECT_EQ(drive.registerValue(12), 7); // 45 Hz after a second at 5 Hz/s, not 0 at 150 Hz/s
    EXPECT_NE(drive.registerValue(0), 0);
    // 0 lifts the limit. From 45 Hz at 150 Hz/s the drive needs 0.3 s, and it is given 0.4.
    drive.setDecelerationLimit(0);
    drive.toProgram(3'400'000);
    EXPECT_EQ(drive.registerValue(0), 0);
}

// Each new command as typed, what the drive then says is in force, and the
// forms that end it.
TEST(SimulatedDrive, EachLineFaultIsSetAsTypedAndShownInTheStatus)
{
    // The text shown is one fixed form and not an echo of the input: every 1 is dropped because it
    // means each read, burst comes before byte in whatever order they were typed, and decel 0 is
    // the same as decel off.
    const struct {
        const char* command;
        const char* faults;
    } cases[] = {
        {"noise random 50", "noise random 50"},
        {"noise random 50 burst 3 byte 0", "noise random 50 burst 3 byte 0"},
        {"noise random 50 byte 7 burst 2", "noise random 50 burst 2 byte 7"},
        {"noise random 600000 burst 64 byte 255", "noise random 600000 burst 64 byte 255"},
        {"repeat 100", "repeat 100"},
        {"repeat every 1 100", "repeat 100"},
        {"repeat every 3 40", "repeat every 3 40"},
        {"repeat 10000", "repeat 10000"},
        {"spread 10 27", "spread 10 27"},
        {"spread 0 250", "spread 0 250"},
        {"spread 5 5", "spread 5 5"},
        {"decel 5", "decel 5"},
        {"decel 2.5", "decel 2.5"},
        {"echo 400", "echo 400"},
        {"echo 1000", "echo 1000"},
        {"noise off", "none"},
        {"noise random off", "none"},
        {"repeat off", "none"},
        {"spread off", "none"},
        {"decel off", "none"},
        {"decel 0", "none"},
    };
    for (const auto& c : cases) {
        SimulatedDrive drive = quietDrive();
        ASSERT_EQ(drive.command(c.command), "ok") << c.command;
        EXPECT_EQ(drive.faultsText(), c.faults) << c.command;
        // The line breaks on both sides make the match cover the whole line, so noise random 50
        // cannot pass when the status says noise random 50 burst 3.
        EXPECT_NE(drive.command("status").find(std::string("\nfaults: ") + c.faults + "\n"), std::string::npos)
            << c.command;
    }
    SimulatedDrive drive = quietDrive();
    for (const char* command : {"late 30", "spread 10 27", "repeat every 2 50", "decel 5", "noise random 40 byte 0"})
        ASSERT_EQ(drive.command(command), "ok") << command;
    // The order is fixed and does not follow the commands: spread was set second and is shown
    // fourth. It also shows that setting one fault leaves the others in force.
    EXPECT_EQ(drive.faultsText(), "late 30, noise random 40 byte 0, repeat every 2 50, spread 10 27, decel 5");
}

TEST(SimulatedDrive, NormalAndClearEndTheNewFaultsToo)
{
    for (const char* end : {"normal", "clear"}) {
        SimulatedDrive drive = quietDrive();
        // Starts the clock so that the noise is already running when it is ended.
        drive.toProgram(0);
        for (const char* command :
             {"noise random 5 burst 3", "repeat 30", "spread 100 200", "decel 1", "echo 400", "late 20"})
            ASSERT_EQ(drive.command(command), "ok") << command;
        ASSERT_EQ(drive.command(end), "ok");
        EXPECT_EQ(drive.faultsText(), "none") << end;
        run(drive, {}, 2 * Line); // noise already on the wire
        drive.clearTrace();
        // A single exact byte is a check on the whole set: late or spread would move the answer,
        // repeat would add a copy 30 ms after it, and noise would add bytes anywhere in the 2 s.
        EXPECT_EQ(run(drive, {{100000, 20}}, 2'000'000), (std::vector<Readable>{{100000 + AnsweredUs, 15}})) << end;
    }
}

TEST(SimulatedDrive, BadNewFaultCommandsAreRefusedWithTheirUsageAndLeaveTheFaultsAlone)
{
    // Most rows sit just outside a limit, such as 0 and 600001 for the mean or 65 for the burst.
    // An empty second text asks for the usage alone, since it is found in any reply.
    const struct {
        const char* line;
        const char* says; // besides the usage
    } cases[] = {
        {"noise random", "MEAN_MS is 1-600000"},
        {"noise random 0", "MEAN_MS is 1-600000"},
        {"noise random -5", "MEAN_MS is 1-600000"},
        {"noise random 600001", "MEAN_MS is 1-600000"},
        {"noise random x", "MEAN_MS is 1-600000"},
        {"noise random 50 burst 0", "burst N is 1-64"},
        {"noise random 50 burst 65", "burst N is 1-64"},
        {"noise random 50 burst", "burst N is 1-64"},
        {"noise random 50 byte 256", "byte B is 0-255"},
        {"noise random 50 byte -1", "byte B is 0-255"},
        {"noise random 50 burst 2 burst 3", "'burst' is neither"},
        {"noise random 50 colour 3", "'colour' is neither"},
        {"noise 7 off", ""},
        {"noise random 50 off", "'off' is neither"},
        {"repeat", ""},
        {"repeat 0", "MS is 1-10000"},
        {"repeat 10001", "MS is 1-10000"},
        {"repeat x", "MS is 1-10000"},
        {"repeat every 0 50", "N is 1 or more"},
        {"repeat every 2", ""},
        {"repeat every 2 50 9", ""},
        {"repeat 50 9", ""},
        {"spread", ""},
        {"spread 10", ""},
        {"spread 30 20", "MIN_MS <= MAX_MS"},
        {"spread -1 20", ""},
        {"spread 0 0", "MAX_MS 1 or more"},
        {"spread 0 10001", "<= 10000"},
        {"spread 1 2 3", ""},
        {"spread off 3", ""},
        {"decel", ""},
        {"decel -1", "HZ_PER_S is 0-1000"},
        {"decel x", "HZ_PER_S is 0-1000"},
        {"decel 1.2.3", "HZ_PER_S is 0-1000"},
        {"decel 1001", "HZ_PER_S is 0-1000"},
        {"decel 5 6", ""},
        {"echo 10001", ""},
    };
    for (const auto& c : cases) {
        SimulatedDrive drive = quietDrive();
        // A fault is already in force before the bad command, so a refusal that reset the faults
        // would show as well as one that applied half of the command.
        ASSERT_EQ(drive.command("late 30"), "ok");
        // The usage is that of the command's first word. For a line without a space, such as
        // repeat, find() gives npos and substr() takes the whole line.
        const std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
        const std::string reply = drive.command(c.line);
        // rfind() from position 0 can match only at the start, so the reply must begin with this
        // text and not just contain it.
        EXPECT_EQ(reply.rfind("error: usage: " + name + " ", 0), 0u) << c.line << ": " << reply;
        EXPECT_NE(reply.find(c.says), std::string::npos) << c.line << ": " << reply;
        EXPECT_EQ(drive.faultsText(), "late 30") << c.line;
    }
}

// The help is made from the command table: every command in it, every line
// within 78 columns, however long a usage is.
TEST(SimulatedDrive, TheCommandHelpListsEveryCommandWrapped)
{
    const std::string help = commandHelp();
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // The width covers the indent and the wrapped lines too. A new command with a long usage
        // has to be wrapped to stay within it.
        EXPECT_LE(line.size(), 78u) << line;
        EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << "a blank line";
        EXPECT_NE(line.back(), ' ') << line;
    }
    // Each text is looked for right after a line break, so it must start a line and stand there
    // unbroken. A usage that is wrapped inside one of these texts would not be found.
    for (const char* command : {"  noise B [B...]|random MEAN_MS [burst N] [byte B]|off", "  repeat MS|every N MS|off",
                                "  spread MIN_MS MAX_MS|off", "  decel HZ_PER_S|off", "  echo on|off|MS", "  normal"})
        EXPECT_NE(help.find(std::string("\n") + command), std::string::npos) << command;
}

TEST(SimulatedDrive, BadFaultCommandsAreRefused)
{
    // One drive serves all the lines, since each is refused. The schedule rows show its form:
    // counted parts first, then one bare latency at the end, so a missing last part, a bare one in
    // front or a count of 0 is an error.
    SimulatedDrive drive = quietDrive();
    for (const char* line :
         {"outlier 3", "outlier -1 5", "double 21", "double x", "schedule", "schedule 60:9,", "schedule :9",
          "schedule 9,60:9", "schedule 0:9,9", "schedule 60:x", "echo -1", "busy maybe", "silent every -1"})
        EXPECT_EQ(drive.command(line).rfind("error:", 0), 0u) << line << ": " << drive.command(line);
    EXPECT_NE(drive.command("help").find("schedule"), std::string::npos);
}

} // namespace
} // namespace kestra::sim
