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

void LatencyMemory::note(Duration latency)
{
    latencies_[next_] = latency;
    next_ = (next_ + 1) % Size;
    count_ = std::min(count_ + 1, Size);
}

LatencyMemory::Duration LatencyMemory::longest() const
{
    std::array<Duration, Size> sorted = latencies_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<long>(count_));
    if (count_ == 0)
        return Duration::zero();
    // Until the memory is full every time counts: few answers show little of a path's spread.
    return sorted[count_ == Size ? count_ - 2 : count_ - 1];
}

LineTiming::Duration LineTiming::latency(SentByte kind) const
{
    if (kind == SentByte::WriteByte && echoes_.known())
        return echoes_.longest();
    return answers_.longest();
}

void LineTiming::noteLatency(SentByte kind, Duration latency)
{
    (kind == SentByte::Read ? answers_ : echoes_).note(latency);
}

void LineTiming::noteSend(SentByte kind, Clock::time_point handedAt)
{
    previousSend_ = lastSend_;
    lastSend_ = Send{kind, handedAt};
}

void LineTiming::noteWriteByte(bool bytesCameBack) { quietWriteBytes_ = bytesCameBack ? 0 : std::min(quietWriteBytes_ + 1, EchoMemory); }

AnswerWindow::AnswerWindow(MSComm& port, Kind kind, Clock::time_point sentAt, Clock::time_point handedAt)
    : port_(port), timing_(LineTiming::of(port)), kind_(kind), sentAt_(sentAt), handedAt_(handedAt)
{
}

void AnswerWindow::noteSent(MSComm& port, SentByte kind, int byte, Clock::time_point handedAt)
{
    LineTiming& timing = LineTiming::of(port);
    timing.noteSend(kind, handedAt);
    emit timing.byteSent(byte, handedAt);
}

void AnswerWindow::take()
{
    for (const MSComm::ReceivedByte& r : port_.TakeReceived()) {
        if (r.at < sentAt_ + EarliestAnswer) {
            // Most likely the answer to the byte before, later than its
            // window allowed for: the line's answers take at least this long.
            const auto previous = timing_.previousSend();
            if (!staleSeen_ && previous && r.at - previous->at >= EarliestAnswer)
                timing_.noteLatency(previous->kind, r.at - previous->at);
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
    const auto minimum = handedAt_ + Minimum;
    // A lost line brings no answer; the byte's 20 ms still hold.
    if (!port_.PortOpen())
        return minimum;
    // As long as the line's answers take, and the guard for a second byte.
    const auto answerComplete = sentAt_ + timing_.latency(kind_) + QuietGuard;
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
    if (!answer_.isEmpty())
        timing_.noteLatency(kind_, firstAt_ - sentAt_);
    if (kind_ == Kind::WriteByte)
        timing_.noteWriteByte(staleSeen_ || !answer_.isEmpty());
    return answer_;
}

} // namespace kestra
