// A second program on a port already in use, and a device the user may
// not open: each is told why in words, and a line already open is left
// alone. Exclusive opening does not hold against root, so as root the
// second program runs as user nobody.
#include "panel_fixture.h"

#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestra;

namespace {

struct ProbeResult {
    int exitCode = -1;
    QString output;
};

// Runs the probe on `device` as COM1, as an unprivileged user.
ProbeResult probe(const std::string& device)
{
    QStringList command{KESTRA_OPEN_PORT_PROBE};
    QString program = command.takeFirst();
    if (geteuid() == 0) {
        command = QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program};
        program = "setpriv";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRA_COM1", QString::fromStdString(device));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, command);
    ProbeResult result;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        result.output = "the probe did not finish";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    return result;
}

// As root, lets `nobody` reach the device with the given owner group and mode.
bool prepareDevice(const std::string& device, gid_t group, mode_t mode, std::string* why)
{
    if (geteuid() != 0) {
        if (::chmod(device.c_str(), mode) != 0) {
            *why = "cannot chmod " + device;
            return false;
        }
        return true;
    }
    if (!getpwnam("nobody") || ::chown(device.c_str(), 0, group) != 0 || ::chmod(device.c_str(), mode) != 0) {
        *why = "cannot hand " + device + " to user nobody";
        return false;
    }
    // setpriv must be able to switch to nobody here at all.
    QProcess process;
    process.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"});
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = "setpriv cannot run a program as user nobody here";
        return false;
    }
    return true;
}

class PortSharing : public windows::test::PanelTest {};

} // namespace

TEST_F(PortSharing, ASecondProgramOnAPortInUseIsToldSoAndTheFirstLineIsUntouched)
{
    const std::string device = simulator->devicePath();
    std::string why;
    // Anyone may open the device: exclusivity alone keeps the second program out.
    if (!prepareDevice(device, getgid(), 0666, &why))
        GTEST_SKIP() << why;
    simulator->setRegister(20, 9);
    simulator->clearTrace();

    const ProbeResult second = probe(device);
    EXPECT_EQ(second.exitCode, 1) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("in use by another program")) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QString::fromStdString(device))) << second.output.toStdString();

    // The first program's line: still open, nothing arrived on it, and it carries a read as before.
    EXPECT_TRUE(panel->MSComm1().PortOpen());
    EXPECT_TRUE(sent().empty());
    panel->textBox("Text1")->setText("20");
    QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
    EXPECT_EQ(text("Text3"), "9");
    EXPECT_EQ(panel->findChild<QObject*>("LineLost"), nullptr);
    EXPECT_EQ(windows::test::violations(trace()), "");
}

TEST_F(PortSharing, ADeviceWithoutPermissionNamesTheGroupToJoin)
{
    // A drive of its own, on a device no program holds.
    sim::SimulatorOptions options;
    options.quiet = true;
    sim::DriveSimulator other(options);
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    const std::string device = other.devicePath();
    const group* dialout = getgrnam("dialout");
    const gid_t owner = dialout ? dialout->gr_gid : getgid();
    std::string why;
    if (!prepareDevice(device, owner, geteuid() == 0 ? 0660 : 0000, &why))
        GTEST_SKIP() << why;
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const group* named = getgrgid(st.st_gid);
    ASSERT_NE(named, nullptr);

    const ProbeResult denied = probe(device);
    EXPECT_EQ(denied.exitCode, 1) << denied.output.toStdString();
    EXPECT_TRUE(denied.output.contains("permission denied")) << denied.output.toStdString();
    EXPECT_TRUE(denied.output.contains(QString("group \"%1\"").arg(named->gr_name))) << denied.output.toStdString();
    EXPECT_TRUE(denied.output.contains("dialout")) << denied.output.toStdString();
    EXPECT_FALSE(denied.output.contains("such as")) << denied.output.toStdString();
}

TEST_F(PortSharing, ARootOwnedDeviceAsksForADeviceRuleNotAGroup)
{
    sim::SimulatorOptions options;
    options.quiet = true;
    sim::DriveSimulator other(options);
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    const std::string device = other.devicePath();
    std::string why;
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a device to root";
    if (!prepareDevice(device, 0, 0600, &why))
        GTEST_SKIP() << why;

    const ProbeResult denied = probe(device);
    const std::string text = denied.output.toStdString();
    EXPECT_EQ(denied.exitCode, 1) << text;
    EXPECT_NE(text.find("permission denied"), std::string::npos) << text;
    EXPECT_NE(text.find("root:root with mode 0600"), std::string::npos) << text;
    EXPECT_NE(text.find("permissions must change"), std::string::npos) << text;
    EXPECT_EQ(text.find("ask to be added"), std::string::npos) << text;
    EXPECT_EQ(text.find("such as"), std::string::npos) << text;
}
