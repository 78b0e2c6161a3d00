#pragma once
#include "exchange/line_clock.h"
#include "exchange/line_ledger.h"
#include "line/mscomm.h"

#include <QObject>
#include <chrono>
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
// runAction(), the one door for operator actions. Held actions run only from
// runHeldActions(), and that only where no exchange is in flight: the start
// of the next exchange (after that exchange has taken its inputs), a pause
// between exchanges (the exchange's short and long waits, the cycle run's
// dispatch of events), the end of a spell of ActionsWait, or the top of the
// event loop (a zero timer).
//
// A short action (RD, WR, a slider, REFRESH SCREEN...) runs at once outside
// an exchange (nested in whatever pause is in progress, as handlers always
// nest); inside one it is held, in order, and run at the next of those
// points. Held actions run in the order they came, each one's first
// exchange before the next one starts. A click therefore waits at most one
// exchange, and the panel stays usable during a run: a run's waits keep
// running short clicks between its exchanges.
//
// A long action (RUN, GO CYCLE: marked so where they are wired) clicked
// while a short action runs is held until that action has ended, and then
// starts from the top of the event loop (or the pause of a run the short
// action interrupted), never nested inside it: no action holds another open
// for longer than its own exchanges and those of short clicks held meanwhile.
// Outside a short action a long one goes through the door as a short one does.
//
// A control holds at most one waiting action: a further click on it while
// that one waits adds nothing, since the waiting action reads the control
// when it runs. So a burst of clicks costs the line one action per control,
// and held actions never pile up on the stack.
//
// The program's last action (EXIT) goes ahead of everything: it drops the
// held actions, turns away any later one, and runs at the next point where
// no exchange is in flight.
class DriveLine : public QObject {
    Q_OBJECT
public:
    // The line over the serial port, on the monotonic clock.
    explicit DriveLine(QObject* parent = nullptr);
    // The line over another link and clock (a simulated drive in virtual time).
    DriveLine(ByteLink& link, LineClock& clock, LineLimits limits = {}, QObject* parent = nullptr);

    MSComm& port() { return port_; }
    ByteLink& link() { return *link_; }
    LineClock& clock() { return *clock_; }
    LineLedger& ledger() { return ledger_; }

    // Takes what has come in into the ledger, the device asked for what it
    // holds; returns those bytes.
    QByteArray takeArrived();
    // The same for what the event loop has already handed over: right after
    // a take that asked the device, asking again finds nothing new.
    void takeDelivered();
    // Waits, taking bytes as they come, until deadline() has passed.
    void waitUntil(const std::function<LineClock::TimePoint()>& deadline);
    // A pause of `ms` between exchanges.
    void pause(int ms);
    // Before an exchange's first byte: waits until every byte the line has
    // brought is matched to what was sent (at once, unless it misbehaved).
    void waitInStep();

    enum class Length { Short, Long };
    // Runs an operator action now, or as soon as no exchange is in flight (a
    // long one: once no short action is running either).
    // `control` names where the click came from: while an action of the same
    // control is held, this one is dropped. Null: always held.
    void runAction(std::function<void()> action, const void* control = nullptr, Length length = Length::Short);
    // Runs the action that ends the program: now, or at the next point where
    // no exchange is in flight, before any held action, which are dropped.
    void runLastAction(std::function<void()> action);
    // Runs the actions held so far; does nothing inside an exchange.
    void runHeldActions();
    bool exchangeInFlight() const { return inFlight_; }
    std::size_t heldActions() const { return held_.size() + heldLong_.size(); }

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

    // For its lifetime every operator action waits, as if an exchange were
    // in flight (the drive is restarting and would lose what it is sent);
    // the program's last action still runs at once.
    class ActionsWait {
    public:
        explicit ActionsWait(DriveLine& line);
        ~ActionsWait();
        ActionsWait(const ActionsWait&) = delete;
        ActionsWait& operator=(const ActionsWait&) = delete;

    private:
        DriveLine& line_;
    };
    bool actionsWaiting() const { return actionsWait_ > 0; }

    // The line can carry bytes: open, not lost, the program not ending.
    bool usable() const { return !ended_ && link_->carries(); }
    // Why not, in words for the operator; empty while usable.
    QString failure() const;

    // The program is ending: held actions are dropped, the port is closed,
    // every wait on this line ends and nothing more reaches it.
    void end();
    bool ended() const { return ended_; }
    // The last action has been asked for; nothing else will be started.
    bool ending() const { return ending_ || ended_; }

signals:
    void lineLost(const QString& reason);
    // A byte went to the line at handedAt (the moment its wait is timed from).
    void byteSent(int byte, std::chrono::steady_clock::time_point handedAt);
    // A read went out and came back with `reading` (the byte, or -1 when its
    // answer could not be taken as its own). Both windows' reads come here.
    void readingTaken(int address, int reading, std::chrono::steady_clock::time_point at);
    // Both bytes of a write went out.
    void registerWritten(int address, int value, std::chrono::steady_clock::time_point at);

private:
    struct HeldAction {
        const void* control;
        std::function<void()> run;
    };

    void watchForLoss();
    void scheduleTopLevelRun();
    void runLastIfDue();
    void startHeldLong();
    // Runs a short action, counted while it runs.
    void runShort(const std::function<void()>& action);
    bool isHeld(const void* control) const;

    MSComm port_;
    SteadyLineClock steadyClock_;
    ByteLink* link_;
    LineClock* clock_;
    LineLedger ledger_;
    // The line was lost since the last exchange: what was owed is gone with it.
    bool lostSinceExchange_ = false;
    std::deque<HeldAction> held_;
    // Long actions clicked while a short one ran, waiting for it to end.
    std::deque<HeldAction> heldLong_;
    // Short actions on the stack: a long one waits until there are none.
    int shortRunning_ = 0;
    std::function<void()> last_;
    bool inFlight_ = false;
    bool topLevelRunPending_ = false;
    // A held action is running and has not started its first exchange yet.
    bool firstExchangePending_ = false;
    int actionsWait_ = 0;
    bool ending_ = false;
    bool ended_ = false;
};

} // namespace kestra
