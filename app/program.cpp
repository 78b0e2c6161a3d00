#include "app/program.h"

#include "app/ending_signals.h"

#include "exchange/drive_session.h"
#include "line/port_names.h"
#include "trend/session_trend.h"
#include "trend/trend_window.h"
#include "windows/baud_window.h"
#include "windows/cycle_window.h"
#include "windows/panel_window.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace kestra {

Program::Program(LineRecordRequest lineRecord)
    : lineRecord_(std::move(lineRecord)), baud_(std::make_unique<windows::BaudWindow>())
{
    connect(baud_.get(), &windows::BaudWindow::portChosen, this, &Program::showPanel);
    connect(&menu_, &SessionMenu::trendAsked, this, &Program::showTrendWindow);
    connect(&menu_, &SessionMenu::aboutAsked, this, &Program::showAbout);
}

Program::~Program()
{
    // Neither box has a parent, so they are deleted here. A box already closed and deleted has
    // left its QPointer null, and deleting null does nothing.
    delete lineRecordNotice_;
    delete about_;
}

void Program::endOnSignals()
{
    // A second EndingSignals would overwrite the socket pair the first one uses.
    if (endingSignals_)
        return;
    endingSignals_ = std::make_unique<EndingSignals>();
    connect(endingSignals_.get(), &EndingSignals::endRequested, this, [this] { requestEnd(); });
}

void Program::requestEnd()
{
    // With a panel loaded the ending is left to it, so that the drive gets its reset order.
    // Without one there is no session, and hiding the windows is all there is to do before the
    // signal.
    if (form2_) {
        form2_->requestExit();
        return;
    }
    hideAllWindows();
    emit endProgram();
}

void Program::start()
{
    baud_->placeAtFirstPosition();
    baud_->show();
    if (!lineRecord_.refusal.isEmpty())
        tellLineRecordRefused();
}

void Program::tellLineRecordRefused()
{
    // Keeps the notice to one showing even if start is called again.
    if (lineRecordRefusalTold_)
        return;
    lineRecordRefusalTold_ = true;
    std::fprintf(stderr, "kestra: %s\n", qPrintable(lineRecord_.refusal));
    // Its own window, not the port selection window's: that one goes away
    // once a port is chosen, and the notice may still be unread.
    auto* notice =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Line record"), lineRecord_.refusal, QMessageBox::Ok);
    notice->setObjectName("LineRecordRefused");
    // Closing deletes the box, which also clears lineRecordNotice_.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setModal(false);
    // Closing the port selection window still ends the program.
    notice->setAttribute(Qt::WA_QuitOnClose, false);
    notice->show();
    lineRecordNotice_ = notice;
}

void Program::showPanel()
{
    QString reason;
    if (loadPanel(&reason))
        baud_->portOpened();
    else
        baud_->refusePort(reason);
}

bool Program::choosePortOn(std::unique_ptr<DriveSession> session)
{
    // The session was passed by value, so on refusal it is destroyed here and the caller does not
    // get it back.
    if (form2_)
        return false;
    loadPanelOn(std::move(session));
    form2_->show();
    baud_->hide(); // done as after a port opened, with no port to remember
    return true;
}

void Program::timeCycleWindowWith(cycle::PhaseTimer& phases, cycle::PhaseTimer& refusalShown)
{
    // Only the addresses are kept: the timers stay the caller's and must outlive the cycle window.
    // They have an effect only if set before showCycleWindow first makes that window.
    cyclePhases_ = &phases;
    cycleRefusalShown_ = &refusalShown;
}

bool Program::loadPanel(QString* reason)
{
    // Once a panel is loaded, a further choice just shows it again; the port then selected is not
    // opened.
    if (!form2_) {
        // Held locally until it opens: a failed session is destroyed on return, and session_ and
        // form2_ stay empty.
        auto session = std::make_unique<DriveSession>(lineRecord_.record.get());
        if (!session->open(baud_->ComPort, reason))
            return false; // not loaded: the next choice opens a session afresh
        loadPanelOn(std::move(session));
    }
    form2_->show();
    return true;
}

void Program::loadPanelOn(std::unique_ptr<DriveSession> session)
{
    // The order matters: the panel takes the session by reference, and the trend is built on the
    // session's line.
    session_ = std::move(session);
    form2_ = std::make_unique<windows::PanelWindow>(*session_);
    connect(form2_.get(), &windows::PanelWindow::showCycleWindow, this, &Program::showCycleWindow);
    connect(form2_.get(), &windows::PanelWindow::hideAllWindows, this, &Program::hideAllWindows);
    connect(form2_.get(), &windows::PanelWindow::endProgram, this, &Program::endProgram);
    form2_->placeAtFirstPosition();
    trend_ = std::make_unique<trend::SessionTrend>(session_->line());
    // The lambda holds a bare pointer. Naming the trend as the receiver drops the connection when
    // the trend is destroyed, so the pointer is not used after that.
    connect(session_.get(), &DriveSession::lineBack, trend_.get(),
            [trend = trend_.get()] { trend->lineBack(trend::SessionTrend::Clock::now()); });
    menu_.addTrendShortcut(form2_.get());
    menu_.addMenuTo(form2_.get());
}

void Program::showCycleWindow()
{
    // Made once and kept, so the shortcut and the message arrangement are added a single time.
    // Testing cyclePhases_ covers both timers, since they are set together.
    if (!form1_) {
        form1_ = cyclePhases_
                     ? std::make_unique<cycle::CycleWindow>(*session_, *form2_, *cyclePhases_, *cycleRefusalShown_)
                     : std::make_unique<cycle::CycleWindow>(*session_, *form2_);
        form1_->placeAtFirstPosition();
        menu_.addTrendShortcut(form1_.get());
        form2_->keepLineMessageClearOf(form1_.get());
    }
    form1_->show();
    // A message about the line where the cycle window now stands moves out of its way.
    form2_->placeLineMessage();
}

void Program::showTrendWindow()
{
    if (!trend_)
        return; // nothing is read before the panel is loaded
    if (!trendWindow_) {
        trendWindow_ = std::make_unique<trend::TrendWindow>(*trend_);
        // Closing the trend alone never ends the program.
        trendWindow_->setAttribute(Qt::WA_QuitOnClose, false);
        connect(trendWindow_.get(), &trend::TrendWindow::putAway, this, &Program::giveKeysBackFromTrend);
    }
    if (QWidget* active = QApplication::activeWindow(); active && active != trendWindow_.get())
        trendAskedFrom_ = active;
    trendWindow_->show();
    trendWindow_->raise();
    trendWindow_->activateWindow();
}

void Program::giveKeysBackFromTrend()
{
    // With no window manager nobody else hands the keyboard on: it would
    // reach no window at all, and Ctrl+T again would do nothing until the
    // operator clicked into one.
    QWidget* back = trendAskedFrom_ && trendAskedFrom_->isVisible() ? trendAskedFrom_.data() : nullptr;
    if (!back && form2_ && form2_->isVisible())
        back = form2_.get();
    if (back)
        back->activateWindow();
}

AboutFacts Program::aboutFacts() const
{
    AboutFacts facts;
    facts.version = QStringLiteral(KESTRA_VERSION);
    // 0 stands for no session and equals neither 1 nor 2, so no port is marked as in use.
    const int inUse = session_ ? session_->port().CommPort() : 0;
    for (const int comPort : {1, 2})
        facts.ports.push_back({comPort, devicePathForComPort(comPort), comPort == inUse});
    // A refused record is null as well, so the box then says "none kept".
    if (lineRecord_.record)
        facts.lineRecord = lineRecord_.record->path();
    return facts;
}

void Program::showAbout()
{
    // A box still open is only raised, with the text it was made with. After it has been closed
    // and deleted, the next request gathers the facts afresh.
    if (!about_) {
        auto* box = new QMessageBox(QMessageBox::Information, AboutTitle, aboutText(aboutFacts()), QMessageBox::Ok);
        box->setObjectName("AboutKestra");
        // The device paths and the record's are for copying out.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->setAttribute(Qt::WA_QuitOnClose, false);
        about_ = box;
    }
    about_->show();
    about_->raise();
}

void Program::hideAllWindows()
{
    baud_->hide();
    if (form1_)
        form1_->hide();
    if (form2_)
        form2_->hide();
    if (trendWindow_)
        trendWindow_->hide();
    // Closed rather than hidden, so that it is deleted and a later request builds a new one.
    if (about_)
        about_->close();
}

} // namespace kestra
