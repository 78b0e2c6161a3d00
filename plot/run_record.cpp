#include "plot/run_record.h"

#include "link/register_map.h"

#include <algorithm>

namespace kestra::plot {

namespace {

// Counts of the frequency reading in Hz: the drive reads 16 for 100 Hz.
const double HertzPerCount = 100.0 / FrequencyReadingTarget(100.0);

constexpr int FirstCommandByte = 192; // a write's command byte: the address plus 192
constexpr int AddressCount = 64;      // a read's byte is the address itself

void addReading(RunRecord& run, int address, double seconds, int reading)
{
    switch (address) {
    case Register::FrequencyReading:
        run.frequencyHz.push_back({seconds, reading * HertzPerCount});
        break;
    case Register::DcLinkCurrent:
        run.currentMa.push_back({seconds, static_cast<double>(CurrentFromReading(static_cast<Integer>(reading)))});
        break;
    case Register::HeatsinkTemperature:
        run.temperature.push_back({seconds, static_cast<double>(TemperatureFromReading(static_cast<Integer>(reading)))});
        break;
    default:
        break;
    }
}

} // namespace

RunRecord decodeRecord(const std::vector<sim::TraceEntry>& trace)
{
    RunRecord run;
    if (trace.empty())
        return run;
    std::vector<sim::TraceEntry> byTime = trace;
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const sim::TraceEntry& a, const sim::TraceEntry& b) { return a.us < b.us; });
    const std::int64_t startUs = byTime.front().us;
    auto seconds = [startUs](std::int64_t us) { return static_cast<double>(us - startUs) / 1e6; };

    int pendingWrite = -1; // the address whose value byte comes next
    int readAddress = -1;  // the read whose answer is coming in
    int answerBytes = 0;
    int answer = 0;
    double answerSeconds = 0;
    auto closeRead = [&] {
        if (readAddress >= 0 && answerBytes == 1)
            addReading(run, readAddress, answerSeconds, answer);
        readAddress = -1;
    };
    for (const sim::TraceEntry& e : byTime) {
        if (!e.fromProgram) {
            if (readAddress >= 0 && answerBytes++ == 0) {
                answer = e.byte;
                answerSeconds = seconds(e.us);
            }
            continue;
        }
        closeRead();
        if (pendingWrite >= 0) {
            run.writes.push_back({seconds(e.us), pendingWrite, e.byte});
            if (pendingWrite == Register::FrequencyCommand)
                run.commandedHz.push_back({seconds(e.us), static_cast<double>(e.byte)});
            pendingWrite = -1;
        } else if (e.byte >= FirstCommandByte) {
            pendingWrite = e.byte - FirstCommandByte;
        } else if (e.byte < AddressCount) {
            readAddress = e.byte;
            answerBytes = 0;
        }
    }
    closeRead();
    run.durationSeconds = seconds(byTime.back().us);
    run.bytes = static_cast<int>(byTime.size());
    return run;
}

} // namespace kestra::plot
