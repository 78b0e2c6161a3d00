#pragma once
#include "plot/run_record.h"

#include <QList>
#include <QPointF>

#include <cstddef>
#include <utility>
#include <vector>

namespace kestra::plot {

// The samples from the last one before `from` to the first one after `to`,
// so the lines run out to the edges: the index of the first and one past the last.
std::pair<std::size_t, std::size_t> within(const std::vector<Sample>& samples, double from, double to);

// Builds a trace's stretches, keeping of each short slice of time only its
// lowest and its highest point: what a few pixels can show of it. A long
// session then draws no more points than a short one.
class Stretches {
public:
    Stretches(double from, double sliceSeconds) : from_(from), slice_(sliceSeconds) {}

    void add(const Sample& s);
    // A gap: the stretch so far ends here.
    void gap();
    // The stretches, each unbroken, the last perhaps empty.
    std::vector<QList<QPointF>>& done();

private:
    void flush();

    double from_;
    double slice_;
    long long sliceNo_ = 0;
    bool open_ = false;
    QPointF low_, high_;
    std::vector<QList<QPointF>> all_ = std::vector<QList<QPointF>>(1);
};

} // namespace kestra::plot
