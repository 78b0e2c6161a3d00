#include "exchange/drive_line.h"
#include "line/mscomm.h"
#include "pty_far_end.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <ctime>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace kestra;
using namespace kestra::test;

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

class Port : public ::testing::Test {
protected:
    void SetUp() override { qputenv("KESTRA_COM2", QByteArray::fromStdString(far.slavePath())); }
    void TearDown() override { qunsetenv("KESTRA_COM2"); }
    bool open(MSComm& port) { return port.setCommPort(2) && port.setPortOpen(true) && port.setSettings("2400,N,8,1"); }
    PtyFarEnd far;
};

} // namespace

TEST_F(Port, SettingsTextReachesTheDevice)
{
    MSComm port;
    ASSERT_TRUE(open(port)) << port.errorText().toStdString();
    termios t{};
    ASSERT_TRUE(far.slaveSettings(t));
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(cfgetispeed(&t), B2400);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(port.setSettings("2400;N;8;1"));
    EXPECT_FALSE(port.errorText().isEmpty());
    EXPECT_EQ(port.Settings(), "2400,N,8,1"); // a malformed text changes nothing
}

TEST_F(Port, PortNumberIsFixedWhileOpen)
{
    MSComm port;
    EXPECT_FALSE(port.setCommPort(3));
    ASSERT_TRUE(open(port));
    EXPECT_FALSE(port.setCommPort(1));
    EXPECT_EQ(port.CommPort(), 2);
}

TEST_F(Port, InputTakesEveryByteOnceNulIncluded)
{
    MSComm port;
    ASSERT_TRUE(open(port));
    far.inject(std::string("\0A\xff", 3));
    settle();
    EXPECT_EQ(port.Input(), QByteArray("\0A\xff", 3)); // drained without the event loop
    EXPECT_EQ(port.Input(), QByteArray());
    far.inject(std::string("\0", 1));
    settle();
    const QByteArray nul = port.Input();
    ASSERT_EQ(nul.size(), 1);
    EXPECT_EQ(nul[0], '\0');
}

// A wait that ended at its deadline looked at the device then; a read right
// after it may leave the device unasked, and what came meanwhile is then
// handed over by the next wait: every byte once, none lost. A wait whose
// deadline had passed before it began looked at nothing and says so.
TEST_F(Port, ByteJustAfterAWaitEndedIsHandedOverOnce)
{
    MSComm port;
    ASSERT_TRUE(open(port));
    using std::chrono::steady_clock;
    EXPECT_EQ(port.waitQuietly(steady_clock::now() - std::chrono::milliseconds(1), nullptr),
              ByteLink::QuietWait::Woken);
    EXPECT_EQ(port.waitQuietly(steady_clock::now() + std::chrono::milliseconds(5), nullptr),
              ByteLink::QuietWait::TimedOut);
    far.inject("A");
    QByteArray taken;
    for (const ReceivedByte& r : port.TakeReceived())
        taken.append(r.byte);
    if (taken.isEmpty()) {
        EXPECT_EQ(port.waitQuietly(steady_clock::now() + std::chrono::milliseconds(200), nullptr),
                  ByteLink::QuietWait::Woken);
        for (const ReceivedByte& r : port.takeDelivered())
            taken.append(r.byte);
    }
    EXPECT_EQ(taken, QByteArray("A"));
    settle();
    EXPECT_TRUE(port.Input().isEmpty());
}

TEST_F(Port, StaleInputBeforeOpeningIsDropped)
{
    far.inject("old");
    settle();
    MSComm port;
    ASSERT_TRUE(open(port));
    EXPECT_TRUE(port.Input().isEmpty());
}

TEST_F(Port, OutputPutsOneByteOnTheLineAtOnce)
{
    MSComm port;
    ASSERT_TRUE(open(port));
    EXPECT_TRUE(port.Output(0));
    EXPECT_TRUE(port.Output(255));
    EXPECT_FALSE(port.Output(256));
    EXPECT_FALSE(port.Output(-1));
    settle(); // no event loop ran: the bytes were flushed by Output itself
    EXPECT_EQ(far.bytes(), (std::vector<std::uint8_t>{0, 255}));
}

TEST(PortOpening, MissingDeviceIsAClearError)
{
    qputenv("KESTRA_COM1", "/dev/kestra-no-such-device");
    MSComm port;
    ASSERT_TRUE(port.setCommPort(1));
    EXPECT_FALSE(port.setPortOpen(true));
    EXPECT_FALSE(port.PortOpen());
    const std::string error = port.errorText().toStdString();
    EXPECT_NE(error.find("/dev/kestra-no-such-device"), std::string::npos) << error;
    EXPECT_NE(error.find("COM1"), std::string::npos) << error;
    EXPECT_NE(error.find("no such device"), std::string::npos) << error;
    EXPECT_FALSE(port.Output(1));
    EXPECT_TRUE(port.Input().isEmpty());
    qunsetenv("KESTRA_COM1");
}

TEST(PortOpening, DefaultDevicesAreTheFirstTwoSerialPorts)
{
    qunsetenv("KESTRA_COM1");
    qunsetenv("KESTRA_COM2");
    MSComm port;
    EXPECT_EQ(port.devicePath(), "/dev/ttyS0");
    port.setCommPort(2);
    EXPECT_EQ(port.devicePath(), "/dev/ttyS1");
}

TEST_F(Port, UnpluggedLineIsReportedOnceThenNothingMoves)
{
    DriveLine line;
    QSignalSpy lost(&line, &DriveLine::lineLost);
    ASSERT_TRUE(open(line.port()));
    far.hangUp();
    const double cpuBefore = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    // A dropped pseudo-terminal must not keep the read notifier spinning.
    EXPECT_LT(cpu, 0.5) << "CPU seconds in one second after the drop";
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(line.port().lineLost());
    EXPECT_FALSE(line.usable());
    EXPECT_FALSE(line.failure().isEmpty());
    EXPECT_FALSE(line.port().Output(1));
    EXPECT_TRUE(line.port().Input().isEmpty());
}

// A far end that stops taking bytes (nobody reads the line's other side): the
// device's buffer fills, and the byte that finds no room ends the line within
// a moment instead of waiting on it or being kept to go out late, off pace.
TEST(PortOpening, DeviceThatTakesNoMoreBytesEndsTheLine)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    qputenv("KESTRA_COM2", QByteArray(ptsname(master)));
    MSComm port;
    ASSERT_TRUE(port.setCommPort(2) && port.setPortOpen(true) && port.setSettings("2400,N,8,1"));
    int taken = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::seconds(5);
    while (taken < 1'000'000 && std::chrono::steady_clock::now() - start < limit && port.Output(taken % 64))
        ++taken;
    const auto lastTook = std::chrono::steady_clock::now() - start;
    EXPECT_GT(taken, 0) << "the device took no byte at all";
    EXPECT_LT(taken, 1'000'000) << "the device never filled";
    EXPECT_TRUE(port.lineLost());
    EXPECT_FALSE(port.errorText().isEmpty());
    EXPECT_LT(lastTook, limit) << "the full device was waited on, or bytes kept for later";
    EXPECT_FALSE(port.Output(1));
    qunsetenv("KESTRA_COM2");
    ::close(master);
}
