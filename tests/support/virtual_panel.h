#pragma once
// The panel on a drive session over a virtual line, as "GO    COM1" loads it
// on the program's session: the drive's time moves only in the program's
// waits, so a panel action on a slow receive path takes no time and every
// reading can be paired with what the drive sent for its read.
#include "exchange/drive_session.h"
#include "simulator/reading_check.h"
#include "simulator/trace_checker.h"
#include "virtual_line.h"
#include "virtual_time.h"
#include "windows/panel_window.h"

#include <QLineEdit>

#include <string>
#include <vector>

namespace kestra::test {

class VirtualPanel {
public:
    explicit VirtualPanel(sim::SimulatorOptions options)
        : line_(quiet(options)), time_(line_), session_(line_, line_), panel_(session_)
    {
        QObject::connect(&session_.line(), &DriveLine::readingTaken, &panel_,
                         [this](int, int reading, auto) { readings_.push_back(reading); });
        panel_.show();
    }

    sim::SimulatedDrive& drive() { return line_.drive(); }
    windows::PanelWindow& panel() { return panel_; }
    QString text(const char* box) { return panel_.textBox(box)->text(); }

    // Each reading the program took that is not what the drive sent for that read.
    std::vector<std::string> wrongReadings()
    {
        std::vector<std::string> wrong;
        const auto sent = sim::driveAnswersToReads(drive().trace(), drive().answers());
        if (sent.size() != readings_.size())
            return {std::to_string(readings_.size()) + " readings for " + std::to_string(sent.size()) + " reads"};
        for (std::size_t k = 0; k < sent.size(); ++k)
            if (readings_[k] != -1 && readings_[k] != sent[k])
                wrong.push_back("read " + std::to_string(k) + " read " + std::to_string(readings_[k]) +
                                ", the drive sent " + std::to_string(sent[k]));
        return wrong;
    }
    int readingsTaken() const { return static_cast<int>(readings_.size()); }
    // Writes whole, bytes paced, no byte inside a read's window: exact on this clock.
    std::string lineViolations()
    {
        std::string out;
        for (const auto& v : sim::checkTrace(drive().trace(), 0))
            out += std::to_string(v.us) + ": " + v.what + "\n";
        return out;
    }

private:
    static sim::SimulatorOptions quiet(sim::SimulatorOptions options)
    {
        options.quiet = true;
        return options;
    }

    VirtualLine line_;
    VirtualTime time_;
    DriveSession session_;
    windows::PanelWindow panel_;
    std::vector<int> readings_;
};

} // namespace kestra::test
