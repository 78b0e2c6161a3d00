/*
 * Feeds hand-built traces to checkTrace() and expects either no violations or exactly one, with
 * its time in microseconds and a phrase of its text. programSends() builds the traces from pairs
 * of milliseconds and byte. The last test takes a trace through formatTraceLine(), a temporary
 * file and readTraceFile().
 */
#include "simulator/trace_checker.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

// A hand-made trace: program bytes at the given milliseconds, each read answered 11 ms later.
std::vector<TraceEntry> programSends(std::initializer_list<std::pair<double, int>> sends)
{
    std::vector<TraceEntry> trace;
    for (const auto& [ms, byte] : sends) {
        const auto us = static_cast<std::int64_t>(ms * 1000);
        trace.push_back({us, true, static_cast<std::uint8_t>(byte)});
        // The byte's value alone decides, so a value byte such as the 50 after 203 gets an answer
        // too.
        if (byte < 64)
            trace.push_back({us + 11300, false, 0});
    }
    return trace;
}

TEST(TraceChecker, PacedWritesAndReadsPass)
{
    EXPECT_TRUE(checkTrace(programSends({{0, 203}, {20, 50}, {40, 11}, {60, 2}, {80, 192 + 20}, {100, 15}})).empty());
}

TEST(TraceChecker, JitterWithinToleranceIsAccepted)
{
    EXPECT_TRUE(checkTrace(programSends({{0, 2}, {19.1, 12}, {38.2, 16}})).empty());
}

TEST(TraceChecker, HalfSentWriteIsCaught)
{
    const auto violations = checkTrace(programSends({{0, 2}, {20, 203}}));
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].us, 20000);
    EXPECT_NE(violations[0].what.find("half sent"), std::string::npos);
}

TEST(TraceChecker, TooFastByteIsCaughtWithItsTime)
{
    // Each row breaks one gap: 15, 18.9 and 10 ms. The second lies just past the tolerance, since
    // 19.1 ms after a read passes in JitterWithinToleranceIsAccepted.
    const struct {
        const char* name;
        std::vector<TraceEntry> trace;
        std::int64_t us;
        const char* what;
    } cases[] = {
        {"value byte", programSends({{0, 203}, {15, 50}}), 15000, "less than the 20 ms wait"},
        {"after a read", programSends({{0, 12}, {18.9, 16}}), 18900, "answer window"},
        {"read after a value", programSends({{0, 203}, {20, 50}, {30, 12}}), 30000, "less than the 20 ms wait"},
    };
    for (const auto& c : cases) {
        const auto violations = checkTrace(c.trace);
        ASSERT_EQ(violations.size(), 1u) << c.name;
        EXPECT_EQ(violations[0].us, c.us) << c.name;
        EXPECT_NE(violations[0].what.find(c.what), std::string::npos) << c.name << ": " << violations[0].what;
    }
}

TEST(TraceChecker, DriveBytesDoNotCountForPacing)
{
    std::vector<TraceEntry> trace = programSends({{0, 12}, {20, 2}});
    // Goes between the read at 0 and its answer at 11300, which keeps the trace in time order. The
    // send at 20000 comes 20 ms after the program's last byte but only 8.7 ms after the drive's.
    trace.insert(trace.begin() + 1, {5000, false, 99}); // noise
    EXPECT_TRUE(checkTrace(trace).empty());
}

TEST(TraceFile, ReadsTheLinesItWrites)
{
    const std::string path = testing::TempDir() + "kestra_trace_test.txt";
    const std::vector<TraceEntry> written = {
        {1000, true, 203}, {21000, true, 50}, {41000, true, 11}, {52300, false, 50}};
    {
        // The inner block closes the stream, so every line is written out before readTraceFile()
        // opens the path.
        std::ofstream out(path);
        out << "# a comment\n";
        for (const auto& e : written)
            out << formatTraceLine(e) << "\n";
    }
    const auto read = readTraceFile(path);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].us, written[i].us);
        EXPECT_EQ(read[i].fromProgram, written[i].fromProgram);
        EXPECT_EQ(read[i].byte, written[i].byte);
    }
    EXPECT_EQ(formatTraceLine(written[3]), "52300 tx 50");
    // The drive's 50 at 52300 is left out; the 50 expected here is the program's, at 21000.
    EXPECT_EQ(programBytes(read), (std::vector<std::uint8_t>{203, 50, 11}));
    std::remove(path.c_str());
}

} // namespace
} // namespace kestra::sim
