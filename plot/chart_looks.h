#pragma once
#include "plot/phases.h"
#include "plot/run_record.h"

#include <QColor>

#include <vector>

// How each part of a run's charts looks: the phases' shades, the line
// losses' and each trace's colour, width, chart and axis.
namespace kestra::plot {

struct PhaseLook {
    Phase phase;
    const char* legend;
    QColor fill;
};

// Light fills, so the lines on top stay readable.
inline const PhaseLook PhaseLooks[] = {
    {Phase::StartUp, "start-up", QColor(0xe4, 0xe4, 0xe4)},
    {Phase::One, "phase 1 (W1 = 0)", QColor(0xd6, 0xe6, 0xf5)},
    {Phase::Two, "phase 2 (W2)", QColor(0xd4, 0xee, 0xd0)},
    {Phase::Three, "phase 3 (W3 = 0)", QColor(0xfb, 0xef, 0xc4)},
    {Phase::Four, "phase 4 (W4)", QColor(0xf7, 0xd9, 0xc6)},
    {Phase::Stopping, "stopping", QColor(0xd0, 0xd0, 0xd0)},
};

// Opaque: while the line is down nothing of the drive is known, not even its phase.
inline const QColor LostFill(0xf4, 0xa6, 0xa6);
inline const QColor LostBorder(0xc0, 0x10, 0x10);

enum class Chart { Speed, Lower };
enum class Axis { Hertz, Milliamperes, Degrees };

struct TraceLook {
    const char* legend;
    QColor colour;
    double width;
    Chart chart;
    Axis axis;
    std::vector<Sample> RunRecord::*samples;
    bool held; // a command, holding until the next: drawn as steps
};

inline const TraceLook TraceLooks[] = {
    {"commanded speed (register 11)", QColor(0x1f, 0x3b, 0x8c), 2.5, Chart::Speed, Axis::Hertz, &RunRecord::commandedHz,
     true},
    {"frequency reading (register 12)", QColor(0xc0, 0x1c, 0x28), 1.5, Chart::Speed, Axis::Hertz,
     &RunRecord::frequencyHz, false},
    {"current (register 16)", QColor(0x2a, 0x7f, 0x3a), 1.5, Chart::Lower, Axis::Milliamperes, &RunRecord::currentMa,
     false},
    {"temperature (register 27)", QColor(0xd9, 0x6c, 0x00), 2.0, Chart::Lower, Axis::Degrees, &RunRecord::temperature,
     false},
};

} // namespace kestra::plot
