#pragma once
#include "plot/run_charts.h"

#include <QTimer>
#include <QWidget>

#include <utility>

QT_BEGIN_NAMESPACE
class QChartView;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace kestra::trend {

class SessionTrend;

// The span a following view shows at `nowSeconds` into the session, having
// shown `shown`: while the session is younger than FollowSeconds, from its
// start to the next whole FollowStepSeconds past now; then FollowSeconds
// wide, stepping on by FollowStepSeconds past now whenever now reaches the
// right edge.
std::pair<double, double> followedSpan(std::pair<double, double> shown, double nowSeconds);

// The TREND window: the session's speeds, current and temperature over time,
// as the program reads them. It follows the last few minutes; PAUSE holds
// the view still (the session is still taken in), WHOLE SESSION looks back
// over all of it, and dragging across a chart zooms into a span of time
// (a right click zooms out). SAVE READINGS writes the readings as a table.
//
// It draws on a timer of its own, every DrawIntervalMs, and only while it is
// shown and following: what the line reports is only stored.

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("TREND");
    static constexpr double FollowSeconds = 180;
    // Following, the view steps on by this much once the traces reach its
    // right edge: between steps the axes stay still, and only the newest
    // points are drawn, which keeps the window cheap while a run goes on.
    static constexpr double FollowStepSeconds = 30;
    // A draw costs a few milliseconds however much is kept, so the view is
    // brought up to date every three seconds: well inside the three
    // minutes it shows, and a fraction of a percent of a core.
    static constexpr int DrawIntervalMs = 3000;

    explicit TrendWindow(SessionTrend& trend, QWidget* parent = nullptr);

    bool following() const { return following_; }
    void follow();
    void pause();
    void showWholeSession();
    // Holds the view on a span of the session, in seconds.
    void showSpan(double fromSeconds, double toSeconds);
    std::pair<double, double> shownSpan() const { return shown_; }
    // Asks where to save the readings, without holding up the line's work.
    void askToSave();
    // The charts have been drawn this often.
    int draws() const { return draws_; }

    plot::RunCharts& charts() { return charts_; }
    QPushButton* pauseButton() const { return pause_; }
    QPushButton* wholeSessionButton() const { return whole_; }
    QPushButton* saveButton() const { return save_; }

signals:
    // Ctrl+W has put the window away.
    void putAway();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void draw();
    void drawFollowing();
    void zoomed(double fromSeconds, double toSeconds);
    void tell(const QString& text);

    SessionTrend& trend_;
    plot::RunCharts charts_;
    QChartView* speedView_;
    QChartView* lowerView_;
    QPushButton* pause_;
    QPushButton* whole_;
    QPushButton* save_;
    QLabel* note_;
    QTimer drawTimer_;
    std::pair<double, double> shown_{0, FollowSeconds};
    bool following_ = true;
    bool drawing_ = false;
    int draws_ = 0;
};

} // namespace kestra::trend
