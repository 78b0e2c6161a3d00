#include "simulator/trace.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace kestra::sim {

std::string formatTraceLine(const TraceEntry& entry) {
    return std::to_string(entry.us) + (entry.fromProgram ? " rx " : " tx ") + std::to_string(entry.byte);
}

std::vector<TraceEntry> readTraceFile(const std::string& path) {
    std::vector<TraceEntry> trace;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::int64_t us = 0;
        std::string direction;
        int byte = 0;
        if (!(fields >> us >> direction >> byte) || (direction != "rx" && direction != "tx") || byte < 0 || byte > 255)
            continue;
        trace.push_back({us, direction == "rx", static_cast<std::uint8_t>(byte)});
    }
    return trace;
}

std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : trace)
        if (e.fromProgram) bytes.push_back(e.byte);
    return bytes;
}

std::int64_t monotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace kestra::sim
