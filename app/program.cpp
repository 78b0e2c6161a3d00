#include "app/program.h"

#include "app/ending_signals.h"

#include "cycle/cycle_window.h"
#include "windows/baud_window.h"
#include "windows/panel_window.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace kestra {

Program::Program(LineRecordRequest lineRecord)
    : lineRecord_(std::move(lineRecord)), baud_(std::make_unique<windows::BaudWindow>())
{
    endProgram = [] { QCoreApplication::exit(0); };
    baud_->showPanel = [this](QString* reason) { return showPanel(reason); };
}

Program::~Program()
{
    delete lineRecordNotice_;
}

void Program::endOnSignals()
{
    if (endingSignals_)
        return;
    endingSignals_ = std::make_unique<EndingSignals>();
    connect(endingSignals_.get(), &EndingSignals::endRequested, this, [this] { requestEnd(); });
}

void Program::requestEnd()
{
    if (form2_) {
        form2_->requestExit();
        return;
    }
    hideAllWindows();
    if (endProgram)
        endProgram();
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
    if (lineRecordRefusalTold_)
        return;
    lineRecordRefusalTold_ = true;
    std::fprintf(stderr, "kestra: %s\n", qPrintable(lineRecord_.refusal));
    // Its own window, not the port selection window's: that one goes away
    // once a port is chosen, and the notice may still be unread.
    auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("Line record"), lineRecord_.refusal,
                                   QMessageBox::Ok);
    notice->setObjectName("LineRecordRefused");
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setModal(false);
    // Closing the port selection window still ends the program.
    notice->setAttribute(Qt::WA_QuitOnClose, false);
    notice->show();
    lineRecordNotice_ = notice;
}

bool Program::showPanel(QString* reason)
{
    if (!form2_) {
        auto panel = std::make_unique<windows::PanelWindow>(*baud_);
        panel->MSComm1().setLineRecord(lineRecord_.record.get());
        if (!panel->Load(reason))
            return false; // not loaded: the next choice loads it afresh
        panel->showCycleWindow = [this] { showCycleWindow(); };
        panel->hideAllWindows = [this] { hideAllWindows(); };
        panel->endProgram = [this] {
            if (endProgram)
                endProgram();
        };
        form2_ = std::move(panel);
        form2_->placeAtFirstPosition();
    }
    form2_->show();
    return true;
}

void Program::showCycleWindow()
{
    if (!form1_) {
        form1_ = std::make_unique<cycle::CycleWindow>(*form2_);
        form1_->placeAtFirstPosition();
        form2_->keepLineMessageClearOf(form1_.get());
    }
    form1_->show();
    // A message about the line where the cycle window now stands moves out of its way.
    form2_->placeLineMessage();
}

void Program::hideAllWindows()
{
    baud_->hide();
    if (form1_)
        form1_->hide();
    if (form2_)
        form2_->hide();
}

} // namespace kestra
