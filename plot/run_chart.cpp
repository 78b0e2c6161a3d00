#include "plot/run_chart.h"

#include "plot/run_charts.h"

#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QPainter>

#include <algorithm>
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
void labelPhases(QGraphicsScene& scene, QChart* chart, const std::vector<PhaseSpan>& phases, double top,
                 QAbstractSeries* on)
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
    RunCharts charts(RunCharts::Pens::Picture, title + QStringLiteral(": speed commanded and read, phases shaded"));
    scene.addItem(charts.speedChart());
    scene.addItem(charts.lowerChart());
    placeChart(charts.speedChart(), 0, SpeedHeight);
    placeChart(charts.lowerChart(), SpeedHeight, LowerHeight);
    charts.show(run, phases, 0, std::max(run.durationSeconds, 1.0));

    // The charts lay themselves out from posted events.
    QCoreApplication::processEvents();
    placeLegend(charts.speedChart());
    placeLegend(charts.lowerChart());
    QCoreApplication::processEvents();
    labelPhases(scene, charts.speedChart(), phases, charts.hertzTop(), charts.commandedSeries());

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
