#pragma once
#include <QString>

QT_BEGIN_NAMESPACE
class QChart;
class QValueAxis;
QT_END_NAMESPACE

// The charts and axes of a run's picture: how they are made, and how their
// ranges and ticks follow what is shown.
namespace kestra::plot {

QChart* newChart(const QString& title);
QValueAxis* timeAxis(); // seconds, ticks at round steps from 0
QValueAxis* valueAxis(const QString& title, double top);

// Shows `from` to `to` with about ten ticks at a step of 1, 2 or 5 times a power of ten.
void setTimeRange(QValueAxis* axis, double from, double to);
// A round top for an axis that holds `highest`: a multiple of `step`, at least `least`.
double roundedTop(double highest, double step, double least);

} // namespace kestra::plot
