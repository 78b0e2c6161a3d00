#pragma once
#include "plot/run_record.h"

#include <vector>

namespace kestra::plot {

// Keeps a trace's shape at a fixed cost per slice of time: the samples from
// `fromSeconds` up to `untilSeconds` are replaced, slice by slice (slices of
// `sliceSeconds` counted from 0), by the lowest and the highest point of the
// slice in the order they were taken. A slice with a gap keeps a break: the
// lowest and highest point before its first gap, that gap, and the lowest and
// highest point after its last gap; what lies between its gaps is let go.
// So a slice keeps at most five points, and a missing reading or a lost line
// is never drawn across. Samples before `fromSeconds` (compacted already) and
// from `untilSeconds` on stay as they are.
void compactSamples(std::vector<Sample>& samples, double fromSeconds, double untilSeconds, double sliceSeconds);

} // namespace kestra::plot
