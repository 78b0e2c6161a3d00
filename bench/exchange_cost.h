#pragma once
#include "bench/stats.h"

namespace kestra::windows {
class PanelWindow;
}

namespace kestra::bench {

// What a read and a write cost on the line, as a ratio to the least the
// protocol allows: 20 ms for a read (one byte, one wait) and 40 ms for a
// write (two bytes, two waits).
struct ExchangeCost {
    Spread readRatio;
    Spread writeRatio;
    int unansweredReads = 0;
};

ExchangeCost measureExchanges(windows::PanelWindow& panel, int reads, int writes);

} // namespace kestra::bench
