// Reading a line record as a run, and telling its phases from the speeds.
#include "plot/phases.h"
#include "plot/run_record.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace kestra;
using namespace kestra::plot;
using sim::TraceEntry;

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
    r.write(14, 85).pause(1000);                     // TURN ON, before the run
    r.write(20, 3).write(11, 0).read(12, {0}).pause(1000).read(2, {8}); // start-up
    phases(r);
    r.write(11, 0).pause(140).read(0, {0}).pause(140).read(1, {0}).write(30, 0); // stop
    return r;
}

void wholeCycle(RecordBuilder& r)
{
    r.write(11, 0).pause(500);                                         // phase 1
    r.write(20, 15).write(30, 1).write(11, 50).read(12, {8}).pause(500); // phase 2
    r.write(20, 3).write(11, 0).read(12, {0}).pause(500);             // phase 3
    r.write(20, 15).write(30, 0).write(11, 45).read(12, {7}).pause(500); // phase 4: CW is direction 0
    r.write(20, 3).write(11, 0);                                       // cycle end
}

} // namespace

TEST(RunRecord, ReadingsAreConvertedByTheRegisterMapAndOnlySingleByteAnswersCount)
{
    RecordBuilder r;
    r.read(12, {8}).read(12, {16}).read(16, {212}).read(16, {200}).read(27, {106}).read(27, {151});
    r.read(12, {}).read(16, {5, 5}).write(11, 50).write(20, 12); // no answer, two bytes, writes with small values
    const RunRecord run = decodeRecord(r.trace());
    ASSERT_EQ(run.frequencyHz.size(), 2u);
    EXPECT_DOUBLE_EQ(run.frequencyHz[0].value, 50.0);
    EXPECT_DOUBLE_EQ(run.frequencyHz[1].value, 100.0);
    ASSERT_EQ(run.currentMa.size(), 2u);
    EXPECT_DOUBLE_EQ(run.currentMa[0].value, 0.0);
    EXPECT_DOUBLE_EQ(run.currentMa[1].value, 252.0);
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
        {"one whole cycle and a stop in phase 1", [](RecordBuilder& r) { wholeCycle(r); r.write(11, 0).pause(300); },
         "start-up 1 2 3 4 1 stopping"},
        {"two cycles", [](RecordBuilder& r) { wholeCycle(r); wholeCycle(r); r.write(11, 0); },
         "start-up 1 2 3 4 1 2 3 4 1 stopping"},
        {"a stop seen in phase 2", [](RecordBuilder& r) { r.write(11, 0).write(20, 15).write(30, 1).write(11, 50).pause(300); },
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
    RecordBuilder r = cycleRun([](RecordBuilder& b) { wholeCycle(b); b.write(11, 0); });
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
