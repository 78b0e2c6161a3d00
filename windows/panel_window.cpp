#include "windows/panel_window.h"

#include "drive/drive_codes.h"
#include "drive/readings_shown.h"
#include "drive/register_map.h"
#include "windows/caption_fit.h"
#include "windows/panel_sliders.h"
#include "windows/twips.h"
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

// A box showing a reading explains it only when there was none.
void showReading(QLineEdit* box, Integer reading, const QString& text)
{
    box->setText(text);
    box->setToolTip(isNoAnswer(reading) ? NoAnswerExplained : QString());
}

// Where a refused RD or WR says why: the free strip under the address and
// data boxes, so the typed texts stay as they were typed. It ends a little short of the
// "5 kHz" label, so the two never read as one.
constexpr int RefusalNoteLeft = 5160, RefusalNoteTop = 2100, RefusalNoteWidth = 1800, RefusalNoteHeight = 255;

// A slider moved while the line is lost.
constexpr const char* NotSentNote = "NOT SENT: LINE LOST";
constexpr const char* NotSentWhy = "Nothing was sent: the line to the drive is lost. The thumb is back where the "
                                   "drive's value was last shown.";

struct RefusalWords {
    TypedRefusal refusal;
    const char* box;  // the box whose text is refused
    const char* note; // short enough for the note's strip
    const char* why;  // the box's tooltip
};

const RefusalWords Refusals[] = {
    {TypedRefusal::Address, "Text1", "NOT SENT: ADD 0-63",
     "Register numbers are 0 to 63, typed as digits; nothing was sent. Correct the address and click again."},
    {TypedRefusal::Value, "Text3", "NOT SENT: DAT 0-255",
     "Register values are 0 to 255; nothing was sent. Correct the value and click WR again."},
    {TypedRefusal::NotANumber, "Text3", "NOT SENT: NO NUMBER",
     "The data box holds no number, and WR writes only a value that was typed; nothing was sent."},
};

const RefusalWords& refusalWords(TypedRefusal refusal)
{
    for (const auto& r : Refusals)
        if (r.refusal == refusal)
            return r;
    return Refusals[0];
}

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
    onClick(button("Command1"), &PanelWindow::TurnOn);
    onClick(button("Command2"), &PanelWindow::RefreshScreen);
    onClick(button("Command3"), &PanelWindow::Exit);
    onClick(button("Command4"), &PanelWindow::ReadByNumber);
    onClick(button("Command5"), &PanelWindow::WriteByNumber);
    onClick(button("Command6"), &PanelWindow::ResetMicro);
    // GO CYCLE leads to a run, a long action: clicked during another action
    // it waits until that has ended, never holding it open.
    QPushButton* goCycle = button("Command7");
    connect(goCycle, &QPushButton::clicked, this, [this, goCycle] {
        line().runAction(
            [this] {
                emit actionStarted("Command7");
                GoCycle();
            },
            goCycle, DriveLine::Length::Long);
    });
    // A slider's action reads the thumb when it runs, so one waiting action
    // per slider carries the latest position.
    for (const auto& action : panelSliderActions()) {
        const char* name = action.slider;
        Slider* control = slider(name);
        control->setPositionWords(action.words);
        connect(control, &Slider::Click, this, [this, name, control] {
            line().runAction(
                [this, name] {
                    emit actionStarted(name);
                    MoveSlider(name);
                },
                control);
        });
    }
    // Enter in the address box reads, in the data box writes, as RD and WR do.
    connect(textBox("Text1"), &QLineEdit::returnPressed, button("Command4"), &QPushButton::click);
    connect(textBox("Text3"), &QLineEdit::returnPressed, button("Command5"), &QPushButton::click);
    // Editing a refused text is correcting it: the refusal's words go.
    for (const char* box : {"Text1", "Text3"})
        connect(textBox(box), &QLineEdit::textChanged, this, &PanelWindow::clearRefusal);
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
    MoveSlider("Slider1");
}

void PanelWindow::RefreshScreen()
{
    // Each box changes as soon as its own reading is in. A lost line leaves
    // the status box saying so instead of a fault the drive never reported.
    // A reading of -1 is shown as no answer, not converted into a fault,
    // a current or a temperature the drive never reported.
    if (!carried(exchange_.ReadRegister(Register::Status)))
        return;
    showReading(textBox("Text2"), NumMyB, StatusShown(NumMyB));
    if (!carried(exchange_.ReadRegister(Register::DcLinkCurrent)))
        return;
    const Integer current = NumMyB;
    NumMyB = CurrentFromReading(current);
    showReading(textBox("Text4"), current, CurrentShown(current));
    if (!carried(exchange_.ReadRegister(Register::HeatsinkTemperature)))
        return;
    const Integer temperature = NumMyB;
    NumMyB = TemperatureFromReading(temperature);
    showReading(textBox("Text5"), temperature, TemperatureShown(temperature));
}

void PanelWindow::ReadByNumber()
{
    // An address text without a number would read register 0, which nobody typed.
    const auto address = typedAddress(textOf(textBox("Text1")));
    if (const auto* refusal = std::get_if<TypedRefusal>(&address)) {
        showRefusal(*refusal);
        return;
    }
    carried(exchange_.ReadRegister(std::get<Integer>(address)));
    // The raw reading, -1 included: RD shows what the line carried.
    clearRefusal();
    QLineEdit* data = textBox("Text3");
    data->setText(digits(NumMyB));
    data->setToolTip(QString());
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
    // The typed texts stay as typed: a refusal written into a box would be
    // taken for a number by the next click. The refused box turns red and
    // explains itself; the words under the boxes say what was wrong.
    clearRefusal();
    const RefusalWords& words = refusalWords(refusal);
    QLineEdit* box = textBox(words.box);
    refusedBox_ = box;
    // A red frame and text (shown even for an empty box), by a style sheet
    // rather than the palette: the window's colours are applied to
    // the palettes again whenever the panel's background changes.
    box->setStyleSheet(QStringLiteral("QLineEdit { color: red; border: 2px solid red; }"));
    box->setToolTip(QString::fromLatin1(words.why));
    showNote(QString::fromLatin1(words.note), QString::fromLatin1(words.why));
}

void PanelWindow::showNote(const QString& note, const QString& why)
{
    if (!refusalNote_) {
        refusalNote_ = new QLabel(this);
        refusalNote_->setObjectName("RefusalNote");
        refusalNote_->setGeometry(twipsToPixels(RefusalNoteLeft), twipsToPixels(RefusalNoteTop),
                                  twipsToPixels(RefusalNoteWidth), twipsToPixels(RefusalNoteHeight));
        QPalette p = refusalNote_->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        refusalNote_->setPalette(p);
    }
    // Whole inside its strip, in a narrower face if need be, clear of the labels beside it.
    refusalNote_->setFont(
        fittingFont(textBox("Text1")->font(), note, refusalNote_->contentsRect(), int(refusalNote_->alignment())));
    refusalNote_->setText(note);
    refusalNote_->setToolTip(why);
    refusalNote_->show();
    refusalNote_->raise();
}

void PanelWindow::clearRefusal()
{
    notSentShown_ = false;
    if (refusalNote_) {
        refusalNote_->hide();
        refusalNote_->clear();
        refusalNote_->setToolTip(QString());
    }
    if (refusedBox_) {
        refusedBox_->setStyleSheet(QString());
        refusedBox_->setToolTip(QString());
        refusedBox_ = nullptr;
    }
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

void PanelWindow::MoveSlider(const char* name)
{
    const PanelSliderAction* action = panelSliderAction(name);
    Slider* control = slider(name);
    // A lost line carries nothing: the thumb goes back to where it rested, so
    // it never shows a value the drive was not sent.
    if (!line().usable()) {
        showNotSent(control);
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
            showNotSent(control);
        else
            control->returnToRest();
        return;
    }
    if (!carried(exchange_.ReadRegister(action->address))) {
        if (!line().ended())
            showFailedReadBack(name, placed, -1);
        return;
    }
    const Integer reading = NumMyB;
    NumMyB = action->positionFor(reading);
    // A reading the slider has no place for is no read-back: the thumb stays
    // where the operator put it, so the next click moves on from there and
    // not from an end the drive never held.
    if (reading < 0 || NumMyB < control->minimum() || NumMyB > control->maximum()) {
        showFailedReadBack(name, placed, reading);
        return;
    }
    if (action->lowEndFirst)
        control->setValue(5000);
    control->settle(NumMyB);
    control->clearFailedReadBack();
    if (notSentShown_)
        clearRefusal();
}

void PanelWindow::showNotSent(Slider* control)
{
    control->returnToRest();
    control->setNote(QString::fromLatin1(NotSentWhy));
    showNote(QString::fromLatin1(NotSentNote), QString::fromLatin1(NotSentWhy));
    notSentShown_ = true;
}

void PanelWindow::showFailedReadBack(const char* sliderName, int placed, Integer reading)
{
    // The status box stays the drive's status; the mark is on the slider.
    slider(sliderName)->settle(placed);
    slider(sliderName)
        ->markFailedReadBack(
            QStringLiteral(
                "Read-back failed: the drive answered %1. The thumb stands where it was sent, which the drive "
                "did not confirm.")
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
        QStringLiteral("The line to the drive on %1 (%2) is back. The panel read the drive's status, current and "
                       "temperature again and wrote nothing: the drive still does what it was last told. OUTPUT "
                       "FREQUENCY 0, RESET MICRO or EXIT stops the motor.")
            .arg(id.com, id.path);
    QLineEdit* status = textBox("Text2");
    status->setText(id.com + " BACK");
    status->setToolTip(text);
    lineLossTold_ = false;
    // An open message about the loss would now be wrong; a closed one stays closed.
    if (lineMessage_ && lineMessage_->isVisible())
        lineMessage_->setText(text);
    // The boxes said NOT LIVE and the sliders what was shown before the loss; the drive
    // may have changed meanwhile (the motor may still turn), so its readings are taken
    // once, as REFRESH SCREEN takes them.
    line().runAction(
        [this] {
            emit actionStarted("LineBack");
            RefreshScreen();
        },
        button("Command2"));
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
    placeLineMessage();
    lineMessage_->show();
}

void PanelWindow::keepLineMessageClearOf(QWidget* window) { besideWindow_ = window; }

namespace {

// Where a window really is, frame included: its geometry may not yet have caught up
// with where the window system put it.
QRect frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).marginsAdded(margins);
}

} // namespace

void PanelWindow::placeLineMessage()
{
    if (!lineMessage_)
        return;
    // Below a window, else above, right or left of it, the panel first: never over the
    // panel's buttons nor over the cycle window.
    QList<QRect> windows{frameOf(this)};
    if (besideWindow_ && besideWindow_->isVisible())
        windows << frameOf(besideWindow_);
    // A message on the screen already has its real size, frame included; a new one
    // its size hint and room for the frame.
    QSize size = lineMessage_->sizeHint() + QSize(16, 48);
    if (lineMessage_->isVisible())
        size = size.expandedTo(lineMessage_->frameGeometry().size());
    const QRect screenArea =
        screen() ? screen()->availableGeometry() : QRect(windows.front().topLeft(), windows.front().size() * 3);
    constexpr int Gap = 8;
    auto clear = [&](const QRect& r) {
        for (const QRect& w : windows)
            if (w.intersects(r))
                return false;
        return screenArea.contains(r);
    };
    const QRect panel = windows.front();
    QPoint where(panel.left(), panel.bottom() + Gap);
    bool found = false;
    for (const QRect& w : windows) {
        const QPoint candidates[] = {
            {w.left(), w.bottom() + Gap},
            {w.left(), w.top() - Gap - size.height()},
            {w.right() + Gap, w.top()},
            {w.left() - Gap - size.width(), w.top()},
        };
        for (const QPoint& p : candidates) {
            if (clear(QRect(p, size))) {
                where = p;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found) {
        // No room clear of both on this screen: below the panel, kept on the screen and
        // above the program's windows, so the cycle window cannot cover it.
        where.setY(std::min(where.y(), screenArea.bottom() - size.height()));
        if (!lineMessage_->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            const bool shown = lineMessage_->isVisible();
            lineMessage_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (shown)
                lineMessage_->show();
        }
    }
    lineMessage_->move(where);
    if (lineMessage_->isVisible())
        lineMessage_->raise();
}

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
