#pragma once
#include "link/mscomm.h"

#include <QObject>
#include <deque>
#include <functional>

namespace kestra {

// The one line to the drive, and what keeps its exchanges apart.
//
// Every exchange (the two bytes of a write, or a read's byte and answer)
// reaches the line whole: while one is between its send and its end, no
// other may start, and no flush may take the answer it waits for. Waits keep
// dispatching events, so an operator's click can arrive in the middle of an
// exchange; every action that talks to the drive is therefore started through
// runAction(). Outside an exchange it runs at once (nested in whatever pause
// is in progress, as handlers always nest); inside one it is held, in order,
// and run at the next point where no exchange is in flight: the start of the
// next exchange (after that exchange has taken its inputs), a pause that is
// not part of an exchange, or the top of the event loop. Held actions run
// in the order they came, each one's first exchange before the next one
// starts. A click therefore waits at most one exchange, and none is lost.
class DriveLine : public QObject {
    Q_OBJECT
public:
    explicit DriveLine(QObject* parent = nullptr);

    MSComm& port() { return port_; }

    // Runs an operator action now, or as soon as no exchange is in flight.
    void runAction(std::function<void()> action);
    // Runs the actions held so far; does nothing inside an exchange.
    void runHeldActions();
    bool exchangeInFlight() const { return inFlight_; }
    std::size_t heldActions() const { return held_.size(); }

    // Marks one exchange in flight for its lifetime. Exchanges never nest:
    // the held actions run before the mark is set.
    class Exchange {
    public:
        explicit Exchange(DriveLine& line);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

    private:
        DriveLine& line_;
    };

    // The line can carry bytes: open, not lost, the program not ending.
    bool usable() const { return !ended_ && port_.PortOpen(); }
    // Why not, in words for the operator; empty while usable.
    QString failure() const;

    // The program is ending: held actions are dropped, the port is closed,
    // every wait is abandoned and nothing more reaches the line.
    void end();
    bool ended() const { return ended_; }

signals:
    void lineLost(const QString& reason);

private:
    void scheduleTopLevelRun();

    MSComm port_;
    std::deque<std::function<void()>> held_;
    bool inFlight_ = false;
    bool topLevelRunPending_ = false;
    // A held action is running and has not started its first exchange yet.
    bool firstExchangePending_ = false;
    bool ended_ = false;
};

} // namespace kestra
