#include "exchange/line_recovery.h"

namespace kestra {

LineRecovery::LineRecovery(DriveLine& line, std::function<bool()> reopen, QObject* parent,
                           std::chrono::milliseconds retry)
    : QObject(parent), line_(line), reopen_(std::move(reopen))
{
    timer_.setInterval(retry);
    connect(&timer_, &QTimer::timeout, this, &LineRecovery::tryReopen);
    connect(&line_, &DriveLine::lineLost, this, [this] {
        if (!line_.ended())
            timer_.start();
    });
}

void LineRecovery::tryReopen()
{
    if (line_.ended()) {
        timer_.stop();
        return;
    }
    // An exchange still unwinding from the loss keeps the old line to itself;
    // the next tick comes soon enough.
    if (line_.exchangeInFlight())
        return;
    if (!line_.port().PortOpen() && !reopen_()) {
        emit stillLost();
        return;
    }
    timer_.stop();
    emit lineBack();
}

} // namespace kestra
