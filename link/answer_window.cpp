#include "link/answer_window.h"

#include "link/paced_wait.h"

#include <algorithm>

namespace kestra {

LineTiming& LineTiming::of(MSComm& port)
{
    // A child of the port, so it lives and dies with the line it describes.
    if (auto* timing = port.findChild<LineTiming*>(QString(), Qt::FindDirectChildrenOnly))
        return *timing;
    return *new LineTiming(&port);
}

LineTiming::Duration LineTiming::answerLatency() const { return *std::max_element(latencies_.begin(), latencies_.end()); }

void LineTiming::noteAnswer(Duration latency)
{
    latencies_[next_] = latency;
    next_ = (next_ + 1) % latencies_.size();
}

void LineTiming::noteSend(std::chrono::steady_clock::time_point handedAt)
{
    previousSend_ = lastSend_;
    lastSend_ = handedAt;
}

void LineTiming::noteWriteByte(bool bytesCameBack) { quietWriteBytes_ = bytesCameBack ? 0 : std::min(quietWriteBytes_ + 1, EchoMemory); }

AnswerWindow::AnswerWindow(MSComm& port, Kind kind, Clock::time_point sentAt, Clock::time_point handedAt)
    : port_(port), timing_(LineTiming::of(port)), kind_(kind), sentAt_(sentAt), handedAt_(handedAt)
{
}

void AnswerWindow::noteSent(MSComm& port, int byte, Clock::time_point handedAt)
{
    LineTiming& timing = LineTiming::of(port);
    timing.noteSend(handedAt);
    emit timing.byteSent(byte, handedAt);
}

void AnswerWindow::take()
{
    for (const MSComm::ReceivedByte& r : port_.TakeReceived()) {
        if (r.at < sentAt_ + EarliestAnswer) {
            // Most likely the answer to the byte before, later than its
            // window allowed for: the line's answers take at least this long.
            if (!staleSeen_ && timing_.previousSend() && r.at - *timing_.previousSend() >= EarliestAnswer)
                timing_.noteAnswer(r.at - *timing_.previousSend());
            staleSeen_ = true;
            continue;
        }
        if (answer_.isEmpty())
            firstAt_ = r.at;
        answer_.append(r.byte);
        lastAt_ = r.at;
    }
}

AnswerWindow::Clock::time_point AnswerWindow::end() const
{
    const auto cap = handedAt_ + Cap;
    if (!port_.PortOpen())
        return handedAt_;
    const auto minimum = handedAt_ + Minimum;
    // As long as the line's answers take, and the guard for a second byte.
    const auto answerComplete = sentAt_ + timing_.answerLatency() + QuietGuard;
    if (kind_ == Kind::Read && answer_.isEmpty())
        return cap;
    auto end = minimum;
    if (!answer_.isEmpty())
        end = std::max({end, lastAt_ + QuietGuard, answerComplete});
    else if (staleSeen_ || timing_.echoesWrites())
        end = std::max(end, answerComplete);
    return std::min(end, cap);
}

QByteArray AnswerWindow::wait()
{
    MovingDeadlineWait pause([this] { return end(); });
    QObject context;
    QObject::connect(&port_, &MSComm::bytesArrived, &context, [this, &pause] {
        take();
        pause.reconsider();
    });
    take();
    // The last bytes may come in while the wait sleeps its final moments.
    while (!waitsAbandoned()) {
        pause.run();
        take();
        if (Clock::now() >= end())
            break;
    }
    if (kind_ == Kind::Read) {
        if (!answer_.isEmpty())
            timing_.noteAnswer(firstAt_ - sentAt_);
    } else {
        if (!answer_.isEmpty())
            timing_.noteAnswer(firstAt_ - sentAt_);
        timing_.noteWriteByte(staleSeen_ || !answer_.isEmpty());
    }
    return answer_;
}

} // namespace kestra
