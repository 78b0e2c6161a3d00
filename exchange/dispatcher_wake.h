#pragma once

namespace kestra {

// Whether a round of this thread's event loop would find anything from
// outside, told without running one. The dispatcher is woken through a
// descriptor of its own for every event posted to the thread and for every
// window event the display's reader thread queues; the descriptor stays
// readable until the next round takes the wake-up. It is not Qt's to give
// away, so it is found by waking the dispatcher once and seeing which of the
// process's wake-up descriptors became readable, then checked: the round
// after must take the wake-up. Timers falling due wake nothing and are the
// caller's to reckon with.
class DispatcherWake {
public:
    // Found at the first look, in a round of the event loop of the thread that
    // looks (the waits' thread); a thread without an event dispatcher has none.
    // True while the descriptor is unknown: every round is then run.
    bool woken();
    // False when no descriptor could be told apart (another platform, a
    // dispatcher woken another way): woken() is then always true.
    bool known() const { return fd_ >= 0; }
    // The descriptor once found, for a sleep to watch beside its own (it is
    // readable from a wake-up until the round after); -1 before or without.
    int descriptor() const { return fd_; }

private:
    enum class Search { NotYet, Done };
    Search search_ = Search::NotYet;
    int fd_ = -1;
};

} // namespace kestra
