// Reading a line record as a run, telling its phases from the speeds, and
// its readings as a table.
#include "plot/phases.h"
#include "plot/readings_csv.h"
#include "plot/record_file.h"
#include "plot/run_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

using namespace kestra;
using namespace kestra::plot;
using TraceEntry = record::ByteLine;

namespace {

// A record written as the program would: each byte 20 ms after the last.
class RecordBuilder {
public:
    RecordBuilder& write(int address, int value)
    {
        send(192 + address);
        send(value);
        return *this;
    }
    // A read and its answer, 11 ms later; an empty answer is none.
    RecordBuilder& read(int address, std::initializer_list<int> answer)
    {
        send(address);
        std::int64_t at = us_ - 20000 + 11000;
        for (int b : answer) {
            trace_.push_back({at, false, static_cast<std::uint8_t>(b)});
            at += 4000;
        }
        return *this;
    }
    RecordBuilder& pause(int ms)
    {
        us_ += ms * 1000LL;
        return *this;
    }
    double now() const { return static_cast<double>(us_ - StartUs) / 1e6; }
    const std::vector<TraceEntry>& trace() const { return trace_; }

private:
    void send(int byte)
    {
        trace_.push_back({us_, true, static_cast<std::uint8_t>(byte)});
        us_ += 20000;
    }
    static constexpr std::int64_t StartUs = 5'000'000'000;
    std::int64_t us_ = StartUs;
    std::vector<TraceEntry> trace_;
};

std::string phasesOf(const RunRecord& run)
{
    std::string out;
    for (const PhaseSpan& s : inferPhases(run))
        out += std::string(out.empty() ? "" : " ") + phaseName(s.phase);
    return out;
}

// The writes of a cycle run, from its start-up to its stop; `phases` holds
// what comes between the start-up and the stop.
RecordBuilder cycleRun(const std::function<void(RecordBuilder&)>& phases)
{
    RecordBuilder r;
    r.write(14, 85).pause(1000);                                        // TURN ON, before the run
    r.write(20, 3).write(11, 0).read(12, {0}).pause(1000).read(2, {8}); // start-up
    phases(r);
    r.write(11, 0).pause(140).read(0, {0}).pause(140).read(1, {0}).write(30, 0); // stop
    return r;
}

void wholeCycle(RecordBuilder& r)
{
    r.write(11, 0).pause(500);                                           // phase 1
    r.write(20, 15).write(30, 1).write(11, 50).read(12, {8}).pause(500); // phase 2
    r.write(20, 3).write(11, 0).read(12, {0}).pause(500);                // phase 3
    r.write(20, 15).write(30, 0).write(11, 45).read(12, {7}).pause(500); // phase 4: CW is direction 0
    r.write(20, 3).write(11, 0);                                         // cycle end
}

} // namespace

TEST(RunRecord, ReadingsAreConvertedByTheRegisterMapAndOnlySingleByteAnswersCount)
{
    RecordBuilder r;
    r.read(12, {8}).read(12, {16}).read(16, {212}).read(16, {200}).read(27, {106}).read(27, {151});
    r.read(12, {}).read(16, {5, 5}).write(11, 50).write(20, 12); // no answer, two bytes, writes with small values
    const RunRecord run = decodeRecord(r.trace());
    // A read without a single-byte answer is a gap in its trace, never a value.
    ASSERT_EQ(run.frequencyHz.size(), 3u);
    EXPECT_DOUBLE_EQ(run.frequencyHz[0].value, 50.0);
    EXPECT_DOUBLE_EQ(run.frequencyHz[1].value, 100.0);
    EXPECT_TRUE(isGap(run.frequencyHz[2]));
    ASSERT_EQ(run.currentMa.size(), 3u);
    EXPECT_DOUBLE_EQ(run.currentMa[0].value, 0.0);
    EXPECT_DOUBLE_EQ(run.currentMa[1].value, 252.0);
    EXPECT_TRUE(isGap(run.currentMa[2]));
    ASSERT_EQ(run.readings.size(), 8u);
    EXPECT_EQ(run.readings[6].reading, -1);
    EXPECT_EQ(run.readings[7].reading, -1);
    ASSERT_EQ(run.temperature.size(), 2u);
    EXPECT_DOUBLE_EQ(run.temperature[0].value, 0.0);
    EXPECT_DOUBLE_EQ(run.temperature[1].value, 100.0);
    ASSERT_EQ(run.commandedHz.size(), 1u);
    EXPECT_DOUBLE_EQ(run.commandedHz[0].value, 50.0);
    ASSERT_EQ(run.writes.size(), 2u);
    EXPECT_EQ(run.writes[1].address, 20);
    EXPECT_EQ(run.writes[1].value, 12);
    // Times from the first byte; a reading at its answer, a write at its value byte.
    EXPECT_NEAR(run.frequencyHz[0].seconds, 0.011, 1e-9);
    EXPECT_NEAR(run.commandedHz[0].seconds, 0.180, 1e-9);
    EXPECT_NEAR(run.durationSeconds, r.now() - 0.020, 1e-9);
    EXPECT_EQ(run.bytes, static_cast<int>(r.trace().size()));
}

TEST(Phases, AreToldFromTheCommandedSpeeds)
{
    const struct {
        const char* name;
        std::function<void(RecordBuilder&)> between;
        const char* phases;
    } cases[] = {
        {"one whole cycle and a stop in phase 1",
         [](RecordBuilder& r) {
             wholeCycle(r);
             r.write(11, 0).pause(300);
         },
         "start-up 1 2 3 4 1 stopping"},
        {"two cycles",
         [](RecordBuilder& r) {
             wholeCycle(r);
             wholeCycle(r);
             r.write(11, 0);
         },
         "start-up 1 2 3 4 1 2 3 4 1 stopping"},
        {"a stop seen in phase 2",
         [](RecordBuilder& r) { r.write(11, 0).write(20, 15).write(30, 1).write(11, 50).pause(300); },
         "start-up 1 2 stopping"},
        {"the drive off: only phase 1", [](RecordBuilder& r) { r.write(11, 0).pause(100); }, "start-up 1 stopping"},
    };
    for (const auto& c : cases) {
        const RunRecord run = decodeRecord(cycleRun(c.between).trace());
        EXPECT_EQ(phasesOf(run), c.phases) << c.name;
    }
}

TEST(Phases, SpansFollowOneAnotherFromTheCommandThatStartsThem)
{
    RecordBuilder r = cycleRun([](RecordBuilder& b) {
        wholeCycle(b);
        b.write(11, 0);
    });
    const RunRecord run = decodeRecord(r.trace());
    const auto spans = inferPhases(run);
    ASSERT_GE(spans.size(), 2u);
    // The start-up begins at the run's first speed command (after TURN ON and a pause).
    EXPECT_NEAR(spans.front().startSeconds, run.commandedHz.front().seconds, 1e-9);
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_DOUBLE_EQ(spans[i].startSeconds, spans[i - 1].endSeconds) << i;
    // The stop ends with its direction 0, the record's last write.
    EXPECT_DOUBLE_EQ(spans.back().endSeconds, run.writes.back().seconds);
    EXPECT_EQ(spans.back().phase, Phase::Stopping);
}

TEST(Phases, SpeedsSetFromThePanelOutsideARunStartNone)
{
    RecordBuilder r;
    r.write(11, 40).pause(500).write(11, 60).pause(500); // the frequency slider, no run
    EXPECT_EQ(phasesOf(decodeRecord(r.trace())), "");
    // A run after them is told as usual; so is a second run after the first.
    RecordBuilder both = cycleRun(wholeCycle);
    RecordBuilder second = cycleRun([](RecordBuilder& b) { b.write(11, 0); });
    std::vector<TraceEntry> trace = both.trace();
    const std::int64_t later = trace.back().us + 2'000'000 - second.trace().front().us;
    for (TraceEntry e : second.trace()) {
        e.us += later;
        trace.push_back(e);
    }
    EXPECT_EQ(phasesOf(decodeRecord(trace)), "start-up 1 2 3 4 1 stopping start-up 1 stopping");
}

TEST(Phases, SpeedsTheSliderSetsAndReadsBackStartNoneAfterARunOrInIt)
{
    // The output frequency slider writes its speed and reads it back.
    auto slider = [](RecordBuilder& r, int hz) { r.write(11, hz).read(11, {hz}).pause(400); };
    RecordBuilder after = cycleRun(wholeCycle);
    after.pause(1000);
    for (int hz : {0, 0, 40, 0, 60})
        slider(after, hz);
    EXPECT_EQ(phasesOf(decodeRecord(after.trace())), "start-up 1 2 3 4 1 stopping");
    const RunRecord run = decodeRecord(after.trace());
    const double runEnd = inferPhases(run).back().endSeconds;
    EXPECT_LT(runEnd, run.commandedHz.back().seconds);

    // Inside a run too, a slider click is not the run's command.
    RecordBuilder during = cycleRun([&](RecordBuilder& r) {
        r.write(11, 0).pause(200);
        slider(r, 30);
        r.write(20, 15).write(30, 1).write(11, 50).read(12, {8}).pause(300);
    });
    EXPECT_EQ(phasesOf(decodeRecord(during.trace())), "start-up 1 2 stopping");
}

TEST(RecordFile, ReadsTheProgramNamesAreTakenOverThoseToldFromTheBytes)
{
    // The bytes say one answer of 8 for the read of 12 and none for 16; the
    // program's own lines say it took 9, and -1 for 16 (and name a read the
    // bytes lost), so those count.
    const RecordFile file = parseRecord("# kestra line record\n"
                                        "1000000 rx 12\n"
                                        "1000100 rd 12 9\n"
                                        "1011000 tx 8\n"
                                        "1020000 rx 16\n"
                                        "1031000 rd 16 -1\n"
                                        "1040000 rx 203\n"
                                        "1060000 rx 40\n"
                                        "1080000 rx 27\n"
                                        "1091000 tx 144\n"
                                        "1092000 rd 27 144\n"
                                        "1093000 rd 99 x\n"
                                        "garbage\n");
    ASSERT_EQ(file.bytes.size(), 7u);
    ASSERT_EQ(file.reads.size(), 3u);
    const RunRecord named = decodeRecord(file.bytes, file.reads);
    ASSERT_EQ(named.readings.size(), 3u);
    EXPECT_EQ(named.readings[0].reading, 9);
    EXPECT_EQ(named.readings[1].reading, -1);
    EXPECT_EQ(named.readings[2].reading, 144);
    EXPECT_NEAR(named.readings[0].seconds, 0.0001, 1e-9);
    ASSERT_EQ(named.writes.size(), 1u);
    EXPECT_EQ(named.writes[0].address, 11);
    EXPECT_EQ(named.writes[0].value, 40);

    const RunRecord fromBytes = decodeRecord(file.bytes);
    ASSERT_EQ(fromBytes.readings.size(), 3u);
    EXPECT_EQ(fromBytes.readings[0].reading, 8);
    EXPECT_EQ(fromBytes.readings[1].reading, -1);
}

TEST(RunRecordBuilder, ALineLossIsAGapInEveryReadingAndLastsUntilTheLineCarriesAgain)
{
    RunRecordBuilder b;
    b.read(1.0, 16, 212);
    b.lineLost(2.0);
    b.lineLost(2.5);      // the same loss, told again
    b.read(3.0, 12, -1);  // a read the loss cut short
    b.read(3.1, 16, 200); // one whose answer came in before the line went
    b.reach(4.0);
    ASSERT_EQ(b.run().lineLosses.size(), 1u);
    EXPECT_DOUBLE_EQ(b.run().lineLosses[0].endSeconds, 4.0); // still down: to the end so far
    b.write(5.0, 14, 85);                                    // carried: the line is back
    b.read(5.1, 16, 200);
    b.reach(9.0);
    const RunRecord& run = b.run();
    ASSERT_EQ(run.lineLosses.size(), 1u);
    EXPECT_DOUBLE_EQ(run.lineLosses[0].startSeconds, 2.0);
    EXPECT_DOUBLE_EQ(run.lineLosses[0].endSeconds, 5.0);
    ASSERT_EQ(run.currentMa.size(), 4u);
    EXPECT_TRUE(isGap(run.currentMa[1]));
    EXPECT_FALSE(isGap(run.currentMa[3]));
    EXPECT_TRUE(isGap(run.temperature.at(0)));
    EXPECT_EQ(run.frequencyHz.size(), 2u);
    for (const Sample& s : run.frequencyHz)
        EXPECT_TRUE(isGap(s));

    // Open again with nothing read yet: the loss ends where the line came back.
    RunRecordBuilder back;
    back.lineLost(1.0);
    back.lineBack(3.5);
    back.reach(8.0);
    ASSERT_EQ(back.run().lineLosses.size(), 1u);
    EXPECT_DOUBLE_EQ(back.run().lineLosses[0].endSeconds, 3.5);
}

TEST(ReadingsCsv, OneRowPerReadingWithItsValueUnitAndPhase)
{
    RecordBuilder r;
    r.read(16, {200}).pause(500); // before the run
    r.write(20, 3).write(11, 0).read(12, {0}).read(2, {8});
    r.write(11, 0).read(27, {144}).read(16, {}).pause(300);
    r.write(20, 15).write(30, 1).write(11, 50).read(12, {8}).pause(300);
    r.write(11, 0).pause(140).read(0, {0}).pause(140).read(1, {0}).write(30, 0);
    const RunRecord run = decodeRecord(r.trace());
    std::ostringstream out;
    writeReadingsCsv(run, inferPhases(run), out);

    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "time [s],register,raw byte,value,unit,phase");
    const char* const rows[] = {
        "0.011,16,200,252,mA,", ",12,0,0,Hz,start-up", ",2,8,8,byte,start-up", ",27,144,84,0-100,1",
        ",16,-1,,mA,1",         ",12,8,50,Hz,2",       ",0,0,0,byte,stopping", ",1,0,0,byte,stopping",
    };
    for (const char* row : rows) {
        ASSERT_TRUE(std::getline(lines, line)) << row;
        // The times are checked once above; the rest of each row here.
        const std::string expected = row;
        const std::string tail = expected.front() == ',' ? line.substr(line.find(',')) : line;
        EXPECT_EQ(tail, expected) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST(Phases, ALineLossEndsTheRunItFallsIn)
{
    RecordBuilder r = cycleRun(wholeCycle);
    // A second run, lost in its phase 2, and the line back later.
    RunRecordBuilder b;
    for (const Write& w : decodeRecord(r.trace()).writes)
        b.write(w.seconds, w.address, w.value);
    b.write(20.0, 20, 3);
    b.write(20.1, 11, 0);
    b.write(21.0, 11, 0);
    b.write(22.0, 30, 1);
    b.write(22.1, 11, 50);
    b.lineLost(23.0);
    b.lineBack(26.0);
    b.reach(30.0);
    const auto spans = inferPhases(b.run());
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back().phase, Phase::Two);
    EXPECT_DOUBLE_EQ(spans.back().endSeconds, 23.0);
    std::string names;
    for (const PhaseSpan& s : spans)
        names += std::string(names.empty() ? "" : " ") + phaseName(s.phase);
    EXPECT_EQ(names, "start-up 1 2 3 4 1 stopping start-up 1 2");
}
