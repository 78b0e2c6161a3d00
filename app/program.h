#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace kestra::windows {
class BaudWindow;
class PanelWindow;
} // namespace kestra::windows

namespace kestra::cycle {
class CycleWindow;
}

namespace kestra {

// The one instance of each window, reachable from every handler: the port
// selection window, the control panel (loaded when a port is chosen) and the
// cycle window (loaded the first time GO CYCLE shows it).
class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    void start();

    windows::BaudWindow& Baud() { return *baud_; }
    windows::PanelWindow* Form2() { return form2_.get(); }
    cycle::CycleWindow* Form1() { return form1_.get(); }

    // How the program ends after EXIT; tests replace it.
    std::function<void()> endProgram;

private:
    bool showPanel(QString* reason);
    void showCycleWindow();
    void hideAllWindows();

    std::unique_ptr<windows::BaudWindow> baud_;
    std::unique_ptr<windows::PanelWindow> form2_;
    std::unique_ptr<cycle::CycleWindow> form1_;
};

} // namespace kestra
