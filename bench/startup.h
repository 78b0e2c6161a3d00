#pragma once
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace kestra::bench {

// Start-up of the program itself: the program run as a process on its own
// X display, from the fork to the moment its port selection window is
// mapped and can be found by its title. Each probe of the display costs a
// few milliseconds, so the figure is an upper bound by that much.
struct ProcessStartup {
    double medianMs = 0;
    double minMs = 0;
    double maxMs = 0;
    int runs = 0;
    long peakResidentKb = 0; // the program's VmHWM once its first window is up
};

// On the X server of `display` (":N"). Empty, with the reason in `why`,
// when the program or the X tools are absent.
std::optional<ProcessStartup> measureProcessStartup(const QString& program, const std::string& display, int runs,
                                                    QString* why);

// Start-up inside this process: from main() entry (`processStart`) through
// the application object to the first paint of the port selection window.
double measureInProcessStartupMs(std::chrono::steady_clock::time_point processStart);

} // namespace kestra::bench
