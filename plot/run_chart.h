#pragma once
#include "plot/phases.h"
#include "plot/run_record.h"

#include <QString>

#include <vector>

namespace kestra::plot {

// Draws a run as a PNG: the commanded speed and the frequency readings over
// time above, the current and the temperature below, each phase shaded in
// both. Needs a QApplication (any platform; offscreen is enough).
bool drawRunChart(const RunRecord& run, const std::vector<PhaseSpan>& phases, const QString& title,
                  const QString& pngPath, QString* error);

} // namespace kestra::plot
