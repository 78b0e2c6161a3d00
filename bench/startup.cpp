/*
 * Measures how long the port selection window takes to come up, in two ways. Inside this process
 * an event filter notes the window's first paint while a local event loop runs. For the separate
 * program, each run spawns it, searches the display with xdotool until the window is found, reads
 * its peak memory and ends it. Both ways give up after the same limit.
 */
#include "bench/startup.h"

#include "bench/proc_status.h"
#include "bench/process.h"
#include "bench/stats.h"
#include "windows/baud_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <vector>

namespace kestra::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BaudCaption = "SET COM PORT";
constexpr const char* BaudTitlePattern = "^SET COM PORT$"; // the whole title, nothing around it
constexpr auto ProbeLimit = std::chrono::seconds(10);

// A filter sees the event before the window handles it, so the time is the paint's arrival, not
// its completion. Later paints leave it unchanged.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            at = Clock::now();
            loop.quit();
        }
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
    Clock::time_point at;
    QEventLoop loop;
};

} // namespace

double measureInProcessStartupMs(Clock::time_point processStart)
{
    windows::BaudWindow baud;
    FirstPaint watch;
    baud.installEventFilter(&watch);
    baud.placeAtFirstPosition();
    baud.show();
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(ProbeLimit), &watch.loop,
                       &QEventLoop::quit);
    // The paint may already have come during show(). A quit() before exec() has no effect, so
    // entering the loop then would wait out the whole limit.
    if (!watch.painted)
        watch.loop.exec();
    baud.removeEventFilter(&watch);
    // A negative result means that no paint came within the limit.
    if (!watch.painted)
        return -1;
    return std::chrono::duration<double, std::milli>(watch.at - processStart).count();
}

std::optional<ProcessStartup> measureProcessStartup(const QString& program, const std::string& display, int runs,
                                                    QString* why)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (!QFileInfo(program).isExecutable()) {
        *why = QStringLiteral("%1 not built").arg(program);
        return std::nullopt;
    }
    if (xdotool.isEmpty()) {
        *why = QStringLiteral("xdotool not installed");
        return std::nullopt;
    }
    const std::vector<std::string> displayEnv{"DISPLAY=" + display};
    const std::vector<std::string> probe{xdotool.toStdString(), "search", "--onlyvisible", "--name", BaudTitlePattern};
    // The program takes the platform from the display, not from this process's offscreen setting.
    const std::vector<std::string> programEnv{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
    std::vector<double> times;
    ProcessStartup result;
    for (int run = 0; run < runs; ++run) {
        // Taken before the spawn, so the cost of creating the process is part of the figure.
        const auto start = Clock::now();
        const pid_t pid = spawnProcess({program.toStdString()}, programEnv);
        if (pid < 0)
            break;
        bool shown = false;
        // The search exits with 0 only once a visible window matches. The limit is checked between
        // searches, so a run can exceed it by the length of one.
        while (!shown && Clock::now() - start < ProbeLimit)
            shown = runQuietly(probe, displayEnv) == 0;
        const auto end = Clock::now();
        if (shown) {
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            // Read while the process still lives, since its status no longer gives memory figures
            // after it ends; the largest of the runs is kept.
            result.peakResidentKb = std::max(result.peakResidentKb, procStatusKb(pid, "VmHWM"));
        }
        // Ended before the next run starts, whose search could otherwise find this window and stop
        // too early.
        endProcess(pid);
    }
    if (times.empty()) {
        *why = QStringLiteral("the window \"%1\" never appeared").arg(QLatin1String(BaudCaption));
        return std::nullopt;
    }
    const Spread s = spreadOf(times);
    result.medianMs = s.median;
    result.minMs = s.min;
    result.maxMs = s.max;
    // Runs whose window never showed are left out: five asked with one timed out gives 4.
    result.runs = s.count;
    return result;
}

} // namespace kestra::bench
