#include "app/program.h"
#include "windows/baud_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

using namespace kestra;

// Closing the port selection window before a port is chosen ends the
// program, and no port is ever opened.
TEST(StartUp, ClosingThePortChoiceEndsTheProgramWithoutAPort)
{
    qputenv("KESTRA_COM1", "/dev/kestra-never-opened");
    Program program;
    int ended = 0;
    QObject::connect(&program, &Program::endProgram, [&] { ++ended; });
    program.start();
    ASSERT_TRUE(program.Baud().isVisible());
    EXPECT_EQ(program.Baud().ComPort, 0);
    // Closed from inside the event loop, as the operator's click would be:
    // with no window left the loop, and so the program, ends by itself.
    bool gaveUp = false;
    QTimer::singleShot(0, [&] { program.Baud().close(); });
    QTimer giveUp; // stopped with the test, so it cannot end a later one's loop
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });
    giveUp.start(3000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(program.Baud().isVisible());
    EXPECT_EQ(program.Form2(), nullptr); // the panel never loaded: no port was touched
    EXPECT_EQ(ended, 0);                 // EXIT's reset order belongs to the panel only
    qunsetenv("KESTRA_COM1");
}
