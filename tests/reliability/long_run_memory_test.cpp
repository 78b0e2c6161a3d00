// A long run of fast cycles keeps its memory: resident size at the end is
// within a small bound of what it was once the run had settled in.
#include "fault_fixture.h"

#include <QFile>

#include <algorithm>
#include <iostream>

using namespace kestra;
using namespace kestra::reliability;
using windows::test::at;

namespace {

constexpr int SettledAtMs = 20000;
constexpr int RunForMs = 90000;
// Heap fragmentation and Qt's caches may move a few pages; a leak of even a
// few hundred bytes per exchange over the run would be well beyond this.
constexpr long AllowedGrowthKb = 3 * 1024;

long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

using LongRun = FaultTest;

TEST_F(LongRun, ResidentMemoryStaysPutOverMinutesOfFastCycles)
{
    QTest::mouseClick(panel->button("Command1"), Qt::LeftButton); // the drive on
    long settled = -1, atEnd = -1;
    std::size_t directionWrites = 0;
    at(SettledAtMs, [&] {
        settled = residentKb();
        // The simulator's trace lives in this process too; only the run's own memory counts.
        simulator->clearTrace();
    });
    at(RunForMs, [&] {
        const auto bytes = sent();
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            directionWrites += bytes[i] == 192 + 30;
        simulator->clearTrace();
        atEnd = residentKb();
        QTest::mouseClick(cycleWindow->button("Command2"), Qt::LeftButton);
    });
    runCycle(RunForMs + RunWatchdogMs);

    ASSERT_GT(settled, 0);
    ASSERT_GT(atEnd, 0);
    std::cout << "VmRSS " << settled << " kB after " << SettledAtMs / 1000 << " s, " << atEnd << " kB after "
              << RunForMs / 1000 << " s; " << directionWrites << " direction writes in between" << std::endl;
    ASSERT_TRUE(runResult.has_value());
    EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(cycle::RunResult::Completed));
    // Two direction writes a cycle: the run kept cycling all along.
    EXPECT_GE(directionWrites, 2u * 10);
    EXPECT_LE(atEnd - settled, AllowedGrowthKb);
}
