#pragma once
#include "cycle/cycle_limits.h"
#include "cycle/cycle_view.h"
#include "cycle/phase_timer.h"
#include "drive/integer.h"
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kestra::cycle {

// How a call of RunCycles ended.
enum class RunResult {
    Completed,    // stopped, drive at rest, direction back to 0, panel shown (also
                  // when the drive was off and no cycle ran: the window says so)
    Refused,      // a run was already in progress; nothing was done
    NotAtRest,    // the drive never reported rest or slow-down: direction left alone, panel shown
    LineLost,     // the line dropped: the run left at once, panel shown
    ProgramEnded, // the program is ending: the run left without touching anything
    TimeTooLong,  // a phase time the phase timer cannot time: at RUN nothing was sent;
                  // edited in during a run, the run stopped as STOP AND EXIT stops it
};

// The cycle window's sequencer: repeats the four-phase speed profile until
// the operator stops it. The variables are the window's own, named as it
// names them; its exchanges go through its own RegisterExchange on the
// panel's line.
class CycleSequencer {
public:
    static inline const QString StopCaption = QStringLiteral("STOP AND EXIT");
    static inline const QString StatusCaption = QStringLiteral("RUN CYCLE");
    static inline const QString StoppingButtonCaption = QStringLiteral("WAIT !!!!");
    static inline const QString StoppingStatusCaption = QStringLiteral("WAIT !!!");
    static inline const QString NotAtRestCaption = QStringLiteral("NOT AT REST !");
    static inline const QString LineLostCaption = QStringLiteral("LINE LOST !");
    static inline const QString DriveOffCaption = QStringLiteral("DRIVE OFF !");
    // t1 to t4 above what the phase timer can time: "t1 TOO LONG !", ...
    static QString TooLongCaption(int phase) { return QStringLiteral("t%1 TOO LONG !").arg(phase); }
    static constexpr int RestPollShortWaits = 7;

    CycleSequencer(DriveLine& line, CycleView& view, PhaseTimer& timer2, CycleLimits limits = {});

    // The click on RUN: one whole run, returning once the operator is back at the panel.
    RunResult RunCycles();
    // The click on STOP AND EXIT.
    void StopAndExit();
    // RUN with phase `phase`'s time beyond the phase timer: nothing is sent, the
    // status label says which time; the next run clears it.
    void refuseTimeTooLong(int phase);
    // Every tick of Timer2.
    void Timer2Tick() { Cycle_Time = True; }

    bool runInProgress() const { return stage_ != Stage::Idle; }

    // The window's variables.
    Integer Go_On_Now = False;
    Integer Cycle_Time = False;
    Integer TempNum = 0;
    Integer NumMyB = 0;
    Integer Number1 = 0;
    QByteArray STRNG;
    Integer Ram_Num = 0;
    Integer VALLLue = 0;
    Integer Numbr221 = 0;
    Integer Dir_Dir = 0;

private:
    enum class Stage { Idle, StartUp, Cycling, Stopping };
    enum class Leave { Tick, Stop };
    struct Abort {
        RunResult result;
    };

    void startUp();
    void runPhases();
    void stopSequence();
    void phaseOne();
    void speedUpEntry(int phase);
    void slowDownEntry(int phase);
    Leave timedWait(int phase);
    // Timer2 started for `milliseconds`; when it falls due on the line's clock.
    LineClock::TimePoint startTimer2(int milliseconds);
    void settleWait();

    void writeRegister(Integer address, Integer value);
    void ownRead(Integer address);
    void completeRead(Integer address);
    // What one frequency reading tells the waits for the motor.
    enum class Heard {
        Nothing,    // no reading (-1): it says nothing about the motor
        Impossible, // no speed the motor could have now: passed over
        Believed,
    };
    Heard hearFrequency(Integer reading, LineClock::TimePoint askedAt);
    // One poll of register 12: the own read, then the readout's. `inARow`
    // counts the readings in a row that say what `saysSo` asks; true when
    // the poll's last reading makes AgreeingReadings such.
    bool frequencyPoll(const std::function<bool(Integer)>& saysSo, int& inARow);
    // The poll's last reading said so, and the next one would confirm it.
    bool confirmationDue(int inARow) const;
    void rampDownWait();
    void rampUpWait(Integer target);
    // The waits for the motor, in motor_waits.cpp.
    void WaitForStandstill();
    void ShowCurrentAndTemperature();
    void ShowFrequencyReading();
    void dispatchEvents();

    void check(ExchangeOutcome outcome);
    // Tells the view when the run's reads stop getting answers, and when they get them again.
    void noteAnswer(Integer reading);
    void showDriveSilent(bool silent);

    void checkLine();
    void finish(const QString& statusCaption);

    DriveLine& line_;
    CycleView& view_;
    PhaseTimer& timer2_;
    CycleLimits limits_;
    RegisterExchange exchange_;
    Stage stage_ = Stage::Idle;
    bool stopRequested_ = false;
    bool armed_ = false;        // this run found the drive on and armed Go_On_Now
    bool driveOff_ = false;     // this run found the drive off
    bool failureShown_ = false; // the status label names why the last run ended
    bool driveSilent_ = false;  // the last read of this run got no answer
    // The last frequency reading believed, and when it was asked for.
    struct BelievedFrequency {
        Integer reading;
        LineClock::TimePoint askedAt;
    };
    std::optional<BelievedFrequency> believedFrequency_;
    Heard frequencyShownHeard_ = Heard::Nothing; // what ShowFrequencyReading's last reading told
    int tooLong_ = 0;                            // the phase whose time, edited in during the run, stopped it
};

} // namespace kestra::cycle
