#include "cycle/cycle_sequencer.h"

#include "cycle/cycle_settings.h"
#include "drive/readings_shown.h"
#include "drive/register_map.h"

namespace kestra::cycle {

namespace {

enum class Entry {
    SlowDown,         // speed 0 at the ramp rate already in force
    SlowDownWithRate, // deceleration setting, then speed 0
    SpeedUp,          // acceleration setting, direction, speed
};

struct ProfileStep {
    int phase;
    Entry entry;
};

// The four phases of one cycle, each timed once its speed is reached.
// Phase 1 needs no ramp rate of its own: the start-up or the cycle end has
// just written the deceleration setting.
constexpr ProfileStep Profile[] = {
    {1, Entry::SlowDown},
    {2, Entry::SpeedUp},
    {3, Entry::SlowDownWithRate},
    {4, Entry::SpeedUp},
};

} // namespace

CycleSequencer::CycleSequencer(DriveLine& line, CycleView& view, PhaseTimer& timer2, CycleLimits limits)
    : line_(line),
      view_(view),
      timer2_(timer2),
      limits_(limits),
      exchange_(line, {Ram_Num, VALLLue, Numbr221, Number1, STRNG, Number1})
{
}

RunResult CycleSequencer::RunCycles()
{
    // A run started inside another's wait would take over its line, its flags
    // and its timer; the one in progress goes on and this click is turned away.
    if (runInProgress()) {
        view_.showRunRefused();
        return RunResult::Refused;
    }
    struct BackToIdle {
        Stage& stage;
        ~BackToIdle() { stage = Stage::Idle; }
    } backToIdle{stage_};

    stopRequested_ = false;
    armed_ = false;
    driveOff_ = false;
    driveSilent_ = false;
    tooLong_ = 0;
    if (failureShown_) {
        view_.setStatusCaption(StatusCaption);
        failureShown_ = false;
    }
    view_.showRunInProgress(true);
    // However the run ends, the window hears that it is over, unless its windows are going away.
    struct RunOver {
        CycleView& view;
        bool tell = true;
        ~RunOver()
        {
            if (!tell)
                return;
            view.showPhase(0, std::nullopt);
            view.showRunInProgress(false);
        }
    } runOver{view_};
    try {
        startUp();
        runPhases();
        stopSequence();
        return tooLong_ ? RunResult::TimeTooLong : RunResult::Completed;
    } catch (const Abort& abort) {
        Go_On_Now = False;
        timer2_.stop();
        Cycle_Time = False;
        // The program is ending: its windows are going away and nothing more
        // may reach the line, so the run leaves without a word to them.
        runOver.tell = abort.result != RunResult::ProgramEnded;
        if (abort.result != RunResult::ProgramEnded) {
            showDriveSilent(false);
            // A lost line keeps the window open with its caption: the panel beside
            // it says why, and RUN there tells the same at once.
            if (abort.result == RunResult::LineLost) {
                view_.setStopButtonCaption(StopCaption);
                view_.setStatusCaption(LineLostCaption);
            } else {
                finish(NotAtRestCaption);
            }
            failureShown_ = true;
        }
        return abort.result;
    }
}

void CycleSequencer::refuseTimeTooLong(int phase)
{
    view_.setStatusCaption(TooLongCaption(phase));
    failureShown_ = true;
}

void CycleSequencer::noteAnswer(Integer reading) { showDriveSilent(isNoAnswer(reading)); }

void CycleSequencer::showDriveSilent(bool silent)
{
    if (silent == driveSilent_)
        return;
    driveSilent_ = silent;
    view_.showDriveSilent(silent);
    if (silent)
        view_.showStatusText(NoAnswerText);
}

void CycleSequencer::StopAndExit()
{
    if (Go_On_Now == True) {
        Go_On_Now = False;
        return;
    }
    // Before the run is armed the flag cannot carry a stop, and leaving the
    // window would let the run go on unseen (or wait for a tick that never
    // comes); the request is kept for the run to see at its next check.
    // Once armed, a stop is already on its way: the window goes, and the
    // stop sequence shows the panel at its end.
    if (stage_ == Stage::StartUp || (stage_ == Stage::Cycling && !armed_)) {
        stopRequested_ = true;
        return;
    }
    timer2_.stop();
    Cycle_Time = False;
    view_.returnToPanel();
}

void CycleSequencer::startUp()
{
    stage_ = Stage::StartUp;
    Go_On_Now = False;
    writeRegister(Register::RampRate, view_.decelerationSetting());
    writeRegister(Register::FrequencyCommand, 0);
    rampDownWait();
    if (stopRequested_)
        return;
    settleWait();
    timer2_.stop();
    Cycle_Time = False;
    if (stopRequested_)
        return;
    ownRead(Register::Status);
    NumMyB = Number1;
    // The one status the run reads: the panel's status box shows it, fault bits included.
    view_.showStatusText(StatusShown(NumMyB));
    // A stop asked for during the status read still counts: the run is not armed.
    if (!DriveIsOn(NumMyB))
        driveOff_ = true;
    else if (!stopRequested_)
        Go_On_Now = True;
    armed_ = Go_On_Now == True;
}

LineClock::TimePoint CycleSequencer::startTimer2(int milliseconds)
{
    timer2_.setInterval(milliseconds);
    timer2_.start();
    // Its tick is served when it falls due, however seldom the waits between
    // exchanges look at the windows otherwise.
    const LineClock::TimePoint due = line_.clock().now() + std::chrono::milliseconds(milliseconds);
    line_.clock().timerDueAt(due);
    return due;
}

void CycleSequencer::settleWait()
{
    startTimer2(static_cast<int>(limits_.settle.count()));
    Cycle_Time = False;
    for (;;) {
        if (Cycle_Time == True)
            return;
        dispatchEvents();
        if (stopRequested_)
            return;
        ShowCurrentAndTemperature();
    }
}

void CycleSequencer::runPhases()
{
    if (stopRequested_)
        return;
    stage_ = Stage::Cycling;
    for (;;) {
        for (const ProfileStep& step : Profile) {
            view_.showPhase(step.phase, std::nullopt);
            switch (step.entry) {
            case Entry::SpeedUp:
                speedUpEntry(step.phase);
                break;
            case Entry::SlowDownWithRate:
                writeRegister(Register::RampRate, view_.decelerationSetting());
                [[fallthrough]];
            case Entry::SlowDown:
                writeRegister(Register::FrequencyCommand, 0);
                rampDownWait();
                break;
            }
            if (timedWait(step.phase) == Leave::Stop)
                return;
        }
        writeRegister(Register::RampRate, view_.decelerationSetting());
        writeRegister(Register::FrequencyCommand, 0);
        if (Go_On_Now != True)
            return;
    }
}

void CycleSequencer::speedUpEntry(int phase)
{
    writeRegister(Register::RampRate, view_.accelerationSetting());
    Dir_Dir = DirectionCode(view_.directionText(phase).toStdString());
    writeRegister(Register::Direction, Dir_Dir);
    const Integer speed = SpeedCommand(view_.speedText(phase).toStdString());
    writeRegister(Register::FrequencyCommand, speed);
    // The drive reaches what it was told, not what was typed: a text above
    // 100 Hz waits for 100 Hz.
    VALLLue = RampTarget(speed);
    rampUpWait(VALLLue);
}

CycleSequencer::Leave CycleSequencer::timedWait(int phase)
{
    const QString time = view_.phaseTimeText(phase);
    // Edited in during the run: stopped as STOP AND EXIT stops it, the window saying why.
    if (!PhaseTimeTimed(time.toStdString())) {
        tooLong_ = phase;
        Go_On_Now = False;
        return Leave::Stop;
    }
    TempNum = PhaseTimeMs(time.toStdString());
    const LineClock::TimePoint phaseEnd = startTimer2(TempNum);
    Cycle_Time = False;
    view_.showPhase(phase, phaseEnd);
    for (;;) {
        if (Cycle_Time == True) {
            timer2_.stop();
            Cycle_Time = False;
            return Leave::Tick;
        }
        dispatchEvents();
        if (Go_On_Now == False)
            return Leave::Stop; // Timer2 runs on until the stop sequence stops it
        ShowCurrentAndTemperature();
        ShowFrequencyReading();
    }
}

void CycleSequencer::stopSequence()
{
    stage_ = Stage::Stopping;
    view_.showPhase(0, std::nullopt);
    view_.setStopButtonCaption(StoppingButtonCaption);
    view_.setStatusCaption(StoppingStatusCaption);
    writeRegister(Register::FrequencyCommand, 0);
    WaitForStandstill();
    writeRegister(Register::Direction, 0);
    showDriveSilent(false);
    // A drive that was off ran no cycle, a time too long stopped the run: the window says why.
    if (tooLong_) {
        view_.setStopButtonCaption(StopCaption);
        view_.setStatusCaption(TooLongCaption(tooLong_));
        timer2_.stop();
        Cycle_Time = False;
        failureShown_ = true;
        return;
    }
    finish(driveOff_ ? DriveOffCaption : StatusCaption);
    failureShown_ = driveOff_;
}

void CycleSequencer::finish(const QString& statusCaption)
{
    view_.setStopButtonCaption(StopCaption);
    view_.setStatusCaption(statusCaption);
    timer2_.stop();
    Cycle_Time = False;
    view_.returnToPanel();
}

void CycleSequencer::ShowCurrentAndTemperature()
{
    completeRead(Register::DcLinkCurrent);
    NumMyB = CurrentFromReading(Number1);
    view_.showCurrentText(CurrentShown(Number1));
    completeRead(Register::HeatsinkTemperature);
    NumMyB = TemperatureFromReading(Number1);
    view_.showTemperatureText(TemperatureShown(Number1));
}

void CycleSequencer::ShowFrequencyReading()
{
    const LineClock::TimePoint askedAt = line_.clock().now();
    completeRead(Register::FrequencyReading);
    NumMyB = Number1;
    view_.showFrequencyText(QString::number(NumMyB));
    // Every reading of the motor's speed, those of the timed waits too, is
    // what the next one is judged by.
    frequencyShownHeard_ = hearFrequency(NumMyB, askedAt);
}

void CycleSequencer::writeRegister(Integer address, Integer value)
{
    Ram_Num = address;
    VALLLue = value;
    check(exchange_.WriteRegister());
}

void CycleSequencer::ownRead(Integer address)
{
    check(exchange_.OwnRead(address));
    noteAnswer(Number1);
}

void CycleSequencer::completeRead(Integer address)
{
    check(exchange_.ReadRegister(address));
    noteAnswer(Number1);
}

void CycleSequencer::dispatchEvents()
{
    line_.clock().serveWindows();
    // A pause outside any exchange: operator actions held for the line run here.
    line_.runHeldActions();
    checkLine();
}

void CycleSequencer::check(ExchangeOutcome outcome)
{
    // OutOfRange sent nothing at all (a ramp rate no byte carries); the run goes on.
    checkLine();
    // A dead line is left at once: no wait on it can end well.
    if (outcome == ExchangeOutcome::LineDown)
        throw Abort{RunResult::LineLost};
}

void CycleSequencer::checkLine()
{
    if (line_.ended())
        throw Abort{RunResult::ProgramEnded};
    if (!line_.usable())
        throw Abort{RunResult::LineLost};
}

} // namespace kestra::cycle
