#include "plot/chart_axes.h"

#include <QChart>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestra::plot {

namespace {

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about ten.
double niceStep(double span)
{
    const double rough = std::max(span, 1e-3) / 10;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (rough <= m * power)
            return m * power;
    return 10 * power;
}

} // namespace

double roundedTop(double highest, double step, double least)
{
    return std::max(least, std::ceil(highest * 1.08 / step) * step);
}

void setTimeRange(QValueAxis* axis, double from, double to)
{
    if (axis->min() == from && axis->max() == to)
        return;
    const double step = niceStep(to - from);
    // The axis lays out its ticks at each change: a small step over a wide
    // range (from a zoomed view to a day-long session) would make thousands.
    if (step > axis->tickInterval()) {
        axis->setTickInterval(step);
        axis->setRange(from, to);
    } else {
        axis->setRange(from, to);
        axis->setTickInterval(step);
    }
    axis->setLabelFormat(step >= 1 ? "%.0f" : "%.1f");
}

QValueAxis* timeAxis()
{
    auto* axis = new QValueAxis;
    axis->setTitleText("time [s]");
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    return axis;
}

QValueAxis* valueAxis(const QString& title, double top)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, top);
    axis->setTickCount(6);
    axis->setLabelFormat("%.0f");
    return axis;
}

QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont font = chart->titleFont();
    font.setPointSize(12);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    return chart;
}

} // namespace kestra::plot
