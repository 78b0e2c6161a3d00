#include "exchange/drive_line.h"

#include <QTimer>

#include <algorithm>

namespace kestra {

DriveLine::DriveLine(QObject* parent) : QObject(parent), link_(nullptr), clock_(nullptr)
{
    link_ = &port_;
    clock_ = &steadyClock_;
    watchForLoss();
}

DriveLine::DriveLine(ByteLink& link, LineClock& clock, LineLimits limits, QObject* parent)
    : QObject(parent), link_(&link), clock_(&clock), ledger_(limits)
{
    watchForLoss();
}

void DriveLine::watchForLoss()
{
    connect(&port_, &MSComm::lineDropped, this, &DriveLine::lineLost);
    connect(&port_, &MSComm::lineDropped, this, [this] { lostSinceExchange_ = true; });
}

QByteArray DriveLine::takeArrived()
{
    QByteArray bytes;
    for (const ReceivedByte& r : link_->takeReceived()) {
        ledger_.receive(r.at, r.byte);
        bytes.append(r.byte);
    }
    return bytes;
}

void DriveLine::takeDelivered()
{
    for (const ReceivedByte& r : link_->takeDelivered())
        ledger_.receive(r.at, r.byte);
}

void DriveLine::waitUntil(const std::function<LineClock::TimePoint()>& deadline)
{
    takeDelivered();
    // Bytes the event loop hands over are taken as they come. Those that
    // came in as the wait ended are taken before it returns, the device
    // asked for what it holds unless the wait's last look at the line was at
    // its deadline; a deadline moved later by them keeps the wait going.
    while (!clock_->abandoned() && !ended_) {
        if (clock_->waitUntil(deadline, *link_, [this] { takeDelivered(); }))
            takeDelivered();
        else
            takeArrived();
        if (clock_->now() >= deadline())
            break;
    }
}

void DriveLine::pause(int ms)
{
    if (ms <= 0)
        return;
    const auto deadline = clock_->now() + std::chrono::milliseconds(ms);
    waitUntil([deadline] { return deadline; });
}

void DriveLine::waitInStep()
{
    if (lostSinceExchange_ || !link_->carries()) {
        // A line lost and opened again starts afresh: the device dropped what it held.
        ledger_.forgetDebts();
        lostSinceExchange_ = !link_->carries();
        return;
    }
    // Every exchange asked the device just before this.
    takeDelivered();
    // The program's last order goes out at once: nothing is read after it.
    const auto clear = [this] { return ledger_.inStep() && clock_->now() >= ledger_.clearToSendAt(); };
    while (!clear() && usable() && !clock_->abandoned() && !ending()) {
        waitUntil([this] { return ledger_.inStep() ? ledger_.clearToSendAt() : ledger_.backInStepAt(); });
        ledger_.settle(clock_->now());
    }
}

bool DriveLine::isHeld(const void* control) const
{
    const auto same = [control](const HeldAction& a) { return a.control == control; };
    return control &&
           (std::any_of(held_.begin(), held_.end(), same) || std::any_of(heldLong_.begin(), heldLong_.end(), same));
}

void DriveLine::runShort(const std::function<void()>& action)
{
    // Counted off however the action leaves, an exception included.
    struct Running {
        DriveLine& line;
        explicit Running(DriveLine& l) : line(l) { ++line.shortRunning_; }
        ~Running()
        {
            // The action ended: a long one it held back may start, from the top.
            if (--line.shortRunning_ == 0 && !line.heldLong_.empty())
                line.scheduleTopLevelRun();
        }
    } running(*this);
    action();
}

void DriveLine::runAction(std::function<void()> action, const void* control, Length length)
{
    if (ending() || isHeld(control))
        return;
    if (length == Length::Long) {
        if (shortRunning_ > 0) {
            heldLong_.push_back({control, std::move(action)});
            return;
        }
        // Nothing to hold it back: it runs as a short one would, but is not
        // one (a run holds nothing back by running).
        if (inFlight_ || !held_.empty() || firstExchangePending_ || actionsWait_ > 0) {
            heldLong_.push_back({control, std::move(action)});
            scheduleTopLevelRun();
            return;
        }
        action();
        return;
    }
    if (inFlight_ || !held_.empty() || firstExchangePending_ || actionsWait_ > 0) {
        // Behind whatever is already waiting: clicks go to the line in the
        // order they came.
        held_.push_back({control, std::move(action)});
        if (inFlight_)
            scheduleTopLevelRun();
        else
            runHeldActions();
        return;
    }
    runShort(action);
}

void DriveLine::runLastAction(std::function<void()> action)
{
    if (ending())
        return;
    ending_ = true;
    held_.clear();
    heldLong_.clear();
    last_ = std::move(action);
    if (inFlight_)
        scheduleTopLevelRun();
    else
        runLastIfDue();
}

void DriveLine::runLastIfDue()
{
    if (inFlight_ || ended_ || !last_)
        return;
    auto action = std::move(last_);
    last_ = nullptr;
    action();
}

void DriveLine::runHeldActions()
{
    runLastIfDue();
    // A held action's first exchange goes out before any action held after
    // it; from then on later ones nest between its exchanges as usual.
    while (!inFlight_ && !ended_ && !firstExchangePending_ && actionsWait_ == 0 && !held_.empty()) {
        auto action = std::move(held_.front().run);
        held_.pop_front();
        firstExchangePending_ = true;
        runShort(action);
        firstExchangePending_ = false;
    }
    startHeldLong();
}

void DriveLine::startHeldLong()
{
    // Only once every short action has ended and the short ones held have run.
    if (heldLong_.empty() || shortRunning_ > 0 || inFlight_ || ended_ || firstExchangePending_ || actionsWait_ > 0 ||
        !held_.empty())
        return;
    auto action = std::move(heldLong_.front().run);
    heldLong_.pop_front();
    action();
    if (!heldLong_.empty())
        scheduleTopLevelRun();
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
    if (line_.firstExchangePending_) {
        line_.firstExchangePending_ = false;
        line_.runLastIfDue();
    } else {
        line_.runHeldActions();
    }
    line_.inFlight_ = true;
}

DriveLine::Exchange::~Exchange()
{
    line_.inFlight_ = false;
    if (!line_.held_.empty() || !line_.heldLong_.empty() || line_.last_)
        line_.scheduleTopLevelRun();
}

DriveLine::ActionsWait::ActionsWait(DriveLine& line) : line_(line) { ++line_.actionsWait_; }

DriveLine::ActionsWait::~ActionsWait()
{
    if (--line_.actionsWait_ == 0 && (!line_.held_.empty() || !line_.heldLong_.empty()))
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
    heldLong_.clear();
    last_ = nullptr;
    port_.setPortOpen(false);
    clock_->abandonWaits();
}

} // namespace kestra
