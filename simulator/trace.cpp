#include "simulator/trace.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kestra::sim {

std::string formatTraceLine(const TraceEntry& entry)
{
    return std::to_string(entry.us) + (entry.fromProgram ? " rx " : " tx ") + std::to_string(entry.byte);
}

std::string formatAnswerLine(const AnswerEntry& entry)
{
    return std::to_string(entry.us) + " an " + std::to_string(entry.rxIndex) + " " + std::to_string(entry.address) +
           " " + std::to_string(entry.value);
}

namespace {

// Calls take(us, kind, numbers) for every line that is not a comment and
// starts with a time and a kind.
template <class Take>
void forEachLine(const std::string& path, Take take)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::int64_t us = 0;
        std::string kind;
        if (!(fields >> us >> kind))
            continue;
        std::vector<long long> numbers;
        for (long long n; fields >> n;)
            numbers.push_back(n);
        take(us, kind, numbers);
    }
}

bool isByte(long long v) { return v >= 0 && v <= 255; }
bool isAddress(long long v) { return v >= 0 && v <= 63; }
bool isReading(long long v) { return v >= -1 && v <= 255; }

} // namespace

std::vector<TraceEntry> readTraceFile(const std::string& path)
{
    std::vector<TraceEntry> trace;
    forEachLine(path, [&](std::int64_t us, const std::string& kind, const std::vector<long long>& n) {
        if ((kind == "rx" || kind == "tx") && n.size() == 1 && isByte(n[0]))
            trace.push_back({us, kind == "rx", static_cast<std::uint8_t>(n[0])});
    });
    return trace;
}

std::vector<AnswerEntry> readAnswers(const std::string& path)
{
    std::vector<AnswerEntry> answers;
    forEachLine(path, [&](std::int64_t us, const std::string& kind, const std::vector<long long>& n) {
        if (kind == "an" && n.size() == 3 && n[0] >= 0 && n[0] <= INT32_MAX && isAddress(n[1]) && isReading(n[2]))
            answers.push_back({us, static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2])});
    });
    return answers;
}

std::vector<ReadingEntry> readReadings(const std::string& path)
{
    std::vector<ReadingEntry> readings;
    forEachLine(path, [&](std::int64_t us, const std::string& kind, const std::vector<long long>& n) {
        if (kind == "rd" && n.size() == 2 && isAddress(n[0]) && isReading(n[1]))
            readings.push_back({us, static_cast<int>(n[0]), static_cast<int>(n[1])});
    });
    return readings;
}

std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& e : trace)
        if (e.fromProgram)
            bytes.push_back(e.byte);
    return bytes;
}

std::int64_t monotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace kestra::sim
