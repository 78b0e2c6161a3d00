#include "windows/panel_window.h"

#include "drive/drive_codes.h"
#include "drive/readings_shown.h"
#include "drive/register_map.h"
#include "windows/caption_fit.h"
#include "windows/explained_text.h"
#include "windows/panel_sliders.h"
#include "windows/twips.h"
#include "windows/window_tables.h"

#include <QCloseEvent>

namespace kestra::windows {

namespace {

// The twelve 100 ms waits while the drive's microcontroller restarts.
constexpr int ResetWaits = 12;

QString digits(Integer n) { return QString::number(n); }

std::string textOf(const QLineEdit* box) { return box->text().toStdString(); }

} // namespace

PanelWindow::PanelWindow(DriveSession& session, QWidget* parent)
    : DefinedWindow(PanelDefinition(), parent),
      session_(session),
      exchange_(session.line(), {Ram_Number, VVaalluuee, NumMyB, MyNumA, StrString, NumMyB})
{
    // The panel loads on the line the program opened: the port the operator
    // chose, at its settings.
    CamPort = session_.chosenComPort();
    BodRejt = DriveSession::BaudRate;
    wire();
    connect(&session_, &DriveSession::lineLost, this, &PanelWindow::showLineLost);
    connect(&session_, &DriveSession::lineBack, this, &PanelWindow::showLineBack);
    connect(&session_, &DriveSession::stillLost, this, [this] {
        if (MSComm1().lineLost() && MSComm1().lossReason() != shownLoss_)
            showLineLost(line().failure());
    });
}

void PanelWindow::wire()
{
    onClick(controls_.turnOn, &PanelWindow::TurnOn);
    onClick(controls_.refresh, &PanelWindow::RefreshScreen);
    onClick(controls_.exit, &PanelWindow::Exit);
    onClick(controls_.read, &PanelWindow::ReadByNumber);
    onClick(controls_.write, &PanelWindow::WriteByNumber);
    onClick(controls_.resetMicro, &PanelWindow::ResetMicro);
    // GO CYCLE leads to a run, a long action: clicked during another action
    // it waits until that has ended, never holding it open.
    connect(controls_.goCycle, &QPushButton::clicked, this, [this] {
        line().runAction(
            [this] {
                emit actionStarted(controls_.goCycle->objectName());
                GoCycle();
            },
            controls_.goCycle, DriveLine::Length::Long);
    });
    // A slider's action reads the thumb when it runs, so one waiting action
    // per slider carries the latest position.
    for (const PanelSlider& s : controls_.sliders) {
        s.control->setPositionWords(s.action->words);
        connect(s.control, &Slider::Click, this, [this, &s] {
            line().runAction(
                [this, &s] {
                    emit actionStarted(s.control->objectName());
                    MoveSlider(s);
                },
                s.control);
        });
    }
    // Enter in the address box reads, in the data box writes, as RD and WR do.
    connect(controls_.address, &QLineEdit::returnPressed, controls_.read, &QPushButton::click);
    connect(controls_.data, &QLineEdit::returnPressed, controls_.write, &QPushButton::click);
    // Editing a refused text is correcting it: the refusal's words go.
    for (QLineEdit* box : {controls_.address, controls_.data})
        connect(box, &QLineEdit::textChanged, this, [this] { refusalNote_.clear(); });
}

void PanelWindow::onClick(QAbstractButton* control, void (PanelWindow::*action)())
{
    const QString name = control->objectName();
    connect(control, &QAbstractButton::clicked, this, [this, name, action, control] {
        auto run = [this, name, action] {
            emit actionStarted(name);
            (this->*action)();
        };
        // EXIT ends the program at once, whatever is waiting.
        if (action == &PanelWindow::Exit)
            line().runLastAction(run);
        else
            line().runAction(run, control);
    });
}

bool PanelWindow::carried(ExchangeOutcome outcome)
{
    if (outcome == ExchangeOutcome::LineDown && !line().ended())
        showLineLost(line().failure());
    return outcome == ExchangeOutcome::Done;
}

void PanelWindow::TurnOn()
{
    Ram_Number = Register::TurnOn;
    VVaalluuee = TurnOnCode;
    if (!carried(exchange_.WriteRegister()))
        return;
    RefreshScreen();
    MoveSlider(controls_.acceleration());
}

void PanelWindow::RefreshScreen()
{
    // Each box changes as soon as its own reading is in. A lost line leaves
    // the status box saying so instead of a fault the drive never reported.
    // A reading of -1 is shown as no answer, not converted into a fault,
    // a current or a temperature the drive never reported.
    if (!carried(exchange_.ReadRegister(Register::Status)))
        return;
    readouts_.showStatus(StatusShown(NumMyB));
    if (!carried(exchange_.ReadRegister(Register::DcLinkCurrent)))
        return;
    readouts_.showCurrent(CurrentShown(NumMyB));
    if (!carried(exchange_.ReadRegister(Register::HeatsinkTemperature)))
        return;
    readouts_.showTemperature(TemperatureShown(NumMyB));
}

void PanelWindow::ReadByNumber()
{
    // An address text without a number would read register 0, which nobody typed.
    const auto address = typedAddress(textOf(controls_.address));
    if (const auto* refusal = std::get_if<TypedRefusal>(&address)) {
        refusalNote_.showRefusal(*refusal);
        return;
    }
    carried(exchange_.ReadRegister(std::get<Integer>(address)));
    // The raw reading, -1 included: RD shows what the line carried.
    refusalNote_.clear();
    setExplainedText(controls_.data, digits(NumMyB));
}

void PanelWindow::WriteByNumber()
{
    const auto typed = typedWrite(textOf(controls_.address), textOf(controls_.data));
    if (const auto* refusal = std::get_if<TypedRefusal>(&typed)) {
        refusalNote_.showRefusal(*refusal);
        return;
    }
    const auto& write = std::get<TypedWrite>(typed);
    Ram_Number = write.address;
    VVaalluuee = write.value;
    if (!carried(exchange_.WriteRegister()))
        return;
    ReadByNumber();
}

void PanelWindow::ResetMicro()
{
    setBackground(SystemColour::AppWorkspace);
    Ram_Number = Register::Reset;
    VVaalluuee = ResetCode;
    if (carried(exchange_.WriteRegister())) {
        {
            // What reaches the restarting microcontroller is lost: clicks
            // made meanwhile wait for the pause to end (EXIT does not).
            DriveLine::ActionsWait restart(line());
            for (int i = 0; i < ResetWaits && !line().ended(); ++i)
                exchange_.LongWait();
        }
        RefreshScreen();
    }
    if (!line().ended())
        setBackground(SystemColour::ActiveBorder);
}

void PanelWindow::GoCycle() { emit showCycleWindow(); }

void PanelWindow::MoveSlider(const PanelSlider& slider)
{
    const PanelSliderAction* action = slider.action;
    Slider* control = slider.control;
    // A lost line carries nothing: the thumb goes back to where it rested, so
    // it never shows a value the drive was not sent.
    if (!line().usable()) {
        sliderMarks_.showNotSent(control);
        return;
    }
    const int position = control->Value();
    Ram_Number = action->address;
    VVaalluuee = action->valueFor(position);
    if (action->showValueBeforeWrite)
        control->setValue(VVaalluuee);
    // Where the operator's thumb stands, as sent.
    const int placed = control->Value();
    const ExchangeOutcome written = exchange_.WriteRegister();
    if (!carried(written)) {
        if (written == ExchangeOutcome::LineDown && !line().ended())
            sliderMarks_.showNotSent(control);
        else
            control->returnToRest();
        return;
    }
    if (!carried(exchange_.ReadRegister(action->address))) {
        if (!line().ended())
            sliderMarks_.showFailedReadBack(control, placed, -1);
        return;
    }
    const Integer reading = NumMyB;
    NumMyB = action->positionFor(reading);
    // A reading the slider has no place for is no read-back: the thumb stays
    // where the operator put it, so the next click moves on from there and
    // not from an end the drive never held.
    if (reading < 0 || NumMyB < control->minimum() || NumMyB > control->maximum()) {
        sliderMarks_.showFailedReadBack(control, placed, reading);
        return;
    }
    if (action->lowEndFirst)
        control->setValue(5000);
    sliderMarks_.showReadBack(control, NumMyB);
}

void PanelWindow::showLineLost(const QString& reason)
{
    const MSComm& port = MSComm1();
    const PortIdentity id = port.identity();
    QLineEdit* status = controls_.status;
    shownLoss_ = port.lossReason();
    status->setText(port.lineLost() ? id.com + " LOST: " + lossReasonWord(shownLoss_) : QStringLiteral("LINE LOST"));
    const QString retrying = QStringLiteral("The program tries to open %1 again every second and sends nothing "
                                            "to the drive meanwhile.")
                                 .arg(id.path);
    status->setToolTip(reason + " " + retrying);
    // Old numbers would pass for the drive's present state.
    for (QLineEdit* box : {controls_.current, controls_.temperature}) {
        box->setText("NOT LIVE");
        box->setToolTip("No reading: the line to the drive was lost. REFRESH SCREEN reads it again once "
                        "the line is back.");
    }
    const QString told = reason + "\n\n" + retrying +
                         " Check the cable and the adapter; once the line is back, carry on from the panel. EXIT "
                         "is always there.";
    if (lineLossTold_) {
        // A clearer reason replaces the one in an open message.
        lineMessage_.update(told);
        return;
    }
    lineLossTold_ = true;
    lineMessage_.tell(told);
}

void PanelWindow::showLineBack()
{
    const PortIdentity id = MSComm1().identity();
    const QString text =
        QStringLiteral("The line to the drive on %1 (%2) is back. The panel read the drive's status, current and "
                       "temperature again and wrote nothing: the drive still does what it was last told. OUTPUT "
                       "FREQUENCY 0, RESET MICRO or EXIT stops the motor.")
            .arg(id.com, id.path);
    QLineEdit* status = controls_.status;
    status->setText(id.com + " BACK");
    status->setToolTip(text);
    lineLossTold_ = false;
    // An open message about the loss would now be wrong; a closed one stays closed.
    lineMessage_.update(text);
    // The boxes said NOT LIVE and the sliders what was shown before the loss; the drive
    // may have changed meanwhile (the motor may still turn), so its readings are taken
    // once, as REFRESH SCREEN takes them.
    line().runAction(
        [this] {
            emit actionStarted("LineBack");
            RefreshScreen();
        },
        controls_.refresh);
}

void PanelWindow::keepLineMessageClearOf(QWidget* window) { lineMessage_.keepClearOf(window); }

void PanelWindow::placeLineMessage() { lineMessage_.place(); }

void PanelWindow::Exit()
{
    Ram_Number = Register::Reset;
    VVaalluuee = ResetCode;
    exchange_.WriteRegister();
    exchange_.FlushInput();
    // Everything goes at once: whatever was running sends nothing more.
    emit hideAllWindows();
    hide();
    session_.end();
    emit endProgram();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    // The close box is EXIT: the drive gets its reset order rather than
    // being left running with no operator.
    event->ignore();
    requestExit();
}

void PanelWindow::requestExit()
{
    line().runLastAction([this] {
        emit actionStarted("Close");
        Exit();
    });
}

} // namespace kestra::windows
