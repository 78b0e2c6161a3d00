#pragma once
#include <QObject>

class QSocketNotifier;

namespace kestra {

// The signals a desktop sends a program it wants gone (logout, shutdown, `kill`,
// Ctrl+C in a terminal, a closed terminal): SIGTERM, SIGHUP and SIGINT. Taken
// from the signal handler to the event loop, where endRequested is raised, so
// the program ends as EXIT ends it instead of dying with the drive still doing
// what it was last told and its port's lock left behind.
//
// One instance at a time; it puts the signals' default handling back when it goes.
class EndingSignals : public QObject {
    Q_OBJECT
public:
    explicit EndingSignals(QObject* parent = nullptr);
    ~EndingSignals() override;

    // Whether the handlers are in place (false where the platform has none of these signals).
    bool watching() const { return notifier_ != nullptr; }

signals:
    void endRequested(int signal);

private:
    void takeSignal();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestra
