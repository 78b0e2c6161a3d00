#include "plot/run_charts.h"

#include "plot/chart_axes.h"
#include "plot/chart_looks.h"
#include "plot/sliced_points.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestra::plot {

namespace {

// Of the points in each slice of time this many pixels wide, the lowest and the highest are drawn.
constexpr double PixelsPerSlice = 2;

void showInLegend(QChart* chart, QAbstractSeries* series, bool shown)
{
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(shown);
}

// Hands points over only when they differ: a chart lays out what it is given.
void replaceIfChanged(QXYSeries* series, const QList<QPointF>& points)
{
    if (series->points() != points)
        series->replace(points);
}

double highestOf(const QList<QPointF>& points, double least)
{
    double top = least;
    for (const QPointF& p : points)
        top = std::max(top, p.y());
    return top;
}

} // namespace

// One trace: a series per unbroken stretch, the first of them in the legend.
struct RunCharts::Trace {
    const TraceLook* look;
    QChart* chart;
    QValueAxis* time;
    QValueAxis* values;
    std::vector<QLineSeries*> segments;
    double highest = 0;
};

// Blocks from 0 to the top of a chart's left axis over spans of time.
struct RunCharts::Shade {
    enum Legend { Unknown, Shown, Hidden, Never };
    QChart* chart;
    QValueAxis* time;
    QValueAxis* values;
    QLineSeries* upper;
    QLineSeries* lower;
    QAreaSeries* area;
    Legend inLegend = Unknown;
};

RunCharts::RunCharts(Pens pens, const QString& speedTitle, const QString& lowerTitle)
    : pens_(pens),
      speed_(newChart(speedTitle)),
      lower_(newChart(lowerTitle)),
      speedTime_(timeAxis()),
      lowerTime_(timeAxis()),
      hz_(valueAxis("frequency [Hz]", 10)),
      ma_(valueAxis("current [mA]", 100)),
      degrees_(valueAxis("temperature (0-100)", 100))
{
    speed_->addAxis(speedTime_, Qt::AlignBottom);
    speed_->addAxis(hz_, Qt::AlignLeft);
    lower_->addAxis(lowerTime_, Qt::AlignBottom);
    lower_->addAxis(ma_, Qt::AlignLeft);
    lower_->addAxis(degrees_, Qt::AlignRight);

    auto addShade = [this](QChart* chart, QValueAxis* time, QValueAxis* values, const QString& legend,
                           const QColor& fill, const QColor& border) {
        auto* upper = new QLineSeries(chart);
        auto* lower = new QLineSeries(chart);
        auto* area = new QAreaSeries(upper, lower);
        area->setName(legend);
        area->setColor(fill);
        // A border in the fill's own colour would only be stroked round every
        // block at each draw, unseen.
        if (border == fill)
            area->setPen(Qt::NoPen);
        else
            area->setBorderColor(border);
        chart->addSeries(area);
        area->attachAxis(time);
        area->attachAxis(values);
        shades_.push_back({chart, time, values, upper, lower, area});
    };
    // Shades first, so the traces are drawn over them.
    for (const auto& [chart, time, values] : {std::tuple{speed_, speedTime_, hz_}, {lower_, lowerTime_, ma_}}) {
        for (const PhaseLook& look : PhaseLooks) {
            addShade(chart, time, values, look.legend, look.fill, look.fill);
            // The phases' legend is read once, above.
            if (chart == lower_) {
                showInLegend(chart, shades_.back().area, false);
                shades_.back().inLegend = Shade::Never;
            }
        }
        addShade(chart, time, values, QStringLiteral("line lost"), LostFill, LostBorder);
    }
    for (const TraceLook& look : TraceLooks) {
        const bool onSpeed = look.chart == Chart::Speed;
        QValueAxis* values = look.axis == Axis::Hertz ? hz_ : look.axis == Axis::Milliamperes ? ma_ : degrees_;
        traces_.push_back({&look, onSpeed ? speed_ : lower_, onSpeed ? speedTime_ : lowerTime_, values, {}, 0});
        segment(traces_.back(), 0);
    }
}

RunCharts::~RunCharts() = default;

QAbstractSeries* RunCharts::commandedSeries() const { return traces_.front().segments.front(); }

double RunCharts::hertzTop() const { return hz_->max(); }

QLineSeries* RunCharts::segment(Trace& trace, std::size_t index)
{
    while (trace.segments.size() <= index) {
        auto* series = new QLineSeries;
        series->setName(trace.look->legend);
        QPen pen(trace.look->colour);
        // A reading trace has hundreds of points: on screen it is drawn one
        // pixel wide, which the painter does many times faster than a wide pen.
        if (pens_ == Pens::Screen && !trace.look->held) {
            pen.setWidth(1);
            pen.setCosmetic(true);
        } else {
            pen.setWidthF(trace.look->width);
        }
        series->setPen(pen);
        trace.chart->addSeries(series);
        series->attachAxis(trace.time);
        series->attachAxis(trace.values);
        showInLegend(trace.chart, series, trace.segments.empty());
        trace.segments.push_back(series);
    }
    return trace.segments[index];
}

void RunCharts::fillTrace(Trace& trace, const std::vector<Sample>& samples, double from, double to, double holdsUntil)
{
    const auto [first, last] = within(samples, from, to);
    std::vector<QList<QPointF>> held(1);
    const double pixels = std::max(100.0, trace.chart->plotArea().width());
    Stretches sliced(from, (to - from) * PixelsPerSlice / pixels);
    for (std::size_t i = first; i < last; ++i) {
        const Sample& s = samples[i];
        if (!trace.look->held) {
            isGap(s) ? sliced.gap() : sliced.add(s);
            continue;
        }
        if (isGap(s)) {
            if (!held.back().isEmpty())
                held.emplace_back();
            continue;
        }
        // A command holds until the next one.
        if (!held.back().isEmpty())
            held.back().append({s.seconds, held.back().back().y()});
        held.back().append({s.seconds, s.value});
    }
    if (trace.look->held && !held.back().isEmpty())
        held.back().append({std::max(held.back().back().x(), std::min(to, holdsUntil)), held.back().back().y()});
    std::vector<QList<QPointF>>& stretches = trace.look->held ? held : sliced.done();
    trace.highest = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        trace.highest = std::max(trace.highest, highestOf(stretches[i], 0));
        replaceIfChanged(segment(trace, i), stretches[i]);
    }
    for (std::size_t i = stretches.size(); i < trace.segments.size(); ++i)
        if (trace.segments[i]->count() > 0)
            trace.segments[i]->clear();
}

void RunCharts::fillShade(Shade& shade, const std::vector<std::pair<double, double>>& spans, double from, double to)
{
    const double top = shade.values->max();
    // Blocks less than a pixel apart are drawn as one: a long session's
    // thousands of phases would otherwise cost seconds to fill, and a
    // pixel cannot tell them apart anyway.
    const double pixel = (to - from) / std::max(100.0, shade.chart->plotArea().width());
    QList<QPointF> upper;
    QList<QPointF> lower;
    for (const auto& [start, end] : spans) {
        if (end < from || start > to)
            continue;
        const double left = std::max(start, from);
        const double right = std::min(end, to);
        if (!upper.isEmpty() && left - upper.back().x() < pixel) {
            for (QList<QPointF>* points : {&upper, &lower}) {
                (*points)[points->size() - 2].setX(right);
                points->back().setX(right);
            }
            continue;
        }
        for (const QPointF& p : {QPointF(left, 0), QPointF(left, top), QPointF(right, top), QPointF(right, 0)}) {
            upper.append(p);
            lower.append({p.x(), 0});
        }
    }
    // A legend laid out again costs more than the rest of a draw: its
    // markers are only touched when they change.
    const bool inLegend = !upper.isEmpty();
    if (shade.inLegend != Shade::Never &&
        (shade.inLegend == Shade::Unknown || (shade.inLegend == Shade::Shown) != inLegend)) {
        showInLegend(shade.chart, shade.area, inLegend);
        shade.inLegend = inLegend ? Shade::Shown : Shade::Hidden;
    }
    replaceIfChanged(shade.upper, upper);
    replaceIfChanged(shade.lower, lower);
}

void RunCharts::show(const RunRecord& run, const std::vector<PhaseSpan>& phases, double fromSeconds, double toSeconds)
{
    const double to = std::max(toSeconds, fromSeconds + 1e-3);
    setTimeRange(speedTime_, fromSeconds, to);
    setTimeRange(lowerTime_, fromSeconds, to);
    for (Trace& trace : traces_)
        fillTrace(trace, run.*(trace.look->samples), fromSeconds, to, run.durationSeconds);

    auto highest = [this](Axis axis) {
        double top = 0;
        for (const Trace& t : traces_)
            if (t.look->axis == axis)
                top = std::max(top, t.highest);
        return top;
    };
    for (const auto& [axis, top] : {std::pair{hz_, roundedTop(highest(Axis::Hertz), 10, 10)},
                                    {ma_, roundedTop(highest(Axis::Milliamperes), 100, 100)}})
        if (axis->max() != top)
            axis->setRange(0, top);

    std::vector<std::pair<double, double>> losses;
    for (const LineLoss& loss : run.lineLosses)
        losses.emplace_back(loss.startSeconds, loss.endSeconds);
    std::size_t shade = 0;
    for (int chart = 0; chart < 2; ++chart) {
        for (const PhaseLook& look : PhaseLooks) {
            std::vector<std::pair<double, double>> spans;
            for (const PhaseSpan& span : phases)
                if (span.phase == look.phase)
                    spans.emplace_back(span.startSeconds, span.endSeconds);
            fillShade(shades_[shade++], spans, fromSeconds, to);
        }
        fillShade(shades_[shade++], losses, fromSeconds, to);
    }
}

} // namespace kestra::plot
