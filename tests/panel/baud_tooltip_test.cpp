// The port selection window tells which device each button opens, where
// that name comes from, and whether the device is there.
#include "windows/baud_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHelpEvent>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kestra::windows;

namespace {

// Each test points the port variables at paths in its own temporary directory, so a device is
// present or absent by whether a plain file exists there.
class BaudTooltips : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left set would reach the next
        // test.
        qunsetenv("KESTRA_COM1");
        qunsetenv("KESTRA_COM2");
    }
    // What the button's tooltip says as the pointer rests on it.
    static std::string tipOnHover(BaudWindow& window, const char* name)
    {
        QPushButton* b = window.button(name);
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), b->mapToGlobal(QPoint(2, 2)));
        // sendEvent returns only after the event is handled, so the text read next already
        // includes any update made on hover.
        QCoreApplication::sendEvent(b, &hover);
        return b->toolTip().toStdString();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(BaudTooltips, NameTheDeviceAndTheVariableThatChoseIt)
{
    const QString adapter = dir.filePath("ttyUSB0");
    QFile f(adapter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("KESTRA_COM1", adapter.toLocal8Bit());
    qunsetenv("KESTRA_COM2");
    // Built after the variables are set, because the tips are read below without a hover to renew
    // them.
    BaudWindow window;
    EXPECT_EQ(window.button("Command1")->toolTip().toStdString(), "COM1: " + adapter.toStdString() + " (KESTRA_COM1)");
    const std::string com2 = window.button("Command2")->toolTip().toStdString();
    // rfind from position 0 tests for a prefix only, since what follows depends on whether this
    // machine has /dev/ttyS1.
    EXPECT_EQ(com2.rfind("COM2: /dev/ttyS1", 0), 0u) << com2;
    EXPECT_NE(com2.find("KESTRA_COM2"), std::string::npos) << com2;
}

TEST_F(BaudTooltips, SayWhenTheDeviceIsAbsentAndCatchUpWhenItComes)
{
    const QString adapter = dir.filePath("ttyUSB9");
    qputenv("KESTRA_COM2", adapter.toLocal8Bit());
    BaudWindow window;
    EXPECT_EQ(tipOnHover(window, "Command2"), "COM2: " + adapter.toStdString() + " (KESTRA_COM2), which is absent now");
    QFile f(adapter); // plugged in while the window is up
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same window must drop the absence note on a second hover, without being rebuilt.
    EXPECT_EQ(tipOnHover(window, "Command2"), "COM2: " + adapter.toStdString() + " (KESTRA_COM2)");
}

TEST_F(BaudTooltips, AnAbsentDefaultDeviceSaysHowToPointElsewhere)
{
    qputenv("KESTRA_COM1", "");
    const std::string tip = BaudWindow::deviceTip(1).toStdString();
    // Asked of the machine itself, so the check below holds with or without that port.
    const bool present = QFile::exists("/dev/ttyS0");
    EXPECT_EQ(tip.rfind("COM1: /dev/ttyS0", 0), 0u) << tip;
    EXPECT_EQ(tip.find("is absent") != std::string::npos, !present) << tip;
    EXPECT_NE(tip.find("KESTRA_COM1"), std::string::npos) << tip;
}
