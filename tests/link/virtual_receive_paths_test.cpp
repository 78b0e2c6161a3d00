// Every receive path and line fault as a table, in virtual time: a session of
// writes and reads against the simulated drive, each reading paired with what
// the drive really sent for that read. None may be another exchange's byte;
// where the answer comes within the line's limits it must be the drive's
// value once the line has shown its latency; every byte waits its 20 ms.
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"
#include "link_fixture.h"
#include "simulator/reading_check.h"
#include "virtual_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace kestra;
using namespace kestra::test;
using Kind = sim::ReceivePathSetting::Kind;

namespace {

// The simulated firmware takes a read one character time after it was sent
// and its answer takes another on the wire: a firmware latency of ms - 8
// makes an answer the program sees about ms after its request.
constexpr int WireMs = 8;
constexpr int WarmUpReads = 12;

enum class Expect {
    Value,       // after warm-up, every reading is the drive's value
    ValueOrNone, // every reading is the drive's value or -1
    MostlyValue  // every reading is the drive's value or -1, and most after warm-up the value
};

struct Case {
    std::string name;
    std::function<void(sim::SimulatedDrive&)> setUp;
    Expect expect;
    std::uint32_t seed = 1; // the drive's: noise times and values, spread latencies, USB timer phases
    int exchanges = 120;    // a stray meets a read's window by chance: a longer session for those
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::function<void(sim::SimulatedDrive&)> latency(int ms)
{
    return [ms](sim::SimulatedDrive& d) { d.setLatencyMs(ms - WireMs); };
}

std::vector<Case> cases()
{
    std::vector<Case> table;
    // Up to 300 ms: later than the first reads wait and than the horizon
    // the line starts with, but it learns how late its answers come.
    for (int ms : {9, 15, 20, 25, 30, 40, 50, 54, 60, 70, 80, 120, 200})
        table.push_back({"Latency" + std::to_string(ms), latency(ms), Expect::Value});
    // Later than the horizon it starts with: read once the line has shown
    // such answers, or not at all, but never another read's byte. (A drive
    // slower still can have a late answer meet a single open request and
    // pay it: a few readings in a session at 400 ms and at 1.2 s.)
    for (int ms : {300})
        table.push_back({"Latency" + std::to_string(ms), latency(ms), Expect::ValueOrNone});
    table.push_back({"Uart16550", [](auto& d) { d.setReceivePath({Kind::Uart16550, 0}); }, Expect::Value});
    table.push_back({"Usb16", [](auto& d) { d.setReceivePath({Kind::Usb, 16}); }, Expect::Value});
    table.push_back({"Usb16SecondByte",
                     [](auto& d) {
                         d.setReceivePath({Kind::Usb, 16});
                         d.setDoubleAnswer(true);
                     },
                     Expect::ValueOrNone});
    for (int ms : {9, 20, 28, 40, 60, 90})
        table.push_back({"Echo" + std::to_string(ms), [ms](auto& d) { d.setEchoDelayMs(ms - WireMs); }, Expect::Value});
    // Late echoes, up to the horizon (a drive later than that is not answering).
    for (int ms : {130, 200})
        table.push_back(
            {"Echo" + std::to_string(ms), [ms](auto& d) { d.setEchoDelayMs(ms - WireMs); }, Expect::ValueOrNone});
    table.push_back({"Uart16550Echo",
                     [](auto& d) {
                         d.setReceivePath({Kind::Uart16550, 0});
                         d.setEchoWrites(true);
                     },
                     Expect::Value});
    table.push_back({"Latency9Then28Then9",
                     [](auto& d) {
                         d.setLatencySchedule({{40, 9 - WireMs}, {40, 28 - WireMs}}, 9 - WireMs);
                     },
                     Expect::ValueOrNone});
    table.push_back({"Outlier45Every10th", [](auto& d) { d.setOutlier(10, 45 - 11); }, Expect::Value});
    table.push_back({"Outlier70Every10thBusy",
                     [](auto& d) {
                         d.setOutlier(10, 70 - 11);
                         d.setBusy(true);
                     },
                     Expect::ValueOrNone});
    // Bytes nobody asked for, and answers whose times spread: each on a few
    // seeds, since where a stray falls is chance.
    const std::pair<const char*, std::function<void(sim::SimulatedDrive&)>> strays[] = {
        {"Noise40",
         [](auto& d) {
             d.setRandomNoise({40, 1, {}});
         }},
        {"NoiseBursts",
         [](auto& d) {
             d.setRandomNoise({100, 4, {}});
         }},
        {"NoiseZeros",
         [](auto& d) {
             d.setRandomNoise({60, 1, std::uint8_t{0}});
         }},
        {"Repeat25", [](auto& d) { d.setRepeatAnswerMs(25); }},
        {"Spread0To250", [](auto& d) { d.setLatencySpread(0, 250); }},
        {"Spread10To27Noise",
         [](auto& d) {
             d.setLatencySpread(10 - WireMs, 27 - WireMs);
             d.setRandomNoise({80, 1, {}});
         }},
        {"Usb16Noise",
         [](auto& d) {
             d.setReceivePath({Kind::Usb, 16});
             d.setRandomNoise({80, 1, {}});
         }},
        {"Echo400", [](auto& d) { d.setEchoDelayMs(400 - WireMs); }},
        {"Outlier120Every10th", [](auto& d) { d.setOutlier(10, 120 - 11); }},
    };
    for (const auto& [name, setUp] : strays)
        for (std::uint32_t seed : {1u, 2u, 3u})
            table.push_back(
                {std::string(name) + "Seed" + std::to_string(seed), setUp, Expect::ValueOrNone, seed, 2000});
    // A drive that always answers late is read, slowly.
    for (std::uint32_t seed : {1u, 2u, 3u})
        table.push_back({"Spread150To240Seed" + std::to_string(seed),
                         [](auto& d) { d.setLatencySpread(150 - WireMs, 240 - WireMs); }, Expect::MostlyValue, seed});
    for (int ms : {9, 25, 50, 54})
        for (int gap : {1, 5, 10, 20})
            table.push_back({"TwoBytes" + std::to_string(ms) + "Gap" + std::to_string(gap),
                             [ms, gap](auto& d) {
                                 d.setLatencyMs(ms - WireMs);
                                 d.setDoubleAnswerGapMs(gap);
                             },
                             Expect::ValueOrNone});
    return table;
}

class VirtualReceivePaths : public ::testing::TestWithParam<Case> {
protected:
    VirtualReceivePaths()
        : virtualLine(quietOptions(), GetParam().seed), line(virtualLine, virtualLine), exchange(line, vars.bind())
    {
        QObject::connect(&line, &DriveLine::byteSent, &line, [this](int, auto at) { sentAt.push_back(at); });
    }
    static sim::SimulatorOptions quietOptions()
    {
        sim::SimulatorOptions o;
        o.quiet = true;
        return o;
    }

    void read(int address)
    {
        ASSERT_EQ(exchange.ReadRegister(address), ExchangeOutcome::Done);
        readings.push_back(vars.NumMyB);
        virtualLine.pass(std::chrono::microseconds(1000)); // the panel's own work between exchanges
    }
    void write(int address, int value)
    {
        vars.Ram_Number = static_cast<Integer>(address);
        vars.VVaalluuee = static_cast<Integer>(value);
        ASSERT_EQ(exchange.WriteRegister(), ExchangeOutcome::Done);
    }

    VirtualLine virtualLine;
    DriveLine line;
    PanelVariables vars;
    RegisterExchange exchange;
    std::vector<int> readings;
    std::vector<LineClock::TimePoint> sentAt;
};

} // namespace

TEST_P(VirtualReceivePaths, NoReadingIsAnotherExchangesByte)
{
    GetParam().setUp(virtualLine.drive());
    // A session as the panel and a run make it: writes read back, the
    // measured registers polled, a write the drive refuses (27 is measured).
    const int polled[] = {16, 27, 12, 2};
    for (int i = 0; i < GetParam().exchanges; ++i) {
        if (i % 10 == 0) {
            write(i % 20 == 0 ? 22 : 27, 1 + i % 200);
            read(i % 20 == 0 ? 22 : 27);
        } else {
            read(polled[i % 4]);
        }
    }

    const std::vector<int> sent = sim::driveAnswersToReads(virtualLine.drive().trace(), virtualLine.drive().answers());
    ASSERT_EQ(sent.size(), readings.size());
    int missed = 0;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        if (readings[k] == -1) {
            if (sent[k] != -1 && k >= WarmUpReads)
                ++missed;
            continue;
        }
        EXPECT_EQ(readings[k], sent[k]) << "read " << k << " took another exchange's byte";
    }
    if (GetParam().expect == Expect::Value) {
        EXPECT_EQ(missed, 0) << "answers within the line's limits read as NO ANSWER";
    }
    if (GetParam().expect == Expect::MostlyValue) {
        EXPECT_LT(missed, static_cast<int>(readings.size() - WarmUpReads) / 2) << "most answers read as NO ANSWER";
    }

    for (std::size_t i = 1; i < sentAt.size(); ++i)
        ASSERT_GE(sentAt[i] - sentAt[i - 1], std::chrono::milliseconds(20)) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, VirtualReceivePaths, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A drive that begins to send its answers in two parts in the middle of a
// session, the second part after the read's window (a burst or more later on
// USB): each second part may land in the next read's window. From the first
// one the line has shown on, none is taken for an answer. The read right
// after the first one is the exception on a USB line: its own answer can come
// a burst after that part, later than any guard the line had reason to keep
// (the ledger's rule 7 says why), so there it may be wrong, once.
TEST(TwoPartAnswersMidSession, NoReadingIsAnotherExchangesByteOnceTheLineHasShownOne)
{
    struct Path {
        const char* name;
        std::function<void(sim::SimulatedDrive&)> setUp;
        bool bursts;
    };
    const Path paths[] = {
        {"instant, answers at 12 ms", latency(12), false},
        {"16550",
         [](auto& d) {
             d.setReceivePath({Kind::Uart16550, 0});
         },
         false},
        {"USB 16 ms",
         [](auto& d) {
             d.setReceivePath({Kind::Usb, 16});
         },
         true},
    };
    constexpr int SplitFrom = 40;
    const int polled[] = {16, 27, 12, 2};
    for (const Path& path : paths) {
        for (int gap : {10, 15, 25}) {
            for (std::uint32_t seed = 1; seed <= 20; ++seed) {
                sim::SimulatorOptions options;
                options.quiet = true;
                VirtualLine virtualLine(options, seed); // the seed sets the USB timer's phase
                DriveLine line(virtualLine, virtualLine);
                PanelVariables vars;
                RegisterExchange exchange(line, vars.bind());
                path.setUp(virtualLine.drive());
                std::vector<int> readings;
                for (int i = 0; i < 80; ++i) {
                    if (i == SplitFrom)
                        virtualLine.drive().setDoubleAnswerGapMs(gap);
                    ASSERT_EQ(exchange.ReadRegister(polled[i % 4]), ExchangeOutcome::Done);
                    readings.push_back(vars.NumMyB);
                    // The panel's own work between reads, a little different each session.
                    virtualLine.pass(std::chrono::microseconds(1000 + 137 * seed));
                }
                const auto sent = sim::driveAnswersToReads(virtualLine.drive().trace(), virtualLine.drive().answers());
                ASSERT_EQ(sent.size(), readings.size());
                for (std::size_t k = 0; k < readings.size(); ++k) {
                    if (readings[k] == -1 || (path.bursts && k == SplitFrom + 1))
                        continue;
                    EXPECT_EQ(readings[k], sent[k]) << path.name << ", parts " << gap << " ms apart, seed " << seed
                                                    << ": read " << k << " took another exchange's byte";
                }
            }
        }
    }
}
