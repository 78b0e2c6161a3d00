/*
 * Carries a signal out of its handler into the Qt event loop. The handler writes the signal's
 * number as one byte to end 0 of a socket pair; the notifier sees end 1 become readable, and
 * takeSignal reads the byte and emits endRequested. The pair is shared by the whole file because a
 * handler is given no object to work on.
 */
#include "app/ending_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kestra {

#ifdef Q_OS_UNIX

namespace {

constexpr int Watched[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write: the signal's number goes down a socket the event loop reads.
int signalSocket[2] = {-1, -1};

extern "C" void onEndingSignal(int signal)
{
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(signalSocket[0], &number, 1);
}

} // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent)
{
    // On failure notifier_ stays null, so watching() is false and the signals keep the handling
    // they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0)
        return;
    notifier_ = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::takeSignal);
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the socket and its reader are ready for a signal that comes at once.
    for (const int signal : Watched)
        ::sigaction(signal, &action, nullptr);
}

EndingSignals::~EndingSignals()
{
    if (!notifier_)
        return;
    // Default handling returns before the sockets close, so a later signal does not reach a
    // handler with no socket to write to.
    for (const int signal : Watched)
        std::signal(signal, SIG_DFL);
    delete notifier_;
    ::close(signalSocket[0]);
    ::close(signalSocket[1]);
    signalSocket[0] = signalSocket[1] = -1;
}

void EndingSignals::takeSignal()
{
    char number = 0;
    if (::read(signalSocket[1], &number, 1) == 1)
        emit endRequested(number);
}

#else

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {}
EndingSignals::~EndingSignals() = default;
void EndingSignals::takeSignal() {}

#endif

} // namespace kestra
