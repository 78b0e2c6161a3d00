#include "plot/run_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestra::plot {

namespace {

constexpr int Width = 1400;
constexpr int SpeedHeight = 520;
constexpr int LowerHeight = 420;
// Both plots share the time axis, so their plot areas line up: room for the
// axes' titles and labels on both sides, the title above, the legend below.
constexpr double PlotLeft = 90;
constexpr double PlotRight = 90;
constexpr double PlotTop = 60;
constexpr double PlotBottom = 110;
constexpr double LegendHeight = 40;

struct PhaseLook {
    Phase phase;
    const char* legend;
    QColor fill;
};

// Light fills, so the lines on top stay readable.
const PhaseLook Looks[] = {
    {Phase::StartUp, "start-up", QColor(0xe4, 0xe4, 0xe4)},
    {Phase::One, "phase 1 (W1 = 0)", QColor(0xd6, 0xe6, 0xf5)},
    {Phase::Two, "phase 2 (W2)", QColor(0xd4, 0xee, 0xd0)},
    {Phase::Three, "phase 3 (W3 = 0)", QColor(0xfb, 0xef, 0xc4)},
    {Phase::Four, "phase 4 (W4)", QColor(0xf7, 0xd9, 0xc6)},
    {Phase::Stopping, "stopping", QColor(0xd0, 0xd0, 0xd0)},
};

// A round top for an axis that holds `highest`.
double roundedTop(double highest, double step, double least)
{
    return std::max(least, std::ceil(highest * 1.08 / step) * step);
}

double highestOf(const std::vector<Sample>& samples)
{
    double top = 0;
    for (const Sample& s : samples)
        top = std::max(top, s.value);
    return top;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about ten.
double niceStep(double span)
{
    const double rough = span / 10;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (rough <= m * power)
            return m * power;
    return 10 * power;
}

QValueAxis* timeAxis(double duration)
{
    auto* axis = new QValueAxis;
    axis->setTitleText("time [s]");
    axis->setRange(0, duration);
    const double step = niceStep(duration);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(step >= 1 ? "%.0f" : "%.1f");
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

// One area series per kind of phase, its spans as blocks from 0 to `top`.
void shadePhases(QChart* chart, const std::vector<PhaseSpan>& phases, double top, QValueAxis* x, QValueAxis* y)
{
    for (const PhaseLook& look : Looks) {
        auto* upper = new QLineSeries(chart);
        auto* lower = new QLineSeries(chart);
        for (const PhaseSpan& span : phases) {
            if (span.phase != look.phase)
                continue;
            for (const auto& [at, high] : {std::pair{span.startSeconds, 0.0}, {span.startSeconds, top},
                                           {span.endSeconds, top}, {span.endSeconds, 0.0}}) {
                upper->append(at, high);
                lower->append(at, 0);
            }
        }
        if (upper->count() == 0) {
            delete upper;
            delete lower;
            continue;
        }
        auto* area = new QAreaSeries(upper, lower);
        area->setName(look.legend);
        area->setColor(look.fill);
        area->setBorderColor(look.fill);
        chart->addSeries(area);
        area->attachAxis(x);
        area->attachAxis(y);
    }
}

QLineSeries* line(QChart* chart, const QString& name, const QColor& colour, double width, const std::vector<Sample>& samples,
                  QValueAxis* x, QValueAxis* y)
{
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(width);
    series->setPen(pen);
    for (const Sample& s : samples)
        series->append(s.seconds, s.value);
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    return series;
}

// The commanded speed holds from one command to the next: drawn as steps.
std::vector<Sample> steps(const std::vector<Sample>& commands, double end)
{
    std::vector<Sample> out;
    for (const Sample& c : commands) {
        if (!out.empty())
            out.push_back({c.seconds, out.back().value});
        out.push_back(c);
    }
    if (!out.empty())
        out.push_back({end, out.back().value});
    return out;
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

void placeChart(QChart* chart, double top, double height)
{
    chart->setGeometry(0, top, Width, height);
    chart->setPlotArea(QRectF(PlotLeft, PlotTop, Width - PlotLeft - PlotRight, height - PlotTop - PlotBottom));
}

// A fixed plot area leaves the legend no room of its own: it goes under the
// time axis, once the chart has laid out its markers.
void placeLegend(QChart* chart)
{
    QLegend* legend = chart->legend();
    legend->detachFromChart();
    const double height = chart->geometry().height();
    legend->setGeometry(QRectF(PlotLeft, height - LegendHeight - 5, Width - PlotLeft - PlotRight, LegendHeight));
    legend->update();
}

// The phase's number at the top of each of its spans wide enough to hold it.
void labelPhases(QGraphicsScene& scene, QChart* chart, const std::vector<PhaseSpan>& phases, double top, QAbstractSeries* on)
{
    for (const PhaseSpan& span : phases) {
        if (span.phase < Phase::One || span.phase > Phase::Four)
            continue;
        const QPointF left = chart->mapToPosition({span.startSeconds, top}, on);
        const QPointF right = chart->mapToPosition({span.endSeconds, top}, on);
        auto item = std::make_unique<QGraphicsSimpleTextItem>(QString::fromLatin1(phaseName(span.phase)));
        QFont font = item->font();
        font.setPointSize(10);
        font.setBold(true);
        item->setFont(font);
        item->setBrush(QColor(0x55, 0x55, 0x55));
        const double width = item->boundingRect().width();
        if (right.x() - left.x() < width + 4)
            continue;
        item->setPos(chart->mapToScene(QPointF((left.x() + right.x() - width) / 2, left.y() + 2)));
        scene.addItem(item.release());
    }
}

} // namespace

bool drawRunChart(const RunRecord& run, const std::vector<PhaseSpan>& phases, const QString& title,
                  const QString& pngPath, QString* error)
{
    QGraphicsScene scene;
    const double end = std::max(run.durationSeconds, 1.0);

    QChart* speed = newChart(title + QStringLiteral(": speed commanded and read, phases shaded"));
    scene.addItem(speed);
    placeChart(speed, 0, SpeedHeight);
    const double hzTop = roundedTop(std::max(highestOf(run.commandedHz), highestOf(run.frequencyHz)), 10, 10);
    auto* speedTime = timeAxis(end);
    auto* hz = valueAxis("frequency [Hz]", hzTop);
    speed->addAxis(speedTime, Qt::AlignBottom);
    speed->addAxis(hz, Qt::AlignLeft);
    shadePhases(speed, phases, hzTop, speedTime, hz);
    QLineSeries* commanded = line(speed, "commanded speed (register 11)", QColor(0x1f, 0x3b, 0x8c), 2.5,
                                  steps(run.commandedHz, end), speedTime, hz);
    line(speed, "frequency reading (register 12)", QColor(0xc0, 0x1c, 0x28), 1.5, run.frequencyHz, speedTime, hz);

    QChart* lower = newChart("DC-link current and heatsink temperature");
    scene.addItem(lower);
    placeChart(lower, SpeedHeight, LowerHeight);
    const double maTop = roundedTop(highestOf(run.currentMa), 100, 100);
    auto* lowerTime = timeAxis(end);
    auto* ma = valueAxis("current [mA]", maTop);
    auto* degrees = valueAxis("temperature (0-100)", 100);
    lower->addAxis(lowerTime, Qt::AlignBottom);
    lower->addAxis(ma, Qt::AlignLeft);
    lower->addAxis(degrees, Qt::AlignRight);
    shadePhases(lower, phases, maTop, lowerTime, ma);
    // The phases' legend is read once, above.
    for (QLegendMarker* marker : lower->legend()->markers())
        marker->setVisible(false);
    line(lower, "current (register 16)", QColor(0x2a, 0x7f, 0x3a), 1.5, run.currentMa, lowerTime, ma);
    line(lower, "temperature (register 27)", QColor(0xd9, 0x6c, 0x00), 2.0, run.temperature, lowerTime, degrees);

    // The charts lay themselves out from posted events.
    QCoreApplication::processEvents();
    placeLegend(speed);
    placeLegend(lower);
    QCoreApplication::processEvents();
    labelPhases(scene, speed, phases, hzTop, commanded);

    QImage image(Width, SpeedHeight + LowerHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(image.rect()), QRectF(0, 0, Width, SpeedHeight + LowerHeight));
    }
    if (!image.save(pngPath, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(pngPath);
        return false;
    }
    return true;
}

} // namespace kestra::plot
