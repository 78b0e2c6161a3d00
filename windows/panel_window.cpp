#include "windows/panel_window.h"

#include "link/drive_codes.h"
#include "link/register_map.h"
#include "link/val.h"
#include "windows/baud_window.h"
#include "windows/panel_sliders.h"
#include "windows/window_tables.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>

namespace kestra::windows {

namespace {

// The twelve 100 ms waits while the drive's microcontroller restarts.
constexpr int ResetWaits = 12;

QString digits(Integer n) { return QString::number(n); }

std::string textOf(const QLineEdit* box) { return box->text().toStdString(); }

// A box showing an ordinary result drops the explanation of an earlier refusal or failure.
void showResult(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setToolTip(QString());
}

} // namespace

PanelWindow::PanelWindow(BaudWindow& baud, QWidget* parent)
    : DefinedWindow(PanelDefinition(), parent),
      baud_(baud),
      exchange_(line_, {Ram_Number, VVaalluuee, NumMyB, MyNumA, StrString, NumMyB}),
      recovery_(line_, [this] { return openPort(nullptr); })
{
    wire();
    connect(&line_, &DriveLine::lineLost, this, &PanelWindow::showLineLost);
    connect(&recovery_, &LineRecovery::lineBack, this, &PanelWindow::showLineBack);
    connect(&recovery_, &LineRecovery::stillLost, this, [this] {
        if (MSComm1().lineLost() && MSComm1().lossReason() != shownLoss_)
            showLineLost(line_.failure());
    });
}

void PanelWindow::wire()
{
    onClick(button("Command1"), &PanelWindow::TurnOn);
    onClick(button("Command2"), &PanelWindow::RefreshScreen);
    onClick(button("Command3"), &PanelWindow::Exit);
    onClick(button("Command4"), &PanelWindow::ReadByNumber);
    onClick(button("Command5"), &PanelWindow::WriteByNumber);
    onClick(button("Command6"), &PanelWindow::ResetMicro);
    // Showing the cycle window sends nothing, so it never waits for the line.
    connect(button("Command7"), &QPushButton::clicked, this, [this] {
        emit actionStarted("Command7");
        GoCycle();
    });
    for (const auto& action : panelSliderActions()) {
        const char* name = action.slider;
        connect(slider(name), &Slider::Click, this, [this, name] {
            line_.runAction([this, name] {
                emit actionStarted(name);
                MoveSlider(name);
            });
        });
    }
}

void PanelWindow::onClick(QAbstractButton* control, void (PanelWindow::*action)())
{
    const QString name = control->objectName();
    connect(control, &QAbstractButton::clicked, this, [this, name, action] {
        line_.runAction([this, name, action] {
            emit actionStarted(name);
            (this->*action)();
        });
    });
}

bool PanelWindow::Load(QString* reason)
{
    CamPort = baud_.ComPort;
    if (CamPort == 1 || CamPort == 2)
        MSComm1().setCommPort(CamPort);
    BodRejt = 2400;
    return openPort(reason);
}

bool PanelWindow::openPort(QString* reason)
{
    if (!MSComm1().setPortOpen(true)) {
        if (reason)
            *reason = MSComm1().openFailure();
        return false;
    }
    const QString settings = QString::number(BodRejt) + "," + "N" + "," + QString::number(8) + "," + QString::number(1);
    if (!MSComm1().setSettings(settings)) {
        if (reason)
            *reason = MSComm1().errorText();
        MSComm1().setPortOpen(false);
        return false;
    }
    // Whatever came in before the line had its settings is not the drive's.
    MSComm1().Input();
    // The panel's own pacing timer needs no idle interval: every wait runs
    // on a timer of its own.
    exchange_.FlushInput();
    exchange_.FlushInput();
    return true;
}

bool PanelWindow::carried(ExchangeOutcome outcome)
{
    if (outcome == ExchangeOutcome::LineDown && !line_.ended())
        showLineLost(line_.failure());
    return outcome == ExchangeOutcome::Done;
}

void PanelWindow::TurnOn()
{
    Ram_Number = Register::TurnOn;
    VVaalluuee = TurnOnCode;
    if (!carried(exchange_.WriteRegister()))
        return;
    RefreshScreen();
    MoveSlider("Slider1");
}

void PanelWindow::RefreshScreen()
{
    // Each box changes as soon as its own reading is in. A lost line leaves
    // the status box saying so instead of a fault the drive never reported.
    if (!carried(exchange_.ReadRegister(Register::Status)))
        return;
    const std::string_view status = StatusText(NumMyB);
    showResult(textBox("Text2"), QString::fromLatin1(status.data(), static_cast<qsizetype>(status.size())));
    if (!carried(exchange_.ReadRegister(Register::DcLinkCurrent)))
        return;
    NumMyB = CurrentFromReading(NumMyB);
    showResult(textBox("Text4"), digits(NumMyB) + "  [mA]");
    if (!carried(exchange_.ReadRegister(Register::HeatsinkTemperature)))
        return;
    NumMyB = TemperatureFromReading(NumMyB);
    showResult(textBox("Text5"), digits(NumMyB));
}

void PanelWindow::ReadByNumber()
{
    const double address = Val(textOf(textBox("Text1")));
    const ExchangeOutcome outcome = exchange_.ReadRegister(address);
    if (outcome == ExchangeOutcome::OutOfRange) {
        showRefusal(TypedRefusal::Address);
        return;
    }
    carried(outcome);
    showResult(textBox("Text3"), digits(NumMyB));
}

void PanelWindow::WriteByNumber()
{
    const auto typed = typedWrite(textOf(textBox("Text1")), textOf(textBox("Text3")));
    if (const auto* refusal = std::get_if<TypedRefusal>(&typed)) {
        showRefusal(*refusal);
        return;
    }
    const auto& write = std::get<TypedWrite>(typed);
    Ram_Number = write.address;
    VVaalluuee = write.value;
    if (!carried(exchange_.WriteRegister()))
        return;
    ReadByNumber();
}

void PanelWindow::showRefusal(TypedRefusal refusal)
{
    const bool address = refusal == TypedRefusal::Address;
    QLineEdit* data = textBox("Text3");
    data->setText(address ? "ADD 0-63" : "DAT 0-255");
    data->setToolTip(address ? "Register numbers are 0 to 63; nothing was sent."
                             : "Register values are 0 to 255; nothing was sent.");
}

void PanelWindow::ResetMicro()
{
    setBackground(SystemColour::AppWorkspace);
    Ram_Number = Register::Reset;
    VVaalluuee = ResetCode;
    if (carried(exchange_.WriteRegister())) {
        for (int i = 0; i < ResetWaits && !line_.ended(); ++i)
            exchange_.LongWait();
        RefreshScreen();
    }
    if (!line_.ended())
        setBackground(SystemColour::ActiveBorder);
}

void PanelWindow::GoCycle()
{
    if (showCycleWindow)
        showCycleWindow();
}

void PanelWindow::MoveSlider(const char* name)
{
    const PanelSliderAction* action = panelSliderAction(name);
    Slider* control = slider(name);
    const int position = control->Value();
    Ram_Number = action->address;
    VVaalluuee = action->valueFor(position);
    if (action->showValueBeforeWrite)
        control->setValue(VVaalluuee);
    if (!carried(exchange_.WriteRegister()))
        return;
    if (!carried(exchange_.ReadRegister(action->address)))
        return;
    const Integer reading = NumMyB;
    NumMyB = action->positionFor(reading);
    if (action->lowEndFirst)
        control->setValue(5000);
    // A position outside the range leaves the thumb at the nearest end; the
    // slider itself says the drive's answer did not fit, until a good one comes.
    control->setValue(NumMyB);
    if (reading < 0 || NumMyB < control->minimum() || NumMyB > control->maximum())
        showFailedReadBack(name, reading);
    else
        control->clearFailedReadBack();
}

void PanelWindow::showFailedReadBack(const char* sliderName, Integer reading)
{
    // The status box stays the drive's status; the mark is on the slider.
    slider(sliderName)->markFailedReadBack(
        QStringLiteral("Read-back failed: the drive answered %1, so the thumb does not show what the drive holds.")
            .arg(reading < 0 ? QStringLiteral("nothing") : QString::number(reading)));
}

void PanelWindow::showLineLost(const QString& reason)
{
    const MSComm& port = MSComm1();
    const PortIdentity id = port.identity();
    QLineEdit* status = textBox("Text2");
    shownLoss_ = port.lossReason();
    status->setText(port.lineLost() ? id.com + " LOST: " + lossReasonWord(shownLoss_) : QStringLiteral("LINE LOST"));
    const QString retrying = QStringLiteral("The program tries to open %1 again every second and sends nothing "
                                            "to the drive meanwhile.")
                                 .arg(id.path);
    status->setToolTip(reason + " " + retrying);
    // Old numbers would pass for the drive's present state.
    for (const char* box : {"Text4", "Text5"}) {
        textBox(box)->setText("NOT LIVE");
        textBox(box)->setToolTip("No reading: the line to the drive was lost. REFRESH SCREEN reads it again once "
                                 "the line is back.");
    }
    const QString told = reason + "\n\n" + retrying +
                         " Check the cable and the adapter; once the line is back, carry on from the panel. EXIT "
                         "is always there.";
    if (lineLossTold_) {
        // A clearer reason replaces the one in an open message.
        if (lineMessage_ && lineMessage_->isVisible())
            lineMessage_->setText(told);
        return;
    }
    lineLossTold_ = true;
    tellAboutLine(told);
}

void PanelWindow::showLineBack()
{
    const PortIdentity id = MSComm1().identity();
    const QString text =
        QStringLiteral("The line to the drive on %1 (%2) is back. Nothing was sent to the drive: it still does what "
                       "it was last told. REFRESH SCREEN shows its readings; OUTPUT FREQUENCY 0, RESET MICRO or "
                       "EXIT stops the motor.")
            .arg(id.com, id.path);
    QLineEdit* status = textBox("Text2");
    status->setText(id.com + " BACK");
    status->setToolTip(text);
    lineLossTold_ = false;
    // An open message about the loss would now be wrong; a closed one stays closed.
    if (lineMessage_ && lineMessage_->isVisible())
        lineMessage_->setText(text);
}

void PanelWindow::tellAboutLine(const QString& text)
{
    if (!lineMessage_) {
        lineMessage_ = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        lineMessage_->setObjectName("LineLost");
        lineMessage_->setAttribute(Qt::WA_DeleteOnClose);
        // The operator's next click belongs to the panel.
        lineMessage_->setAttribute(Qt::WA_ShowWithoutActivating);
        lineMessage_->setModal(false);
    }
    lineMessage_->setText(text);
    lineMessage_->adjustSize();
    // Below the panel, else above, right or left of it: never over its buttons.
    // Where the panel really is: its geometry may not yet have caught up with
    // where the window system put it.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect panel = QRect(mapToGlobal(QPoint(0, 0)), size()).marginsAdded(margins);
    const QSize size = lineMessage_->sizeHint() + QSize(16, 48); // room for the frame
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(panel.topLeft(), panel.size() * 3);
    constexpr int Gap = 8;
    const QPoint candidates[] = {
        {panel.left(), panel.bottom() + Gap},
        {panel.left(), panel.top() - Gap - size.height()},
        {panel.right() + Gap, panel.top()},
        {panel.left() - Gap - size.width(), panel.top()},
    };
    QPoint where = candidates[0];
    for (const QPoint& p : candidates) {
        if (screenArea.contains(QRect(p, size))) {
            where = p;
            break;
        }
    }
    lineMessage_->move(where);
    lineMessage_->show();
}

void PanelWindow::Exit()
{
    Ram_Number = Register::Reset;
    VVaalluuee = ResetCode;
    exchange_.WriteRegister();
    exchange_.FlushInput();
    // Everything goes at once: whatever was running sends nothing more.
    if (hideAllWindows)
        hideAllWindows();
    hide();
    line_.end();
    if (endProgram)
        endProgram();
}

void PanelWindow::closeEvent(QCloseEvent* event)
{
    // The close box is EXIT: the drive gets its reset order rather than
    // being left running with no operator.
    event->ignore();
    if (!line_.ended())
        line_.runAction([this] {
            emit actionStarted("Close");
            Exit();
        });
}

} // namespace kestra::windows
