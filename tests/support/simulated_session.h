#pragma once
// The drive simulator on a pseudo-terminal, COM1 pointing at it, and a drive
// session opened on COM1 the way the program opens the operator's choice:
// what the panel's tests, the cycle's tests and the benchmark all stand on.
#include "exchange/drive_session.h"
#include "simulator/drive_simulator.h"

#include <memory>
#include <string>

namespace kestra::test {

class SimulatedSession {
public:
    // A quiet simulator unless told otherwise.
    static sim::SimulatorOptions quietDrive();

    explicit SimulatedSession(sim::SimulatorOptions options = quietDrive());
    // COM1 stops pointing at the simulator.
    ~SimulatedSession();
    SimulatedSession(const SimulatedSession&) = delete;
    SimulatedSession& operator=(const SimulatedSession&) = delete;

    // Starts the simulator and points COM1 at it; false with the reason.
    bool startDrive(std::string* error);
    // startDrive(), then the session opened on COM1; false with the reason.
    bool open(std::string* error);

    sim::DriveSimulator& simulator() { return simulator_; }
    DriveSession& session() { return *session_; }
    // Ends the session before the simulator goes (windows on it go first).
    void closeSession() { session_.reset(); }

private:
    sim::DriveSimulator simulator_;
    std::unique_ptr<DriveSession> session_;
};

} // namespace kestra::test
