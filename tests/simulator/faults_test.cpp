/*
 * Switches line faults on in a running simulator by text command and checks what a program on the
 * other end of the line then gets back. The tests send register reads and writes through port and
 * compare the bytes received, the simulator's trace or its list of answers. Registers 20 and 31
 * serve as known answers, 15 and 141, and a reading of -1 stands for a read that gave no single
 * answer byte. The parameterised test at the end reopens the port with other line settings instead
 * of giving a command.
 */
#include "simulator_fixture.h"

#include "drive/drive_codes.h"
#include "simulator/byte_line.h"

#include <poll.h>
#include <thread>

namespace kestra::sim::test {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;

TEST_F(SimulatorTest, SilentDriveAnswersNothingUntilToldOtherwise)
{
    simulator->setSilent(true);
    EXPECT_TRUE(port.readRegister(20).empty());
    simulator->setSilent(false);
    EXPECT_EQ(port.readRegister(20), Bytes{15});
}

TEST_F(SimulatorTest, EveryNthReadGoesUnanswered)
{
    EXPECT_EQ(simulator->command("silent every 3"), "ok");
    std::vector<int> readings;
    for (int i = 0; i < 6; ++i)
        readings.push_back(port.reading(20));
    // The count runs over the reads: 1 and 2 are answered, 3 is lost, then it starts again, so 6
    // is lost too.
    EXPECT_EQ(readings, (std::vector<int>{15, 15, -1, 15, 15, -1}));
}

TEST_F(SimulatorTest, DoubleAnswerSendsTwoBytes)
{
    EXPECT_EQ(simulator->command("double on"), "ok");
    EXPECT_EQ(port.readRegister(31), (Bytes{141, 141}));
    // Two bytes do not count as a reading, so -1 here means an unusable answer and not a silent
    // drive.
    EXPECT_EQ(port.reading(31), -1);
}

TEST_F(SimulatorTest, LateAnswerArrivesAfterTheProgramsWait)
{
    EXPECT_EQ(simulator->command("late 30"), "ok");
    port.send(20);
    // The wait must end before the byte can be there: 30 ms late, 3 ms latency and two line times
    // make about 41 ms.
    EXPECT_TRUE(port.receiveFor(milliseconds(20)).empty());
    EXPECT_EQ(port.receiveAnswer(), Bytes{15});
    const auto trace = simulator->trace();
    ASSERT_EQ(trace.size(), 2u);
    // One line time of 4166 us carries the read to the drive and one carries the answer back, so
    // the stamps are at least 41332 us apart.
    EXPECT_GE(trace[1].us - trace[0].us, 30000 + 3000 + 2 * 4166);
}

TEST_F(SimulatorTest, NoiseArrivesUnasked)
{
    EXPECT_EQ(simulator->command("noise 7 200 0"), "ok");
    EXPECT_EQ(port.receiveAnswer(milliseconds(300), milliseconds(40)), (Bytes{7, 200, 0}));
    EXPECT_TRUE(programBytes(simulator->trace()).empty());
}

TEST_F(SimulatorTest, RandomNoiseArrivesUnaskedUntilTurnedOff)
{
    EXPECT_EQ(simulator->command("noise random 10 burst 2 byte 0"), "ok");
    const auto noise = port.receiveFor(milliseconds(300));
    ASSERT_FALSE(noise.empty());
    // How many bytes arrive is left to chance, so the expected vector takes its size from what
    // came and only the values are fixed.
    EXPECT_EQ(noise, Bytes(noise.size(), 0));
    EXPECT_EQ(simulator->command("noise off"), "ok");
    port.receiveFor(milliseconds(50)); // what was on the wire
    EXPECT_TRUE(port.receiveFor(milliseconds(300)).empty());
    const auto trace = simulator->trace();
    // The trace may hold more than noise does, because the bytes drained after "noise off" are in
    // it as well.
    ASSERT_GE(trace.size(), noise.size());
    for (const auto& e : trace)
        EXPECT_TRUE(e.unasked && !e.fromProgram);
}

TEST_F(SimulatorTest, ARepeatedAnswerComesAgainItsTimeAfterTheFirst)
{
    EXPECT_EQ(simulator->command("repeat 60"), "ok");
    port.send(20);
    EXPECT_EQ(port.receiveAnswer(milliseconds(300), milliseconds(120)), (Bytes{15, 15}));
    const auto answers = entries(false);
    ASSERT_EQ(answers.size(), 2u);
    // The pause runs from the end of the first answer to the start of the copy, and a drive byte
    // is stamped when complete, so the copy's own line time is added: 64166 us.
    EXPECT_GE(answers[1].us - answers[0].us, 60000 + 4166);
}

TEST_F(SimulatorTest, ASpreadLatencyIsAtLeastItsLeast)
{
    EXPECT_EQ(simulator->command("spread 150 240"), "ok");
    port.send(20);
    EXPECT_TRUE(port.receiveFor(milliseconds(150)).empty());
    EXPECT_EQ(port.receiveAnswer(), Bytes{15});
    const auto trace = simulator->trace();
    ASSERT_EQ(trace.size(), 2u);
    // The drawn latency replaces the usual 3 ms instead of adding to it, so the least gap is
    // 150000 + 8332 = 158332 us.
    EXPECT_GE(trace[1].us - trace[0].us, 150000 + 2 * 4166);
}

TEST_F(SimulatorTest, EchoSendsBothBytesOfAWriteBack)
{
    EXPECT_EQ(simulator->command("echo on"), "ok");
    // Adding 192 to a register number makes the write command for it, here 214. The next byte on
    // the line is then taken as the value.
    port.send(192 + 22);
    EXPECT_EQ(port.receiveAnswer(), Bytes{192 + 22});
    port.send(1);
    EXPECT_EQ(port.receiveAnswer(), Bytes{1});
    EXPECT_EQ(simulator->registerValue(22), 1);
    EXPECT_EQ(port.readRegister(22), Bytes{1}); // reads are not echoed
}

TEST_F(SimulatorTest, NormalEndsEveryLineFault)
{
    for (const char* fault : {"silent on", "double on", "late 50", "echo on", "silent every 1"})
        EXPECT_EQ(simulator->command(fault), "ok") << fault;
    // One command has to undo all five faults. A double answer left on would give {1, 1} below,
    // and either kind of silence would give nothing.
    EXPECT_EQ(simulator->command("normal"), "ok");
    port.writeRegister(25, 1);
    EXPECT_EQ(port.readRegister(25), Bytes{1});
}

TEST_F(SimulatorTest, ClearEndsTheFaultsThatDelayOrLoseAnswers)
{
    for (const char* fault : {"busy on", "outlier 1 50", "schedule 9:40,30", "double 5", "echo 5", "repeat 100",
                              "spread 200 250", "noise random 5 byte 7"})
        EXPECT_EQ(simulator->command(fault), "ok") << fault;
    EXPECT_EQ(simulator->command("clear"), "ok");
    port.writeRegister(25, 1);
    // The clock starts after the write has returned, so the limit covers the read alone.
    const auto sent = steady_clock::now();
    EXPECT_EQ(port.readRegister(25), Bytes{1});
    EXPECT_LT(steady_clock::now() - sent, milliseconds(300));
}

TEST_F(SimulatorTest, AnswersNameEachReadTheFirmwareTookByItsByte)
{
    EXPECT_EQ(simulator->command("silent every 2"), "ok");
    port.writeRegister(22, 7); // bytes 0 and 1 of what the drive received
    EXPECT_EQ(port.reading(22), 7);
    EXPECT_EQ(port.reading(22), -1);
    const auto answers = simulator->answers();
    ASSERT_EQ(answers.size(), 2u);
    // rxIndex counts every byte the drive received from 0, values included, so the reads after a
    // two-byte write are 2 and 3. The unanswered read has its entry too, with -1 as value.
    EXPECT_EQ(answers[0].rxIndex, 2);
    EXPECT_EQ(answers[0].value, 7);
    EXPECT_EQ(answers[1].rxIndex, 3);
    EXPECT_EQ(answers[1].value, -1);
    const auto sent = entries(true);
    ASSERT_EQ(sent.size(), 4u);
    // Taken as received: a line time after the program handed the byte over.
    EXPECT_EQ(answers[1].us, sent[3].us + ByteLine::ByteUs);
}

TEST_F(SimulatorTest, SetCommandsReachTheRegisters)
{
    // The cases run in order on one simulator, and the status byte carries over: 12 with bit 7 set
    // is 12 + 128 = 140, and clearing bit 3 then leaves 140 - 8 = 132. Moving a status case
    // changes what the later ones must read.
    const struct {
        const char* line;
        int address;
        int value;
    } cases[] = {
        {"set 22 1", 22, 1},  {"set 0 9", 0, 9}, // a measured register is held
        {"set 2 12", 2, 12},                     // the status byte as given
        {"bit 7 on", 2, 140}, {"bit 3 off", 2, 132}, {"heat 130", 27, 130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simulator->command(c.line), "ok") << c.line;
        EXPECT_EQ(port.reading(c.address), c.value) << c.line;
    }
    EXPECT_EQ(simulator->command("get 22"), "1");
    EXPECT_EQ(simulator->command("release 0"), "ok");
    EXPECT_EQ(port.reading(0), 0);
}

TEST_F(SimulatorTest, BadCommandsAreRefusedWithAReason)
{
    // Several lines sit just past a limit: a value of 256 does not fit a byte, bit 8 follows the
    // last bit of one, and the spread has its least above its most. Searching backwards from
    // position 0 makes rfind() a test of how the reply starts.
    for (const char* line : {"set 64 1", "set 1 256", "bit 8 on", "silent maybe", "noise", "late -1", "fly",
                             "noise random 0", "repeat 0", "spread 30 20", "decel x"})
        EXPECT_EQ(simulator->command(line).rfind("error:", 0), 0u) << line;
}

TEST_F(SimulatorTest, ResetCommandPowerCycles)
{
    simulator->setRegister(14, TurnOnCode);
    EXPECT_EQ(simulator->command("reset"), "ok");
    EXPECT_TRUE(port.readRegister(2).empty());
    EXPECT_NE(simulator->command("status").find("restarting"), std::string::npos);
}

TEST_F(SimulatorTest, DroppedLineHangsUpAndComesBackOnANewPort)
{
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kestra-sim-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/com1";
    startSimulator({.linkPath = link, .latencyMs = 3, .tracePath = ""});
    EXPECT_EQ(port.reading(20), 15);

    EXPECT_EQ(simulator->command("drop"), "ok");
    EXPECT_TRUE(simulator->lineDropped());
    pollfd p{port.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 500), 1);
    // poll() reports a hang-up or an error even though only POLLIN was asked for.
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
    std::uint8_t byte = 0;
    EXPECT_LE(::read(port.fd(), &byte, 1), 0);
    // A second port is needed, because the descriptor in port stays tied to the terminal that hung
    // up.
    RawPort other;
    EXPECT_FALSE(other.open(link)); // unplugged: nothing to open

    EXPECT_EQ(simulator->command("restore"), "ok " + link);
    ASSERT_TRUE(other.open(link));
    EXPECT_EQ(other.reading(20), 15);
    other.close();
    port.close();
    simulator->stop();
    // Stopping has to remove the link, or rmdir() would find the directory not empty.
    EXPECT_NE(access(link.c_str(), F_OK), 0);
    rmdir(dir);
}

struct WrongSettings {
    const char* name;
    RawPort::Settings settings;
    std::vector<int> readings; // what the program reads back for registers 20 (15) and 31 (141)
    // Linux pseudo-terminals force 8 data bits without parity, so only the
    // baud rate and stop bits reach the simulator; see LineSettingsFraming for the rest.
};

class LineSettingsTest : public SimulatorTest, public ::testing::WithParamInterface<WrongSettings> {};

TEST_P(LineSettingsTest, WrongSettingsGarbleOrLoseBytesAndWarn)
{
    ASSERT_TRUE(port.open(simulator->devicePath(), GetParam().settings));
    std::vector<int> readings = {port.reading(20), port.reading(31)};
    EXPECT_EQ(readings, GetParam().readings);
    // The flag must be false for the two stop bits as well, where both bytes came through intact.
    EXPECT_FALSE(simulator->lineSettingsOk());
    bool warned = false;
    for (const auto& m : simulator->messages())
        warned = warned || m.find("warning") != std::string::npos;
    EXPECT_TRUE(warned);

    // Opening with the default settings must clear the flag on the same simulator, without a
    // restart.
    ASSERT_TRUE(port.open(simulator->devicePath()));
    EXPECT_EQ(port.reading(20), 15);
    EXPECT_TRUE(simulator->lineSettingsOk());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LineSettingsTest,
    ::testing::Values(
        // Another baud rate: nothing frames at all.
        WrongSettings{"baud9600", {B9600, CS8, 0, 0}, {-1, -1}},
        WrongSettings{"baud1200", {B1200, CS8, 0, 0}, {-1, -1}},
        // Two stop bits look like one stop bit and an idle line: bytes pass, but it is not the drive's setting.
        WrongSettings{"eightN2", {B2400, CS8, 0, CSTOPB}, {15, 141}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestra::sim::test
