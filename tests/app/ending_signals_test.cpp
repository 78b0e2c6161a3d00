// The signals a desktop sends a program it wants gone end it as EXIT does.
#include "app/ending_signals.h"
#include "program_fixture.h"

#include <csignal>

namespace kestra::test {
namespace {

class EndingSignal : public ProgramFixture, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsTheProgramAsExitDoesWithTheResetOrderLast)
{
    program->endOnSignals();
    turnDriveOn();
    // A click held behind an exchange in flight when the signal comes is dropped.
    QTimer::singleShot(0, [this] {
        QTest::mouseClick(panel().button("Command2"), Qt::LeftButton); // REFRESH SCREEN
        std::raise(GetParam());
        QTest::mouseClick(panel().button("Command4"), Qt::LeftButton); // RD, held
    });
    for (int waited = 0; waited < 3000 && programEnded == 0; waited += 10)
        QTest::qWait(10);
    ASSERT_EQ(programEnded, 1) << "signal " << GetParam() << " did not end the program";
    const auto bytes = sim::programBytes(sim->trace());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 2, bytes.end()),
              (std::vector<std::uint8_t>{192 + 15, ResetCode}));
    EXPECT_FALSE(panel().MSComm1().PortOpen()) << "the port (and its lock) outlived the program";
    EXPECT_FALSE(panel().isVisible());
    expectCleanTrace();
}

INSTANTIATE_TEST_SUITE_P(Program, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(EndingSignalBeforeAPort, EndsTheProgramWithoutTouchingAPort)
{
    qputenv("KESTRA_COM1", "/dev/kestra-never-opened");
    Program program;
    int ended = 0;
    QObject::connect(&program, &Program::endProgram, [&] { ++ended; });
    program.endOnSignals();
    program.start();
    std::raise(SIGTERM);
    for (int waited = 0; waited < 2000 && ended == 0; waited += 10)
        QTest::qWait(10);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(program.Baud().isVisible());
    EXPECT_EQ(program.Form2(), nullptr);
    qunsetenv("KESTRA_COM1");
}

} // namespace
} // namespace kestra::test
