/*
 * Runs a DriveSession against a simulator it owns, found through the KESTRA_COM1 environment
 * variable. startDrive() has to set the variable before open() opens port 1, and the destructor
 * ends the session before it clears the variable.
 */
#include "simulated_session.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kestra::test {

sim::SimulatorOptions SimulatedSession::quietDrive()
{
    sim::SimulatorOptions options;
    options.quiet = true;
    return options;
}

SimulatedSession::SimulatedSession(sim::SimulatorOptions options) : simulator_(std::move(options)) {}

SimulatedSession::~SimulatedSession()
{
    session_.reset();
    qunsetenv("KESTRA_COM1");
}

bool SimulatedSession::startDrive(std::string* error)
{
    if (!simulator_.start(error))
        return false;
    // The program finds COM1 where its users put it: in KESTRA_COM1.
    qputenv("KESTRA_COM1", QByteArray::fromStdString(simulator_.devicePath()));
    return true;
}

bool SimulatedSession::open(std::string* error)
{
    if (!startDrive(error))
        return false;
    session_ = std::make_unique<DriveSession>();
    QString reason;
    if (session_->open(1, &reason))
        return true;
    *error = "the line to the simulator did not open: " + reason.toStdString();
    // A session that failed to open is not kept; session() dereferences this pointer, so it may be
    // called only after open() returned true.
    session_.reset();
    return false;
}

} // namespace kestra::test
