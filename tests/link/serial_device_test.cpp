// The port against real system objects: paths that are no serial port, a
// line that hangs up or whose device goes away, and the low-latency request
// on a device that refuses it (a pseudo-terminal) and on one that grants it.
#include "exchange/drive_line.h"
#include "line/mscomm.h"
#include "line/serial_device.h"
#include "pty_far_end.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <memory>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace kestra;
using namespace kestra::test;

namespace {

class OnCom1 : public ::testing::Test {
protected:
    void TearDown() override { qunsetenv("KESTRA_COM1"); }
    void pointCom1At(const QString& path) { qputenv("KESTRA_COM1", path.toLocal8Bit()); }
    // Opens COM1 and says why not.
    std::string refusal()
    {
        MSComm port;
        port.setCommPort(1);
        if (port.setPortOpen(true))
            return "opened";
        EXPECT_FALSE(port.PortOpen());
        return port.errorText().toStdString();
    }
    // Waits, dispatching events, until the line is reported lost.
    static bool lostWithin(DriveLine& line, int ms)
    {
        for (int waited = 0; waited < ms && !line.port().lineLost(); waited += 10)
            QTest::qWait(10);
        return line.port().lineLost();
    }
};

} // namespace

TEST_F(OnCom1, ARegularFileIsNotASerialPort)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    pointCom1At(file);
    const std::string text = refusal();
    EXPECT_NE(text.find("it is a regular file, not a serial port"), std::string::npos) << text;
    EXPECT_NE(text.find(file.toStdString()), std::string::npos) << text;
}

TEST_F(OnCom1, ADirectoryIsNotASerialPort)
{
    QTemporaryDir dir;
    pointCom1At(dir.path());
    const std::string text = refusal();
    EXPECT_NE(text.find("it is a directory, not a serial port"), std::string::npos) << text;
}

TEST_F(OnCom1, ALinkToAGoneDeviceSaysWhereItPoints)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("com1");
    ASSERT_TRUE(QFile::link("/dev/pts/kestra-gone", link));
    pointCom1At(link);
    const std::string text = refusal();
    EXPECT_NE(text.find("no such device (the link points at /dev/pts/kestra-gone"), std::string::npos) << text;
}

TEST_F(OnCom1, ARemovedDeviceIsNamedAsRemoved)
{
    PtyFarEnd far;
    pointCom1At(QString::fromStdString(far.slavePath()));
    DriveLine line;
    ASSERT_TRUE(line.port().setCommPort(1) && line.port().setPortOpen(true));
    far.hangUp(); // the far end closed: the pseudo-terminal's node goes away
    ASSERT_TRUE(lostWithin(line, 2000));
    EXPECT_EQ(line.port().lossReason(), LossReason::Removed);
    EXPECT_EQ(line.failure().toStdString(),
              "The line to the drive on COM1 (" + far.slavePath() + ") was lost: the device was removed.");
}

TEST_F(OnCom1, AHungUpLineIsNamedAsHungUpAndOpensAgain)
{
    PtyFarEnd far;
    far.setResponder(answeringReads([](std::uint8_t) { return std::string("\x2a"); }));
    pointCom1At(QString::fromStdString(far.slavePath()));
    DriveLine line;
    QSignalSpy lost(&line, &DriveLine::lineLost);
    ASSERT_TRUE(line.port().setCommPort(1) && line.port().setPortOpen(true));
    // A hang-up that leaves the device in place, as a modem line dropping carrier.
    const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const int hung = ::ioctl(fd, TIOCVHANGUP);
    const int why = errno;
    ::close(fd);
    if (hung != 0)
        GTEST_SKIP() << "this system does not let the test hang up a terminal (errno " << why << ")";
    ASSERT_TRUE(lostWithin(line, 2000));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(line.port().lossReason(), LossReason::HungUp);
    EXPECT_NE(line.failure().toStdString().find("was lost: the line hung up."), std::string::npos)
        << line.failure().toStdString();

    // The device is still there: opening it again gives a working line.
    QTest::qWait(50);
    ASSERT_TRUE(line.port().setPortOpen(true)) << line.port().openFailure().toStdString();
    EXPECT_TRUE(line.usable());
    EXPECT_TRUE(line.failure().isEmpty());
    far.clear();
    ASSERT_TRUE(line.port().Output(5));
    QTest::qWait(50);
    EXPECT_EQ(line.port().Input(), QByteArray("\x2a"));
    EXPECT_EQ(far.bytes(), (std::vector<std::uint8_t>{5}));
}

TEST_F(OnCom1, APseudoTerminalRefusingLowLatencyIsUsedAsItIs)
{
    PtyFarEnd far;
    pointCom1At(QString::fromStdString(far.slavePath()));
    DriveLine line;
    QSignalSpy lost(&line, &DriveLine::lineLost);
    ASSERT_TRUE(line.port().setCommPort(1) && line.port().setPortOpen(true) && line.port().setSettings("2400,N,8,1"));
    // The request was made and refused, and nobody was told.
    EXPECT_FALSE(line.port().lowLatency());
    EXPECT_TRUE(line.port().errorText().isEmpty());
    EXPECT_TRUE(line.port().openFailure().isEmpty());
    EXPECT_TRUE(line.port().Output(7));
    QTest::qWait(50);
    EXPECT_EQ(far.bytes(), (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(lost.count(), 0);
    EXPECT_TRUE(line.usable());
}

// A real UART, named by KESTRA_TEST_UART as one this test may open: the port
// asks for low latency and the driver keeps it. The flag is put back
// afterwards. A build machine's serial port may be its console, so without
// the variable no port of the machine is touched.
TEST_F(OnCom1, AUartGrantsLowLatency)
{
    const QByteArray named = qgetenv("KESTRA_TEST_UART");
    if (named.isEmpty())
        GTEST_SKIP() << "no UART named: set KESTRA_TEST_UART=/dev/ttyS0 (or another UART this test may "
                        "open and change the flags of) to run it";
    const char* uart = named.constData();
    const int fd = ::open(uart, O_RDWR | O_NOCTTY | O_NONBLOCK);
    serial_struct before{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &before) != 0 || before.type == PORT_UNKNOWN) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "no serial port with a UART behind it at " << uart;
    }
    pointCom1At(uart);
    {
        MSComm port;
        port.setCommPort(1);
        ASSERT_TRUE(port.setPortOpen(true)) << port.errorText().toStdString();
        EXPECT_TRUE(port.lowLatency());
        serial_struct now{};
        ASSERT_EQ(::ioctl(fd, TIOCGSERIAL, &now), 0);
        EXPECT_TRUE(now.flags & ASYNC_LOW_LATENCY);
    }
    ::ioctl(fd, TIOCSSERIAL, &before);
    ::close(fd);
}

// A USB adapter pulled out hangs its line up first and loses its device node
// a moment later: the next attempt to reopen finds it gone and says so.
TEST_F(OnCom1, AHungUpLineWhoseDeviceThenGoesIsNamedRemoved)
{
    // COM1 names the device by a link, as /dev/serial/by-id does: when the
    // adapter goes, so does its name, even if another program's new
    // pseudo-terminal takes the old node's number meanwhile.
    auto far = std::make_unique<PtyFarEnd>();
    QTemporaryDir dir;
    const QString link = dir.filePath("usb-adapter");
    ASSERT_TRUE(QFile::link(QString::fromStdString(far->slavePath()), link));
    pointCom1At(link);
    DriveLine line;
    ASSERT_TRUE(line.port().setCommPort(1) && line.port().setPortOpen(true));
    const int fd = ::open(far->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const int hung = ::ioctl(fd, TIOCVHANGUP);
    ::close(fd);
    if (hung != 0)
        GTEST_SKIP() << "this system does not let the test hang up a terminal";
    ASSERT_TRUE(lostWithin(line, 2000));
    ASSERT_EQ(line.port().lossReason(), LossReason::HungUp);
    far.reset(); // the node goes, and its name with it
    QFile::remove(link);
    QTest::qWait(50);
    EXPECT_FALSE(line.port().setPortOpen(true));
    EXPECT_TRUE(line.port().lineLost());
    EXPECT_EQ(line.port().lossReason(), LossReason::Removed);
    EXPECT_NE(line.failure().toStdString().find("was lost: the device was removed."), std::string::npos)
        << line.failure().toStdString();
    EXPECT_NE(line.port().openFailure().toStdString().find("no such device"), std::string::npos)
        << line.port().openFailure().toStdString();
}
