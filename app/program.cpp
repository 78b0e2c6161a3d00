#include "app/program.h"

#include "cycle/cycle_window.h"
#include "windows/baud_window.h"
#include "windows/panel_window.h"

#include <QCoreApplication>

namespace kestra {

Program::Program() : baud_(std::make_unique<windows::BaudWindow>())
{
    endProgram = [] { QCoreApplication::exit(0); };
    baud_->showPanel = [this](QString* reason) { return showPanel(reason); };
}

Program::~Program() = default;

void Program::start()
{
    baud_->placeAtFirstPosition();
    baud_->show();
}

bool Program::showPanel(QString* reason)
{
    if (!form2_) {
        auto panel = std::make_unique<windows::PanelWindow>(*baud_);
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
    }
    form1_->show();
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
