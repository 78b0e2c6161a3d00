#pragma once
#include "plot/phases.h"
#include "plot/run_record.h"

#include <QColor>
#include <QString>

#include <vector>

QT_BEGIN_NAMESPACE
class QAbstractSeries;
class QAreaSeries;
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace kestra::plot {

// The two charts of a run, on one time axis: the commanded speed and the
// frequency readings above, the DC-link current and the heatsink temperature
// below, the run's phases shaded and line losses marked in both. A gap in a
// trace (no answer, the line lost) is drawn as a break, never as a zero.
// The picture of a record and the live TREND window both draw with it.
//
// The charts are made here and owned by whatever shows them (a scene or a
// chart view), which must outlive this object's use.
class RunCharts {
public:
    // A picture's lines are drawn at their widths; on screen, redrawn every
    // few seconds, the readings' lines are one pixel wide.
    enum class Pens { Picture, Screen };

    explicit RunCharts(Pens pens, const QString& speedTitle = QStringLiteral("speed commanded and read, phases shaded"),
                       const QString& lowerTitle = QStringLiteral("DC-link current and heatsink temperature"));
    ~RunCharts();
    RunCharts(const RunCharts&) = delete;
    RunCharts& operator=(const RunCharts&) = delete;

    QChart* speedChart() const { return speed_; }
    QChart* lowerChart() const { return lower_; }

    // Shows the run from `fromSeconds` to `toSeconds`: only what falls in
    // that span (and the points on either side of it) is handed to the
    // charts, so a long session costs no more to draw than its last minutes.
    void show(const RunRecord& run, const std::vector<PhaseSpan>& phases, double fromSeconds, double toSeconds);

    QValueAxis* speedTimeAxis() const { return speedTime_; }
    QValueAxis* lowerTimeAxis() const { return lowerTime_; }
    QValueAxis* hertzAxis() const { return hz_; }
    // The series the phase labels are placed on.
    QAbstractSeries* commandedSeries() const;
    double hertzTop() const;

private:
    struct Trace;
    struct Shade;

    // A command holds until the next, or until `holdsUntil` (the end of the run so far).
    void fillTrace(Trace& trace, const std::vector<Sample>& samples, double from, double to, double holdsUntil);
    void fillShade(Shade& shade, const std::vector<std::pair<double, double>>& spans, double from, double to);
    QLineSeries* segment(Trace& trace, std::size_t index);

    Pens pens_;
    QChart* speed_;
    QChart* lower_;
    QValueAxis* speedTime_;
    QValueAxis* lowerTime_;
    QValueAxis* hz_;
    QValueAxis* ma_;
    QValueAxis* degrees_;
    std::vector<Shade> shades_;
    std::vector<Trace> traces_;
};

} // namespace kestra::plot
