#pragma once
// Time since a moment on the monotonic clock, in milliseconds, as the tests
// of the waits and the exchanges measure them.
#include <chrono>

namespace kestra::test {

inline double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace kestra::test
