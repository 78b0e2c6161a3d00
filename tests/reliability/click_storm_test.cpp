// A seeded storm of clicks, slider moves and typing on both windows during
// a cycle run. Every control clicked is handled (held ones later; a click
// on a control whose action already waits adds nothing), the
// line keeps its pacing throughout, and the program still answers and
// ends cleanly afterwards. The storm is the same on every run;
// KESTRA_STORM_SEED replays another.
#include "program_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>

#include <iostream>
#include <random>

using namespace kestra;
using namespace kestra::test;

namespace {

constexpr int StormMs = 25000;
constexpr int EventEveryMs = 55;
// RESET MICRO silences the drive for over a second; a few are enough.
constexpr int MostResets = 3;
// A reset, or a speed commanded from the panel, can leave the run's ramp
// wait waiting for a speed that never comes until the wait gives up; the
// storm keeps them to its first part, so the final stop is not held long.
// A speed commanded from the panel during a stop keeps the motor turning, so
// the rest check waits for its bound (a minute): the operator stops the
// motor from the panel once the storm is over.
constexpr int DisturbingUntilMs = 10000;

// Registers the drive does not use, and numbers outside the map, so that
// WR and RD exercise the line and the refusals without upsetting the run.
const char* const Addresses[] = {"40", "50", "63", "64", "99", "-3", "x"};
const char* const PhaseTimes[] = {"0.1", "0.2", "0.3"};
const char* const Speeds[] = {"10", "20", "30"};
const char* const Directions[] = {"CW", "CCW"};
const char* const StormSliders[] = {"Slider1", "Slider3", "Slider4", "Slider5"};

// The same storm on every run, so that a failure comes back when it is run
// again; KESTRA_STORM_SEED=random (or another number) tries other storms.
constexpr unsigned DefaultStormSeed = 2400;

unsigned stormSeed()
{
    const QByteArray fromEnvironment = qgetenv("KESTRA_STORM_SEED");
    if (fromEnvironment == "random")
        return std::random_device{}();
    bool isNumber = false;
    const unsigned seed = fromEnvironment.toUInt(&isNumber);
    return isNumber ? seed : DefaultStormSeed;
}

class ClickStorm : public ProgramFixture {
protected:
    template <std::size_t N>
    const char* pick(const char* const (&options)[N])
    {
        return options[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    void type(QLineEdit* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    void clickButton(windows::DefinedWindow& window, const char* name, const QString& side)
    {
        ++sent[side + "/" + name];
        QTest::mouseClick(window.button(name), Qt::LeftButton);
    }
    // The speed slider to 0 and let go there: the motor commanded to a stop.
    void stopTheMotor()
    {
        windows::Slider* s = panel().slider("Slider2");
        ++sent["Form2/Slider2"];
        s->setValue(s->minimum());
        emit s->Click();
    }
    void moveSlider(const char* name)
    {
        windows::Slider* s = panel().slider(name);
        ++sent[QString("Form2/") + name];
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(between(2, s->width() - 3), s->height() / 2));
    }

    // One storm event, chosen by the seeded generator.
    void stormEvent()
    {
        const bool cycleShown = program->Form1() && cycleWindow().isVisible();
        switch (between(0, 19)) {
        case 0:
            clickButton(panel(), "Command1", "Form2");
            break;
        case 1:
        case 2:
            clickButton(panel(), "Command2", "Form2");
            break;
        case 3:
        case 4:
            clickButton(panel(), "Command4", "Form2");
            break;
        case 5:
            clickButton(panel(), "Command5", "Form2");
            break;
        case 6:
            if (disturbing() && resets < MostResets && between(0, 2) == 0) {
                ++resets;
                clickButton(panel(), "Command6", "Form2");
            }
            break;
        case 7:
            clickButton(panel(), "Command7", "Form2");
            break;
        case 8:
        case 9:
            moveSlider(pick(StormSliders));
            break;
        case 10:
            if (disturbing())
                moveSlider("Slider2");
            break;
        case 11:
            type(panel().textBox("Text1"), pick(Addresses));
            break;
        case 12:
            type(panel().textBox("Text3"), QString::number(between(0, 300)));
            break;
        case 13:
            type(cycleWindow().textBox(phaseTimeBox()), pick(PhaseTimes));
            break;
        case 14:
            type(cycleWindow().textBox(between(0, 1) ? "Text5" : "Text6"), pick(Speeds));
            break;
        case 15:
            type(cycleWindow().textBox(between(0, 1) ? "Text7" : "Text8"), pick(Directions));
            break;
        case 16:
        case 17:
            if (cycleShown)
                clickButton(cycleWindow(), "Command1", "Form1");
            else
                clickButton(panel(), "Command7", "Form2");
            break;
        default:
            if (cycleShown)
                clickButton(cycleWindow(), "Command2", "Form1");
            break;
        }
    }
    bool disturbing() const { return stormClock.elapsed() < DisturbingUntilMs; }
    const char* phaseTimeBox()
    {
        static const char* const boxes[] = {"Text1", "Text2", "Text3", "Text4"};
        return pick(boxes);
    }

    std::mt19937 rng;
    QElapsedTimer stormClock;
    int resets = 0;
    QMap<QString, int> sent, started;
};

} // namespace

TEST_F(ClickStorm, EveryClickIsHandledTheLineStaysPacedAndExitStillEndsTheProgram)
{
    const unsigned seed = stormSeed();
    std::cout << "storm seed " << seed << " (replay with KESTRA_STORM_SEED=" << seed << ")" << std::endl;
    RecordProperty("storm_seed", std::to_string(seed));
    SCOPED_TRACE("storm seed " + std::to_string(seed));
    rng.seed(seed);

    turnDriveOn();
    openCycleWindow();
    QObject::connect(&panel(), &windows::PanelWindow::actionStarted, timers,
                     [this](const QString& control) { ++started["Form2/" + control]; });
    QObject::connect(&cycleWindow(), &cycle::CycleWindow::actionStarted, timers,
                     [this](const QString& control) { ++started["Form1/" + control]; });
    sim->clearTrace();

    // Each event is posted, not run in the timer's slot: a click on RUN
    // does not return until its run ends, and the storm goes on meanwhile.
    int unfinished = 0;
    stormClock.start();
    auto* storm = new QTimer(timers);
    // The storm over: the drive on, the motor commanded to stop, and whatever run is going (the first,
    // or one started inside another handler's wait) asked to stop until
    // none is left. From a timer too, as the RUN click below may still be
    // on the stack.
    auto* stopper = new QTimer(timers);
    QObject::connect(stopper, &QTimer::timeout, timers, [&] {
        if (cycleWindow().sequencer().runInProgress())
            clickButton(cycleWindow(), "Command2", "Form1");
    });
    QObject::connect(storm, &QTimer::timeout, timers, [&] {
        if (stormClock.elapsed() >= StormMs) {
            storm->stop();
            clickButton(panel(), "Command1", "Form2");
            stopTheMotor();
            stopper->start(500);
            return;
        }
        ++unfinished;
        QMetaObject::invokeMethod(
            timers,
            [&] {
                stormEvent();
                --unfinished;
            },
            Qt::QueuedConnection);
    });
    storm->start(EventEveryMs);

    clickButton(cycleWindow(), "Command1", "Form1"); // returns when this first run ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return !storm->isActive(); }, StormMs + 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return unfinished == 0 && !cycleWindow().sequencer().runInProgress() && panel().line().heldActions() == 0 &&
                   !panel().line().exchangeInFlight();
        },
        120000))
        << unfinished << " storm events unfinished";
    stopper->stop();
    QTest::qWait(200);

    int clicks = 0;
    for (int n : sent)
        clicks += n;
    std::cout << clicks << " clicks, " << resets << " resets; all handled after " << stormClock.elapsed() << " ms"
              << std::endl;
    // A click on a control whose action is already waiting adds nothing (that
    // action reads the control when it runs), so a control may start fewer
    // actions than it was clicked; never more, and never none.
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        EXPECT_LE(started.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_GE(started.value(it.key()), 1) << it.key().toStdString();
    }
    for (auto it = started.cbegin(); it != started.cend(); ++it)
        EXPECT_TRUE(sent.contains(it.key())) << it.key().toStdString() << " started unclicked";
    expectCleanTrace();

    // Still answering: a REFRESH runs, and at once.
    const int refreshesBefore = started.value("Form2/Command2");
    QElapsedTimer refresh;
    refresh.start();
    clickButton(panel(), "Command2", "Form2");
    EXPECT_LT(refresh.elapsed(), 2000);
    EXPECT_EQ(started.value("Form2/Command2"), refreshesBefore + 1);

    QTest::mouseClick(panel().button("Command3"), Qt::LeftButton);
    EXPECT_EQ(programEnded, 1);
    const auto bytes = sim::programBytes(sim->trace());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 192 + 15);
    EXPECT_EQ(bytes.back(), ResetCode);
    expectCleanTrace();
}
