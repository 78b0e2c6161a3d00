// The line record: what it writes, that it never makes the line wait for
// the file, and what the port puts in it.
#include "exchange/paced_wait.h"
#include "line/line_record.h"
#include "line/mscomm.h"
#include "pty_far_end.h"
#include "simulator/trace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kestra;
using namespace kestra::test;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t us(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::vector<std::string> linesOf(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class Record : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const char* name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(Record, EachByteGoesDownWithItsDirectionAndTheTimeItWasStamped)
{
    const QString path = file("line.txt");
    QString reason;
    auto record = LineRecord::open(path, &reason);
    ASSERT_TRUE(record) << reason.toStdString();
    const auto beforeSend = Clock::now();
    record->sent(203);
    const auto afterSend = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto beforeAnswer = Clock::now();
    record->received(QByteArray("\x08\x00", 2), Clock::now()); // a NUL is a byte like any other
    const auto afterAnswer = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // long enough for the writer to have run
    record.reset();

    const auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("# kestra line record, pid [0-9]+, opened "
                                                      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z; "
                                                      "rx = to the drive, tx = from the drive")))
        << lines[0];
    const auto trace = sim::readTraceFile(path.toStdString());
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_TRUE(trace[0].fromProgram);
    EXPECT_EQ(trace[0].byte, 203);
    EXPECT_GE(trace[0].us, us(beforeSend));
    EXPECT_LE(trace[0].us, us(afterSend));
    for (int i : {1, 2}) {
        EXPECT_FALSE(trace[i].fromProgram);
        EXPECT_GE(trace[i].us, us(beforeAnswer));
        EXPECT_LE(trace[i].us, us(afterAnswer));
    }
    EXPECT_EQ(trace[1].byte, 8);
    EXPECT_EQ(trace[2].byte, 0);
    // The stamps are CLOCK_MONOTONIC, the simulator's clock: a trace of both sides can be read side by side.
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    EXPECT_LE(std::abs(monotonic.tv_sec * 1000000LL + monotonic.tv_nsec / 1000 - us(Clock::now())), 1000);
}

TEST_F(Record, AppendsToWhatTheFileHolds)
{
    const QString path = file("appended.txt");
    {
        std::ofstream earlier(path.toStdString());
        earlier << "# an earlier session\n1000 rx 12\n";
    }
    auto record = LineRecord::open(path, nullptr);
    ASSERT_TRUE(record);
    record->sent(2);
    record.reset();
    const auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "# an earlier session");
    EXPECT_EQ(lines[1], "1000 rx 12");
    EXPECT_EQ(lines[2].rfind("# kestra line record", 0), 0u);
    EXPECT_NE(lines[3].find(" rx 2"), std::string::npos);
}

TEST_F(Record, APathThatCannotBeOpenedIsRefusedInWords)
{
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {file("no-such-folder/line.txt"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        {QString(), "(empty name)"},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_FALSE(LineRecord::open(c.path, &reason)) << c.path.toStdString();
        EXPECT_TRUE(reason.contains(c.why)) << reason.toStdString();
        EXPECT_TRUE(reason.startsWith("Cannot open the line record " + (c.path.isEmpty() ? QString() : c.path)))
            << reason.toStdString();
        EXPECT_TRUE(reason.endsWith("The program runs on without a record.")) << reason.toStdString();
    }
    // A file that opens but takes nothing is refused as well, before the line starts.
    QString reason;
    EXPECT_FALSE(LineRecord::open("/dev/full", &reason));
    EXPECT_EQ(reason,
              "Cannot write the line record /dev/full: No space left on device. The program runs on without a record.");
}

// The file is a pipe nobody reads yet: the writer blocks as soon as the
// pipe is full, and stamping must go on as if nothing had happened.
TEST_F(Record, StampingNeverWaitsForTheFile)
{
    const QString path = file("stalled.fifo");
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    // Opening a fifo for writing waits for a reader: hold one open, unread.
    int reader = -1;
    std::thread opener([&] { reader = ::open(path.toLocal8Bit().constData(), O_RDONLY); });
    auto record = LineRecord::open(path, nullptr);
    opener.join();
    ASSERT_TRUE(record);
    ASSERT_GE(reader, 0);

    // The pipe is read only later: a record that made stamping wait for the
    // file would hold a stamp until then.
    std::thread drain([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        char buffer[65536];
        while (::read(reader, buffer, sizeof buffer) > 0) {}
    });
    // About 1.5 MB of lines, far beyond what a pipe holds.
    Clock::duration slowest{};
    for (int i = 0; i < 100000; ++i) {
        const auto start = Clock::now();
        record->sent(static_cast<std::uint8_t>(i));
        slowest = std::max(slowest, Clock::now() - start);
        if (i % 10000 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the writer fill the pipe and block
    }
    // A stamp costs about a microsecond; one that waited for the writer would
    // have lasted until the pipe was read. The margin is for a loaded machine.
    EXPECT_LT(slowest, std::chrono::milliseconds(200));

    record.reset(); // writes the rest through the now draining pipe
    drain.join();
    ::close(reader);
}

class RecordedPort : public Record {
protected:
    void SetUp() override { qputenv("KESTRA_COM2", QByteArray::fromStdString(far.slavePath())); }
    void TearDown() override { qunsetenv("KESTRA_COM2"); }
    PtyFarEnd far;
};

TEST_F(RecordedPort, BytesSentAreStampedAsTheyGoAndAnswersAsTheyArrive)
{
    far.setResponder(answeringReads([](std::uint8_t) { return std::string("\x08", 1); }));
    const QString path = file("port.txt");
    auto record = LineRecord::open(path, nullptr);
    ASSERT_TRUE(record);
    MSComm port;
    port.setLineRecord(record.get());
    ASSERT_TRUE(port.setCommPort(2) && port.setPortOpen(true) && port.setSettings("2400,N,8,1"))
        << port.errorText().toStdString();

    const auto beforeRead = Clock::now();
    ASSERT_TRUE(port.Output(12));
    const auto afterRead = Clock::now();
    pacedWait(200);
    const auto readAt = Clock::now();
    EXPECT_EQ(port.Input(), QByteArray("\x08", 1));
    ASSERT_TRUE(port.Output(203));
    pacedWait(20);
    ASSERT_TRUE(port.Output(50));
    pacedWait(20);
    EXPECT_EQ(port.Input(), QByteArray());
    port.setLineRecord(nullptr);
    ASSERT_TRUE(port.Output(12)); // no longer recorded
    pacedWait(50);
    port.Input();
    record.reset();

    const auto trace = sim::readTraceFile(path.toStdString());
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_TRUE(trace[0].fromProgram);
    EXPECT_EQ(trace[0].byte, 12);
    EXPECT_GE(trace[0].us, us(beforeRead));
    EXPECT_LE(trace[0].us, us(afterRead));
    EXPECT_FALSE(trace[1].fromProgram);
    EXPECT_EQ(trace[1].byte, 8);
    // Stamped when the answer came in during the wait, not when Input() took it.
    EXPECT_LT(trace[1].us, us(readAt) - 100000)
        << "answer stamped " << (us(readAt) - trace[1].us) << " us before the read";
    const auto farArrivals = far.arrivals();
    ASSERT_FALSE(farArrivals.empty());
    EXPECT_GT(trace[1].us, us(farArrivals.front().at));
    EXPECT_TRUE(trace[2].fromProgram);
    EXPECT_EQ(trace[2].byte, 203);
    EXPECT_TRUE(trace[3].fromProgram);
    EXPECT_EQ(trace[3].byte, 50);
    EXPECT_GE(trace[3].us - trace[2].us, 20000);
}
