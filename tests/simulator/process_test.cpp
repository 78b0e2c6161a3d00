/*
 * Runs the simulator's executable as a child process and checks it from outside: its options,
 * standard input and output, link, exit status and trace checker. SimulatorProcess owns the child
 * and its two pipes, and ProcessTest gives each test a temporary directory with paths for a link
 * and a trace. A test of the serving mode reads the printed link path first, as the sign that the
 * port can be opened, then talks over a RawPort and ends the child with terminate(). Runs with
 * --check or --help end by themselves, so their output is read and wait() gives the status. A
 * trace is checked only after the simulator that wrote it has exited.
 */
#include "raw_port.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this. It is handed to posix_spawn() so that the child
// gets the same environment.
extern char** environ;

namespace kestra::sim::test {
namespace {

using namespace std::chrono;

// kestra-drive-sim run as a user runs it, with pipes on its standard input and output.
class SimulatorProcess {
public:
    // Starts the child with args after the program's name. If a pipe or the spawn fails, pid_
    // stays or becomes -1, which started() reports. Standard error is not redirected, so the
    // child's goes where the test's own goes.
    explicit SimulatorProcess(std::vector<std::string> args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child must not keep the write end of its own input, or closeInput() would never give
        // it an end of file.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), KESTRA_DRIVE_SIM);
        std::vector<char*> argv;
        // argv points into the strings of args, so it is filled after the insert, and args must
        // not change before the spawn.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn() returns an error number and may leave the pid unspecified on failure,
        // hence the explicit -1.
        if (posix_spawn(&pid_, KESTRA_DRIVE_SIM, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // These ends belong to the child now. With out[1] still open here, rest() would never see
        // the end of the output.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~SimulatorProcess()
    {
        // wait() sets pid_ to -1, so a child already reaped is not signalled again. The test for a
        // positive pid matters, since kill() with -1 addresses every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(input_);
        close(output_);
    }

    bool started() const { return pid_ > 0; }

    // One line of its standard output, or "" when none comes in time.
    std::string line(milliseconds limit = milliseconds(3000))
    {
        // One deadline holds for the whole call, so a line that arrives in pieces does not extend
        // the limit.
        const auto end = steady_clock::now() + limit;
        for (;;) {
            // The buffer is searched before anything is read, as one read can bring several lines;
            // those after the first stay for the next call.
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
            pollfd p{output_, POLLIN, 0};
            // A negative timeout would make poll() wait for ever, so a deadline already past has
            // to be caught first.
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return "";
            char buf[256];
            const ssize_t n = read(output_, buf, sizeof buf);
            // At the end of the output an unfinished line stays in buffer_, where rest() still
            // finds it.
            if (n <= 0)
                return "";
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Everything up to the end of its output.
    std::string rest()
    {
        // Starts with what line() read but did not return. The loop below blocks until the child
        // closes its output, so this suits runs that end by themselves.
        std::string all = buffer_;
        buffer_.clear();
        char buf[4096];
        for (ssize_t n; (n = read(output_, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

    void closeInput()
    {
        close(input_);
        // The destructor closes input_ too, and by then the old number could belong to another
        // open file.
        input_ = -1;
    }

    // Sends text as it stands, so the caller adds the newline that ends a command.
    void say(const std::string& text) { [[maybe_unused]] auto n = write(input_, text.data(), text.size()); }

    // Exit status after SIGTERM, or -1.
    int terminate()
    {
        // Needs a child that was started and not yet waited for.
        kill(pid_, SIGTERM);
        return wait();
    }
    // Blocks until the child ends. A child killed by a signal gives -1, so a 0 after SIGTERM shows
    // that it handled the signal and exited in order.
    int wait()
    {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, 0);
        pid_ = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    // Output read from the pipe but not yet returned by line() or rest().
    std::string buffer_;
};

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        link = std::string(dir_) + "/com1";
        trace = std::string(dir_) + "/trace.txt";
    }
    void TearDown() override
    {
        // Removing a file that is not there merely fails. rmdir() takes only an empty directory,
        // so a test that makes further files removes them itself.
        std::remove(link.c_str());
        std::remove(trace.c_str());
        rmdir(dir_);
    }
    char dir_[32] = "/tmp/kestra-sim-proc-XXXXXX";
    std::string link;
    std::string trace;
};

TEST_F(ProcessTest, ServesOnItsLinkUntilSigtermThenRemovesIt)
{
    SimulatorProcess sim({"--link", link, "--trace", trace});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.line(), link);

    RawPort port;
    ASSERT_TRUE(port.open(link));
    port.writeRegister(24, 1);
    EXPECT_EQ(port.reading(24), 1);
    sim.say("set 22 1\n");
    EXPECT_EQ(sim.line(), "ok");
    EXPECT_EQ(port.reading(22), 1);
    port.close();

    EXPECT_EQ(sim.terminate(), 0);
    EXPECT_NE(access(link.c_str(), F_OK), 0);

    // At the default tolerance, which forgives the simulator's own late stamps on a loaded machine.
    SimulatorProcess check({"--check", trace});
    EXPECT_EQ(check.line(), "trace OK: 6 bytes"); // write 24, read 24 and its answer, read 22 and its answer
    EXPECT_EQ(check.wait(), 0);
}

TEST_F(ProcessTest, KeepsServingWhenStandardInputCloses)
{
    SimulatorProcess sim({"--link", link});
    ASSERT_EQ(sim.line(), link);
    sim.closeInput();
    // Gives the simulator time to notice the end of its input, so that stopping because of it
    // would show in the read below.
    std::this_thread::sleep_for(milliseconds(100));
    RawPort port;
    ASSERT_TRUE(port.open(link));
    EXPECT_EQ(port.reading(20), 15);
    port.close();
    EXPECT_EQ(sim.terminate(), 0);
}

TEST_F(ProcessTest, CheckReportsViolationsAndFails)
{
    {
        // The inner block closes the file, and so flushes it, before the checker opens it.
        std::ofstream out(trace);
        // 203 is 192 + 11, a write to register 11, and its value follows after 10 ms. The
        // complaint carries the stamp of the second byte.
        out << "1000 rx 203\n11000 rx 50\n";
    }
    SimulatorProcess check({"--check", trace});
    EXPECT_NE(check.line().find("11000: "), std::string::npos);
    EXPECT_NE(check.wait(), 0);
}

TEST_F(ProcessTest, RefusesToReplaceAFileThatIsNotItsLink)
{
    {
        std::ofstream out(link);
        out << "keep me\n";
    }
    SimulatorProcess sim({"--link", link});
    EXPECT_NE(sim.wait(), 0);
    std::ifstream in(link);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(ProcessTest, ReplacesAStaleLinkToAPseudoTerminal)
{
    for (const char* stale : {"/dev/pts/9999", "/nonexistent/kestra-port"}) {
        std::remove(link.c_str());
        // symlink() does not need its target to exist, which allows a dangling link, but it fails
        // when the name is taken; hence the removal first.
        ASSERT_EQ(symlink(stale, link.c_str()), 0);
        SimulatorProcess sim({"--link", link});
        EXPECT_EQ(sim.line(), link) << stale;
        RawPort port;
        EXPECT_TRUE(port.open(link)) << stale;
        port.close();
        EXPECT_EQ(sim.terminate(), 0);
    }
}

TEST_F(ProcessTest, CheckForgivesLateStampsByDefaultButNotAMissingWait)
{
    {
        std::ofstream out(trace);
        out << "1000 rx 216\n19500 rx 1\n"; // 18.5 ms: a late stamp on a busy machine
    }
    {
        SimulatorProcess check({"--check", trace});
        EXPECT_EQ(check.line(), "trace OK: 2 bytes");
        EXPECT_EQ(check.wait(), 0);
    }
    {
        // The same 18.5 ms gap that passed above is reported once only 1 ms is forgiven.
        SimulatorProcess strict({"--check", trace, "--tolerance-ms", "1"});
        EXPECT_NE(strict.line().find("19500: "), std::string::npos);
        EXPECT_NE(strict.wait(), 0);
    }
    {
        // Opening for output empties the file, so the earlier two bytes are gone from the trace.
        std::ofstream out(trace);
        out << "1000 rx 203\n6000 rx 50\n"; // the value byte without its wait
    }
    SimulatorProcess check({"--check", trace});
    EXPECT_NE(check.line().find("6000: "), std::string::npos);
    EXPECT_NE(check.wait(), 0);
}

// The program's record of a few reads, as its line record writes it: each
// read's byte, then the reading it made; 30 ms apart on its own clock.
void writeRecord(const std::string& path, const std::vector<std::pair<int, int>>& reads)
{
    std::ofstream out(path);
    out << "# kestra record\n";
    // The second read goes out at 1030000 and its reading is stamped 1030000 + 25000 = 1055000,
    // the time the checker's message names below.
    long long us = 1000000;
    for (const auto& [address, reading] : reads) {
        out << us << " rx " << address << "\n";
        out << us + 25000 << " rd " << address << " " << reading << "\n";
        us += 30000;
    }
}

TEST_F(ProcessTest, ChecksARecordsReadingsAgainstItsOwnTrace)
{
    {
        SimulatorProcess sim({"--link", link, "--trace", trace});
        ASSERT_EQ(sim.line(), link);
        // Of the three reads below the second, of register 31, goes unanswered.
        sim.say("silent every 2\n");
        ASSERT_EQ(sim.line(), "ok");
        RawPort port;
        ASSERT_TRUE(port.open(link));
        // A braced list is evaluated from left to right, so the reads reach the drive in the order
        // written.
        const std::vector<int> readings = {port.reading(20), port.reading(31), port.reading(20)};
        EXPECT_EQ(readings, (std::vector<int>{15, -1, 15}));
        port.close();
        EXPECT_EQ(sim.terminate(), 0);
    }
    const std::string record = std::string(dir_) + "/record.txt";
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> reads;
        // The checker's status: 0 when no reading is wrong, 1 when one is, 2 when the record and
        // the trace do not belong together or cannot be read.
        int exit;
        // Lines the output must contain; when empty, only the status is checked.
        std::vector<std::string> says;
    };
    // The trace holds 15, nothing, 15. Taking -1 where the drive did answer is counted as missed
    // but still exits with 0, while 15 for register 31 is wrong, as the drive sent nothing then.
    // The last record has two reads against the trace's three, so they cannot be matched.
    const Case cases[] = {
        {"right",
         {{20, 15}, {31, -1}, {20, 15}},
         0,
         {"trace OK: 3 bytes", "readings: 3 taken, 0 another exchange's byte, 0 answers missed"}},
        {"missed",
         {{20, -1}, {31, -1}, {20, 15}},
         0,
         {"readings: 3 taken, 0 another exchange's byte, 1 answers missed"}},
        {"anotherExchangesByte",
         {{20, 15}, {31, 15}, {20, 15}},
         1,
         {"readings: 3 taken, 1 another exchange's byte, 0 answers missed",
          "1055000: register 31 read 15, the drive sent nothing"}},
        {"otherBytes", {{20, 15}, {31, -1}}, 2, {}},
    };
    for (const auto& c : cases) {
        writeRecord(record, c.reads);
        SimulatorProcess check({"--check", record, "--against", trace});
        // Reading to the end before waiting keeps the child from blocking on a full pipe.
        const std::string all = check.rest();
        EXPECT_EQ(check.wait(), c.exit) << c.name << ":\n" << all;
        for (const auto& text : c.says)
            EXPECT_NE(all.find(text + "\n"), std::string::npos) << c.name << ":\n" << all;
    }
    SimulatorProcess unreadable({"--check", record, "--against", std::string(dir_) + "/none.txt"});
    EXPECT_EQ(unreadable.wait(), 2);
    // TearDown() knows nothing of this file, and it would keep the directory from being removed.
    std::remove(record.c_str());
}

// A reading that is a byte nobody asked for is as wrong as another
// exchange's byte, and the check says it may have been noise; the answer
// timing leaves the noise out.
TEST_F(ProcessTest, ChecksANoiseByteTakenForAReadingAsWrong)
{
    {
        // The noise byte 0 is complete at 1007000, ahead of the real answer 15 at 1012334, so a
        // program that takes the first byte reads 0 for register 20. The "an" lines give the
        // read's index, its register and the value the drive answered with.
        std::ofstream out(trace);
        out << "1000000 rx 20\n1005167 an 0 20 15\n1007000 ns 0\n1012334 tx 15\n"
               "1030000 rx 31\n1035167 an 1 31 141\n1042334 tx 141\n";
    }
    const std::string record = std::string(dir_) + "/record.txt";
    writeRecord(record, {{20, 0}, {31, 141}});
    SimulatorProcess check({"--check", record, "--against", trace});
    const std::string all = check.rest();
    EXPECT_EQ(check.wait(), 1) << all;
    for (const char* text : {"readings: 2 taken, 1 another exchange's byte, 0 answers missed\n",
                             "1025000: register 20 read 0, the drive sent 15 (0 came unasked: noise)\n"})
        EXPECT_NE(all.find(text), std::string::npos) << all;

    SimulatorProcess traceOnly({"--check", trace});
    const std::string timing = traceOnly.rest();
    EXPECT_EQ(traceOnly.wait(), 0) << timing;
    // Both answers come 12334 us after their reads, which gives 12.3 ms. Counting the noise would
    // make the first one 7.0 ms.
    EXPECT_NE(timing.find("answers to 2 reads: median 12.3 ms"), std::string::npos) << timing;
    EXPECT_NE(timing.find("0 of two bytes or more; 1 bytes unasked (noise)\n"), std::string::npos) << timing;
    std::remove(record.c_str());
}

TEST_F(ProcessTest, HelpDescribesTheTraceFormat)
{
    SimulatorProcess help({"--help"});
    const std::string all = help.rest();
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(all.find("<us> <rx|tx> <byte>"), std::string::npos);
    EXPECT_NE(all.find("(default 8)"), std::string::npos);
}

} // namespace
} // namespace kestra::sim::test

namespace kestra::sim::test {
namespace {

TEST_F(ProcessTest, PathAndEchoOptionsShapeTheAnswersAndBadPathsAreRefused)
{
    SimulatorProcess sim({"--link", link, "--trace", trace, "--path", "16550", "--echo-writes"});
    ASSERT_EQ(sim.line(), link);
    sim.say("status\n");
    EXPECT_NE(sim.line().find("receive path 16550"), std::string::npos);
    RawPort port;
    ASSERT_TRUE(port.open(link));
    const auto sent = steady_clock::now();
    port.send(192 + 22); // echoed: the command byte comes back through the FIFO
    pollfd readable{port.fd(), POLLIN, 0};
    // poll() shows when the byte becomes readable without taking it, so the time is measured
    // before receiveFor() collects it.
    ASSERT_EQ(poll(&readable, 1, 300), 1);
    // The bound below comes to 8.34 + 16.67 - 0.5 = 24.51 ms. Without the FIFO's timeout the echo
    // could be there after two line times.
    const double ms = duration<double, std::milli>(steady_clock::now() - sent).count();
    EXPECT_EQ(port.receiveFor(milliseconds(30)), std::vector<std::uint8_t>{192 + 22});
    // Received a line time after the send, echoed at once, then the 4-character timeout.
    EXPECT_GE(ms, (4.17 * 2 + 16.67) - 0.5);
    port.close();
    EXPECT_EQ(sim.terminate(), 0);

    // Each breaks the form the help gives: no such path, a delay without its milliseconds, zero
    // milliseconds for usb, and a number after 16550, which takes none.
    for (const char* bad : {"uart", "delay", "usb:0", "16550:3"}) {
        SimulatorProcess refused({"--link", link, "--path", bad});
        EXPECT_EQ(refused.wait(), 2) << bad;
    }
    SimulatorProcess help({"--help"});
    const std::string all = help.rest();
    EXPECT_EQ(help.wait(), 0);
    for (const char* text : {"--path P", "--echo-writes", "16550", "usb[:MS]", "delay:MS"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
}

// Far later than the program's quarter-second horizon for an echo.
TEST_F(ProcessTest, EchoWritesCanComeLaterThanAQuarterSecond)
{
    SimulatorProcess sim({"--link", link, "--echo-writes=400"});
    ASSERT_EQ(sim.line(), link);
    sim.say("status\n");
    EXPECT_EQ(sim.line(), "drive off, 0.0 Hz, 0 mA, heatsink 8.9, line 2400 8N1, receive path instant, direction "
                          "warnings 0");
    // The status reply has a second line when a fault is on. It has to be read as well, or the
    // next call of line() would return it.
    EXPECT_EQ(sim.line(), "faults: echo 400");
    RawPort port;
    ASSERT_TRUE(port.open(link));
    const auto sent = steady_clock::now();
    port.send(192 + 22);
    EXPECT_EQ(port.receiveAnswer(milliseconds(1500)), std::vector<std::uint8_t>{192 + 22});
    const double ms = duration<double, std::milli>(steady_clock::now() - sent).count();
    // Two line times and the delay make 408.32 ms, counted from just before the send.
    EXPECT_GE(ms, 2 * 4.16 + 400);
    port.close();
    EXPECT_EQ(sim.terminate(), 0);
}

TEST_F(ProcessTest, EchoWritesCanComeLate)
{
    SimulatorProcess sim({"--link", link, "--echo-writes=30"});
    ASSERT_EQ(sim.line(), link);
    RawPort port;
    ASSERT_TRUE(port.open(link));
    const auto sent = steady_clock::now();
    port.send(192 + 22);
    EXPECT_EQ(port.receiveAnswer(), std::vector<std::uint8_t>{192 + 22});
    // Received a line time after the send, echoed 30 ms later, a line time on the wire.
    const double ms = duration<double, std::milli>(steady_clock::now() - sent).count();
    EXPECT_GE(ms, 2 * 4.16 + 30);
    port.close();
    EXPECT_EQ(sim.terminate(), 0);

    // The option may stand without "=", but once that is there a number from 0 up has to follow.
    for (const char* bad : {"--echo-writes=", "--echo-writes=x", "--echo-writes=-1"}) {
        SimulatorProcess refused({"--link", link, bad});
        EXPECT_EQ(refused.wait(), 2) << bad;
    }
    SimulatorProcess help({"--help"});
    const std::string all = help.rest();
    EXPECT_EQ(help.wait(), 0);
    for (const char* text : {"--echo-writes[=MS]", "--against TRACE", "<us> an <n> <register> <value>", "outlier N MS"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
}

} // namespace
} // namespace kestra::sim::test
