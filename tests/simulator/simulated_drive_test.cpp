// The drive on a made-up clock: no thread, no pseudo-terminal, every time exact.
#include "simulator/simulated_drive.h"

#include "drive/drive_codes.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace kestra::sim {
namespace {

constexpr std::int64_t Line = ByteLine::ByteUs;         // one byte on the wire
constexpr std::int64_t CharacterUs = 10'000'000 / 2400; // the 16550's character time
constexpr std::int64_t AnsweredUs = 2 * Line + 3000;    // a read's answer is complete, at the default latency

struct Readable {
    std::int64_t us;
    int value;
    bool operator==(const Readable&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Readable& r) { return out << r.value << "@" << r.us; }

struct Sent {
    std::int64_t us;
    int byte;
};

// Hands the program's bytes over at their times and follows nextUs() from
// event to event up to untilUs, as a caller in virtual time does.
std::vector<Readable> run(SimulatedDrive& drive, const std::vector<Sent>& sends, std::int64_t untilUs)
{
    std::vector<Readable> out;
    auto take = [&](std::int64_t us) {
        for (const auto& b : drive.toProgram(us))
            out.push_back({b.us, b.value});
    };
    std::size_t next = 0;
    for (;;) {
        std::optional<std::int64_t> due = drive.nextUs();
        if (next < sends.size() && (!due || sends[next].us <= *due)) {
            take(sends[next].us);
            drive.fromProgram(sends[next].us, static_cast<std::uint8_t>(sends[next].byte));
            ++next;
            continue;
        }
        if (!due || *due > untilUs)
            break;
        take(*due);
    }
    take(untilUs);
    return out;
}

SimulatedDrive quietDrive(std::uint32_t seed = 1)
{
    return SimulatedDrive(SimulatorOptions{.linkPath = {}, .latencyMs = 3, .tracePath = {}, .quiet = true}, seed);
}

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
        EXPECT_TRUE(drive.toProgram(c.readableUs - 1).empty()) << c.path;
        EXPECT_EQ(drive.nextUs(), c.readableUs) << c.path;
        const auto got = drive.toProgram(c.readableUs);
        ASSERT_EQ(got.size(), 1u) << c.path;
        EXPECT_EQ(got[0].us, c.readableUs) << c.path;
        EXPECT_EQ(got[0].value, 15) << c.path;
        EXPECT_FALSE(drive.nextUs()) << c.path;
    }
}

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
        const std::int64_t off = static_cast<std::int64_t>(i) * 40000 + AnsweredUs;
        EXPECT_GE(first[i].us, off) << i;
        EXPECT_LT(first[i].us, off + 16000) << i;
    }
    EXPECT_EQ(answers(7), first); // the same seed, the same run
    EXPECT_NE(answers(8), first);
}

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
    EXPECT_EQ(run(drive, c.sends, 400000), c.readable);
    const auto& answered = drive.answers();
    ASSERT_EQ(answered.size(), c.answered.size());
    for (std::size_t i = 0; i < answered.size(); ++i) {
        EXPECT_EQ(answered[i].rxIndex, c.answered[i].rxIndex) << i;
        EXPECT_EQ(answered[i].address, c.answered[i].address) << i;
        EXPECT_EQ(answered[i].value, c.answered[i].value) << i;
        // The firmware takes a read as its byte is in.
        EXPECT_EQ(answered[i].us, c.sends[answered[i].rxIndex].us + Line) << i;
    }
}

constexpr int W22 = 192 + 22; // the command byte of a write to register 22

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
                  {"silent on", "double 5", "late 50", "outlier 1 9", "busy on", "schedule 9:40,30", "echo 3", "clear"},
                  {{0, W22}, {20000, 1}, {40000, 22}},
                  {{40000 + AnsweredUs, 1}},
                  {{0, 2, 22, 1}}},
        // The value byte of a write is no read, though it is under 64.
        FaultCase{"aWritesValueIsNoRead",
                  {},
                  {{0, 192 + 40}, {20000, 12}, {40000, 40}},
                  {{40000 + AnsweredUs, 12}},
                  {{0, 2, 40, 12}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedDrive, ARestartingDriveTakesReadsAndSendsNothing)
{
    SimulatedDrive drive = quietDrive();
    drive.toProgram(0);
    drive.powerCycle();
    EXPECT_TRUE(run(drive, {{10000, 20}}, 100000).empty());
    ASSERT_EQ(drive.answers().size(), 1u);
    EXPECT_EQ(drive.answers()[0].value, -1);
    // The model runs on the same clock: a second later the drive is back.
    EXPECT_EQ(run(drive, {{1200000, 20}}, 1300000), (std::vector<Readable>{{1200000 + AnsweredUs, 15}}));
}

TEST(SimulatedDrive, TheModelRunsOnTheCallersClock)
{
    SimulatedDrive drive = quietDrive();
    drive.toProgram(0);
    drive.setRegister(14, TurnOnCode);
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
    drive.toProgram(Line + 1000); // the drive has the read, its answer is not out yet
    EXPECT_EQ(drive.command("drop"), "ok");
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
    drive.command("silent every 2");
    run(drive, {{0, 20}, {30000, 31}}, 100000);
    drive.closeTrace();
    const auto bytes = readTraceFile(path);
    ASSERT_EQ(bytes.size(), 3u); // two reads, one answer
    EXPECT_EQ(programBytes(bytes), (std::vector<std::uint8_t>{20, 31}));
    const auto answers = readAnswers(path);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(formatAnswerLine(answers[0]), std::to_string(Line) + " an 0 20 15");
    EXPECT_EQ(formatAnswerLine(answers[1]), std::to_string(30000 + Line) + " an 1 31 -1");
    std::remove(path.c_str());
}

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
    for (const auto& bytes : {drive.trace(), readTraceFile(path)}) {
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_TRUE(bytes[1].unasked && bytes[2].unasked);
        EXPECT_FALSE(bytes[3].unasked); // the echo is the drive's
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    drive.clearTrace();
    run(drive, {{90000, 31}}, 150000);
    drive.closeTrace();
    ASSERT_EQ(drive.answers().size(), 1u);
    EXPECT_EQ(drive.answers()[0].rxIndex, 0); // the first program byte of trace()
    EXPECT_EQ(programBytes(drive.trace()), (std::vector<std::uint8_t>{31}));
    const auto inFile = readAnswers(path);
    ASSERT_EQ(inFile.size(), 3u);
    EXPECT_EQ(inFile[2].rxIndex, 2); // the file holds all three bytes
    std::remove(path.c_str());
}

TEST(SimulatedDrive, BadFaultCommandsAreRefused)
{
    SimulatedDrive drive = quietDrive();
    for (const char* line :
         {"outlier 3", "outlier -1 5", "double 21", "double x", "schedule", "schedule 60:9,", "schedule :9",
          "schedule 9,60:9", "schedule 0:9,9", "schedule 60:x", "echo -1", "busy maybe", "silent every -1"})
        EXPECT_EQ(drive.command(line).rfind("error:", 0), 0u) << line << ": " << drive.command(line);
    EXPECT_NE(drive.command("help").find("schedule"), std::string::npos);
}

} // namespace
} // namespace kestra::sim
