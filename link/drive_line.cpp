#include "link/drive_line.h"

#include "link/paced_wait.h"

#include <QTimer>

namespace kestra {

DriveLine::DriveLine(QObject* parent) : QObject(parent)
{
    connect(&port_, &MSComm::lineDropped, this, &DriveLine::lineLost);
}

void DriveLine::runAction(std::function<void()> action)
{
    if (ended_)
        return;
    if (inFlight_ || !held_.empty() || firstExchangePending_) {
        // Behind whatever is already waiting: clicks go to the line in the
        // order they came.
        held_.push_back(std::move(action));
        if (inFlight_)
            scheduleTopLevelRun();
        else
            runHeldActions();
        return;
    }
    action();
}

void DriveLine::runHeldActions()
{
    // A held action's first exchange goes out before any action held after
    // it; from then on later ones nest between its exchanges as usual.
    while (!inFlight_ && !ended_ && !firstExchangePending_ && !held_.empty()) {
        auto action = std::move(held_.front());
        held_.pop_front();
        firstExchangePending_ = true;
        action();
        firstExchangePending_ = false;
    }
}

void DriveLine::scheduleTopLevelRun()
{
    if (topLevelRunPending_)
        return;
    topLevelRunPending_ = true;
    // A zero timer runs once the current exchange and its callers have
    // unwound, or inside a later pause; either way outside any exchange.
    QTimer::singleShot(0, this, [this] {
        topLevelRunPending_ = false;
        // Inside an exchange the exchange's end schedules another run.
        runHeldActions();
    });
}

DriveLine::Exchange::Exchange(DriveLine& line) : line_(line)
{
    if (line_.firstExchangePending_)
        line_.firstExchangePending_ = false;
    else
        line_.runHeldActions();
    line_.inFlight_ = true;
}

DriveLine::Exchange::~Exchange()
{
    line_.inFlight_ = false;
    if (!line_.held_.empty())
        line_.scheduleTopLevelRun();
}

QString DriveLine::failure() const
{
    if (ended_)
        return QStringLiteral("The program is ending.");
    if (port_.lineLost())
        return port_.errorText();
    if (!port_.PortOpen())
        return QStringLiteral("The port to the drive is not open.");
    return {};
}

void DriveLine::end()
{
    if (ended_)
        return;
    ended_ = true;
    held_.clear();
    port_.setPortOpen(false);
    abandonAllWaits();
}

} // namespace kestra
