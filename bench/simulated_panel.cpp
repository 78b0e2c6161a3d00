#include "bench/simulated_panel.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <string>

namespace kestra::bench {

namespace {

sim::SimulatorOptions quiet()
{
    sim::SimulatorOptions options;
    options.quiet = true;
    return options;
}

} // namespace

SimulatedPanel::SimulatedPanel() : simulator_(quiet()) {}

bool SimulatedPanel::open()
{
    std::string error;
    if (!simulator_.start(&error)) {
        std::fprintf(stderr, "kestra-bench: the drive simulator did not start: %s\n", error.c_str());
        return false;
    }
    // The panel finds COM1 where the program's users put it: in KESTRA_COM1.
    qputenv("KESTRA_COM1", QByteArray::fromStdString(simulator_.devicePath()));
    session_ = std::make_unique<DriveSession>();
    QString reason;
    if (!session_->open(1, &reason)) {
        std::fprintf(stderr, "kestra-bench: the panel could not open the line: %s\n", qPrintable(reason));
        return false;
    }
    panel_ = std::make_unique<windows::PanelWindow>(*session_);
    return true;
}

} // namespace kestra::bench
