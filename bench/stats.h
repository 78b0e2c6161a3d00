#pragma once
#include <vector>

namespace kestra::bench {

// The spread of a series of samples.
struct Spread {
    double min = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
    int count = 0;
};

// Nearest-rank percentiles; an empty series gives all zeros.
Spread spreadOf(std::vector<double> samples);

} // namespace kestra::bench
