#pragma once
// One whole run as the operator sees it, the same on the real port and in
// the drive's time: RUN with the drive on, STOP AND EXIT once a whole cycle
// has been written, and what the line and the panel showed on the way.
#include "program_fixture.h"

#include <QLabel>
#include <QSet>

#include <algorithm>

namespace kestra::test {

template <typename Fixture>
class WholeCycleRun : public Fixture {
protected:
    // The cycle window open, its settings as the test wants them: runs it
    // and checks the run, its stop sequence, its captions and the readouts
    // the panel followed; returns the run's writes.
    std::vector<Write> runWholeCyclesAndCheckThePanel()
    {
        const std::vector<Write> oneCycle = oneCycleWrites(50, 45); // the window's start speeds
        this->sim->clearTrace();
        QSet<QString> frequencies, currents, temperatures, captions;
        this->every(20, [&] {
            frequencies << this->panel().textBox("Text3")->text();
            currents << this->panel().textBox("Text4")->text();
            temperatures << this->panel().textBox("Text5")->text();
            captions << this->cycleWindow().button("Command2")->text() + "|" +
                            this->cycleWindow().label("Label1")->text();
            return !this->cycleWindow().isVisible() && !this->cycleWindow().sequencer().runInProgress();
        });
        this->every(20, [&] {
            if (!startsWith(this->writes(), oneCycle))
                return false;
            this->clickStop(); // armed: a stop request, nothing changes at once
            EXPECT_TRUE(this->cycleWindow().isVisible());
            EXPECT_EQ(this->cycleWindow().button("Command2")->text(), "STOP AND EXIT");
            return true;
        });
        this->clickRun(); // returns when the run is over

        const auto w = this->writes();
        EXPECT_TRUE(startsWith(w, oneCycle)) << w.size() << " writes";
        // The stop sequence: speed 0, then direction 0 once the drive is at rest.
        EXPECT_GE(w.size(), oneCycle.size() + 2);
        if (w.size() >= 2) {
            EXPECT_EQ(w[w.size() - 2], (Write{11, 0}));
            EXPECT_EQ(w.back(), (Write{30, 0}));
        }
        EXPECT_TRUE(captions.contains("WAIT !!!!|WAIT !!!"));
        EXPECT_EQ(this->cycleWindow().button("Command2")->text(), "STOP AND EXIT");
        EXPECT_EQ(this->cycleWindow().label("Label1")->text(), "RUN CYCLE");
        EXPECT_FALSE(this->cycleWindow().isVisible());
        EXPECT_TRUE(this->panel().isVisible());
        // The readouts went to the panel: bare counts up to the speed of 50 Hz,
        // currents with their unit, temperatures as digits.
        EXPECT_TRUE(frequencies.contains("8") || frequencies.contains("7"))
            << frequencies.values().join(",").toStdString();
        for (const QString& c : currents)
            EXPECT_TRUE(c.endsWith("  [mA]") || c == "0 [mA]") << c.toStdString();
        EXPECT_TRUE(
            std::any_of(currents.begin(), currents.end(), [](const QString& c) { return !c.startsWith("0 "); }));
        for (const QString& t : temperatures) {
            bool digits = false;
            t.trimmed().toInt(&digits);
            EXPECT_TRUE(digits) << t.toStdString();
        }
        return w;
    }
};

} // namespace kestra::test
