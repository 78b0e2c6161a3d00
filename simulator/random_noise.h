#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kestra::sim {

// Stray bytes a line beside a drive's power stage picks up, at random times:
// bursts whose starts are exponentially distributed with a mean gap of
// meanMs (a Poisson process, so a burst may come right after another), each
// of 1 to `burst` bytes back to back, every byte random 0-255 or always
// `byte`. The times and values come from the simulated drive's seed.
struct RandomNoise {
    static constexpr int LongestMeanMs = 600000;
    static constexpr int LongestBurst = 64;

    int meanMs = 0; // 0: off
    int burst = 1;
    std::optional<std::uint8_t> byte;

    bool on() const { return meanMs > 0; }
    // As the command that sets it: "noise random 50 burst 3 byte 0".
    std::string text() const
    {
        std::string t = "noise random " + std::to_string(meanMs);
        if (burst > 1)
            t += " burst " + std::to_string(burst);
        if (byte)
            t += " byte " + std::to_string(*byte);
        return t;
    }
};

} // namespace kestra::sim
