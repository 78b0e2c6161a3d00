/*
 * Measures what register reads and writes cost on each simulated receive path, relative to the
 * earliest moment their answers could be complete. For each path the simulator is configured,
 * warm-up reads run, then timed reads, timed writes and reads of a silent drive. The timed
 * exchanges go through one helper, which pairs the send times signalled by the line with the
 * simulator's trace of the same exchange. The simulator is shared by all paths, so its settings
 * are applied anew per path and put back at the end.
 */
#include "bench/receive_path_cost.h"

#include "drive/register_map.h"
#include "exchange/drive_line.h"
#include "exchange/line_limits.h"
#include "simulator/drive_simulator.h"
#include "windows/panel_window.h"

#include <algorithm>
#include <chrono>

namespace kestra::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PlainRegister = 22; // holds what is written

// Trace times are compared directly with these values, so both must count from the steady clock's
// epoch.
std::int64_t microseconds(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

const std::int64_t MinimumUs =
    std::chrono::duration_cast<std::chrono::microseconds>(LineLimits{}.minimumWindow).count();
const std::int64_t GuardUs = std::chrono::duration_cast<std::chrono::microseconds>(LineLimits{}.quietGuard).count();

// The earliest the answer to a byte sent at sentUs is complete: its last byte's time plus the guard, or 20 ms.
std::int64_t earliestCompleteUs(std::int64_t sentUs, std::int64_t nextSentUs, const std::vector<sim::TraceEntry>& trace)
{
    std::int64_t end = sentUs + MinimumUs;
    // The window is half-open, so an answer byte falls to one sent byte only. With a 20 ms minimum
    // and, say, an 8 ms guard, an answer at 9 ms leaves the end at 20, while one at 15 ms moves it
    // to 23.
    for (const auto& e : trace)
        if (!e.fromProgram && e.us >= sentUs && e.us < nextSentUs)
            end = std::max(end, e.us + GuardUs);
    return end;
}

// Runs `exchange` `count` times; each sample is its time from its first byte to its return over the
// earliest moment all its answers were complete.
Spread ratios(int count, windows::PanelWindow& panel, sim::DriveSimulator& simulator,
              const std::function<void()>& exchange)
{
    std::vector<Clock::time_point> sent;
    // Declared after the vector its slot fills, so it is destroyed first and the connection ends
    // before the vector goes.
    QObject context;
    QObject::connect(&panel.line(), &DriveLine::byteSent, &context,
                     [&sent](int, Clock::time_point at) { sent.push_back(at); });
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        sent.clear();
        simulator.clearTrace();
        exchange();
        const auto done = Clock::now();
        // An exchange that sent nothing gives no sample; there would be no first byte to time from
        // and the ideal would be zero.
        if (sent.empty())
            continue;
        const auto trace = simulator.trace();
        std::int64_t ideal = 0;
        for (std::size_t b = 0; b < sent.size(); ++b) {
            const std::int64_t from = microseconds(sent[b]);
            // The last window runs one microsecond past the return, so an answer stamped in that
            // same microsecond still counts.
            const std::int64_t next = b + 1 < sent.size() ? microseconds(sent[b + 1]) : microseconds(done) + 1;
            ideal += earliestCompleteUs(from, next, trace) - from;
        }
        // Two unanswered bytes at 0 and 21 ms with the return at 42 ms have an ideal of 20 + 20,
        // giving 42 / 40 = 1.05; the gap between bytes counts as cost.
        samples.push_back(static_cast<double>(microseconds(done) - microseconds(sent.front())) /
                          static_cast<double>(ideal));
    }
    return spreadOf(std::move(samples));
}

} // namespace

std::vector<ReceivePathCost> measureReceivePaths(windows::PanelWindow& panel, sim::DriveSimulator& simulator,
                                                 const std::vector<ReceivePathCase>& paths, int warmUpReads, int reads,
                                                 int writes, int silentReads)
{
    std::vector<ReceivePathCost> costs;
    for (const ReceivePathCase& path : paths) {
        simulator.setReceivePath(path.setting);
        simulator.setEchoWrites(path.echo);
        if (path.echo && path.echoDelayMs > 0)
            simulator.setEchoDelayMs(path.echoDelayMs);
        simulator.setOutlier(path.outlierEveryNth, path.outlierMs);
        simulator.setLatencySpread(path.spreadMinMs, path.spreadMaxMs);
        simulator.setRandomNoise({path.noiseMeanMs, 1, {}});
        simulator.setRegister(PlainRegister, 0);
        ReceivePathCost cost{path, {}, {}, {}};
        auto read = [&] {
            panel.exchange().ReadRegister(PlainRegister);
            if (panel.NumMyB == -1)
                ++cost.missedReadings;
            else if (panel.NumMyB != simulator.registerValue(PlainRegister))
                ++cost.wrongReadings;
        };
        for (int i = 0; i < warmUpReads; ++i)
            read();
        // Warm-up misses stay in the total but not in the percentage: 3 before and 13 after 200
        // reads give 5 %.
        const int missedBefore = cost.missedReadings;
        const auto readsStart = Clock::now();
        cost.readRatio = ratios(reads, panel, simulator, read);
        const double readSeconds = std::chrono::duration<double>(Clock::now() - readsStart).count();
        cost.readsPerSecond = readSeconds > 0 ? reads / readSeconds : 0;
        cost.missedPercent = reads > 0 ? 100.0 * (cost.missedReadings - missedBefore) / reads : 0;
        simulator.setRandomNoise({}); // the writes and the silent drive measured as before
        int value = 0;
        cost.writeRatio = ratios(writes, panel, simulator, [&] {
            panel.Ram_Number = PlainRegister;
            // Values run 1 to 255, then 0, so each write differs from the one before it.
            panel.VVaalluuee = static_cast<Integer>(++value % 256);
            panel.exchange().WriteRegister();
        });
        simulator.setSilent(true);
        std::vector<double> silent;
        for (int i = 0; i < silentReads; ++i) {
            const auto start = Clock::now();
            panel.exchange().ReadRegister(PlainRegister);
            silent.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        cost.silentReadMs = spreadOf(std::move(silent));
        // The next path's warm-up reads need a drive that answers.
        simulator.setSilent(false);
        costs.push_back(cost);
    }
    simulator.setReceivePath({});
    simulator.setEchoWrites(false);
    simulator.setOutlier(0, 0);
    simulator.setLatencySpread(0, 0);
    simulator.setRandomNoise({});
    return costs;
}

} // namespace kestra::bench
