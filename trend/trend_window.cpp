/*
 * Draws a session's run record into two charts and lets the operator follow it, hold it still or
 * save its readings. While following, a timer tick, follow() or the window being shown leads
 * through drawFollowing(), which asks followedSpan() for the span, to draw(). A drag on a chart or
 * the whole-session button goes through showSpan() instead, which pauses first and then draws the
 * same way. The span last chosen is kept in shown_, and following_ decides whether time may move
 * it.
 */
#include "trend/trend_window.h"

#include "trend/session_trend.h"

#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kestra::trend {

namespace {

const QString PauseCaption = QStringLiteral("PAUSE");
const QString FollowCaption = QStringLiteral("FOLLOW");

QChartView* viewOf(QChart* chart)
{
    auto* view = new QChartView(chart);
    view->setRubberBand(QChartView::HorizontalRubberBand);
    // The view's own white is filled once per draw instead of the chart's as well.
    chart->setBackgroundVisible(false);
    view->setBackgroundBrush(Qt::white);
    view->setMinimumHeight(240);
    return view;
}

} // namespace

// With a width of 180 and a step of 30, 47 s into the session gives 0 to 60, and 175 s gives 0 to
// 180. That last span is kept up to 180 s; at 181 s the view steps on to 31 to 211 and then holds
// still until now passes 211.
std::pair<double, double> followedSpan(std::pair<double, double> shown, double nowSeconds)
{
    constexpr double Width = TrendWindow::FollowSeconds;
    constexpr double Step = TrendWindow::FollowStepSeconds;
    // A young session: from its start to the next whole step past now.
    if (nowSeconds < Width)
        return {0, std::min(Width, (std::floor(nowSeconds / Step) + 1) * Step)};
    // A span of another width was zoomed or belongs to a young session, so it is replaced, not
    // kept.
    const bool followed = shown.second - shown.first == Width;
    if (followed && nowSeconds <= shown.second && nowSeconds >= shown.second - Step)
        return shown;
    const double right = nowSeconds + Step;
    return {right - Width, right};
}

// The trend is held by reference and must outlive the window. charts_ has to be declared before
// the views, since their initialisers take its charts.
TrendWindow::TrendWindow(SessionTrend& trend, QWidget* parent)
    : QWidget(parent, Qt::Window),
      trend_(trend),
      charts_(plot::RunCharts::Pens::Screen),
      speedView_(viewOf(charts_.speedChart())),
      lowerView_(viewOf(charts_.lowerChart())),
      pause_(new QPushButton(PauseCaption)),
      whole_(new QPushButton(QStringLiteral("WHOLE SESSION"))),
      save_(new QPushButton(QStringLiteral("SAVE READINGS"))),
      note_(new QLabel)
{
    setWindowTitle(Title);
    setObjectName("TrendWindow");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(whole_);
    buttons->addWidget(save_);
    buttons->addWidget(note_, 1);
    // The buttons, views and note are made without a parent; this layout hands them to the window,
    // which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(speedView_, 1);
    layout->addWidget(lowerView_, 1);
    resize(940, 720);

    connect(pause_, &QPushButton::clicked, this, [this] { following_ ? pause() : follow(); });
    connect(whole_, &QPushButton::clicked, this, &TrendWindow::showWholeSession);
    connect(save_, &QPushButton::clicked, this, &TrendWindow::askToSave);
    // A drag across either chart zooms both to the span it covers.
    for (QValueAxis* axis : {charts_.speedTimeAxis(), charts_.lowerTimeAxis()})
        connect(axis, &QValueAxis::rangeChanged, this, [this](qreal from, qreal to) {
            // draw() sets drawing_ while it runs; a range change in that time taken for a drag
            // would pause the view and draw again from within the draw.
            if (!drawing_)
                zoomed(from, to);
        });
    // Ctrl+W puts the window away; the session goes on being kept.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, [this] {
        hide();
        emit putAway();
    });
    // Only the interval is set here; showEvent() starts the timer.
    drawTimer_.setInterval(DrawIntervalMs);
    connect(&drawTimer_, &QTimer::timeout, this, &TrendWindow::drawFollowing);
    tell(QStringLiteral("following the last %1 minutes").arg(FollowSeconds / 60));
}

// following_ is set first because drawFollowing() returns at once without it. A hidden window
// leaves the timer to showEvent(). Coming from a zoom on 40 to 70 at 300 s, the view goes to 150
// to 330.
void TrendWindow::follow()
{
    following_ = true;
    pause_->setText(PauseCaption);
    tell(QStringLiteral("following the last %1 minutes").arg(FollowSeconds / 60));
    drawFollowing();
    if (isVisible())
        drawTimer_.start();
}

void TrendWindow::pause()
{
    following_ = false;
    drawTimer_.stop();
    pause_->setText(FollowCaption);
    tell(QStringLiteral("paused: drag across a chart to zoom in, right click to zoom out"));
}

// The right edge is at least 1, so a session just begun still gets a span with some width. It is
// fixed at the call and does not grow with the session.
void TrendWindow::showWholeSession() { showSpan(0, std::max(trend_.secondsNow(), 1.0)); }

void TrendWindow::showSpan(double fromSeconds, double toSeconds)
{
    pause();
    shown_ = {fromSeconds, toSeconds};
    draw();
}

void TrendWindow::zoomed(double fromSeconds, double toSeconds)
{
    // The other chart follows; the view holds still on what was chosen.
    showSpan(fromSeconds, toSeconds);
}

void TrendWindow::drawFollowing()
{
    if (!following_)
        return;
    shown_ = followedSpan(shown_, trend_.secondsNow());
    draw();
}

void TrendWindow::draw()
{
    drawing_ = true;
    const plot::RunRecord& run = trend_.runUntilNow();
    // The phases are told from the same record as the traces, the one carried on to now.
    charts_.show(run, plot::inferPhases(run), shown_.first, shown_.second);
    drawing_ = false;
    ++draws_;
}

void TrendWindow::askToSave()
{
    // A dialog of its own event loop would hold a run's waits until it
    // closed: this one is opened and answers later.
    auto* dialog = new QFileDialog(this, QStringLiteral("Save the session's readings"), QString(),
                                   QStringLiteral("Readings (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("kestra-readings.csv"));
    // Each call makes a new dialog, which deletes itself once closed. Cancelling selects no file,
    // so nothing is written and the note stays as it was.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        QString error;
        // The readings are written when the file is chosen, so those taken while the dialog stood
        // open are included.
        if (!trend_.saveCsv(path, &error))
            tell(error);
        else if (const double from = trend_.run().readingsFromSeconds; from > 0)
            tell(QStringLiteral("readings from %1 s on saved in %2").arg(from, 0, 'f', 0).arg(path));
        else
            tell(QStringLiteral("readings saved in %1").arg(path));
    });
    dialog->open();
}

void TrendWindow::tell(const QString& text) { note_->setText(text); }

// The timer stood still while the window was hidden, so a following view is drawn at once instead
// of after the first interval. A paused view keeps its span.
void TrendWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (following_) {
        drawFollowing();
        drawTimer_.start();
    }
}

// following_ is left alone, so that showing the window again resumes what it was doing.
void TrendWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    drawTimer_.stop();
}

} // namespace kestra::trend
