#include "bench/startup.h"

#include "bench/proc_status.h"
#include "bench/stats.h"
#include "windows/baud_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kestra::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* BaudCaption = "SET COM PORT";
constexpr const char* BaudTitlePattern = "^SET COM PORT$"; // the whole title, nothing around it
constexpr auto ProbeLimit = std::chrono::seconds(10);

// Starts a command with its output thrown away.
pid_t spawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    // The extra settings replace any of the same name this process has.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a command to its end; its exit status, or -1.
int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    const pid_t pid = spawnDetached(argv, extraEnv);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// A display number nobody holds.
int freeDisplay()
{
    for (int n = 90 + static_cast<int>(getpid() % 50); n < 400; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    return -1;
}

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
    if (!watch.painted)
        watch.loop.exec();
    baud.removeEventFilter(&watch);
    if (!watch.painted)
        return -1;
    return std::chrono::duration<double, std::milli>(watch.at - processStart).count();
}

std::optional<ProcessStartup> measureProcessStartup(const QString& program, int runs, QString* why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (!QFileInfo(program).isExecutable()) {
        *why = QStringLiteral("%1 not built").arg(program);
        return std::nullopt;
    }
    if (xvfb.isEmpty() || xdotool.isEmpty()) {
        *why = QStringLiteral("Xvfb or xdotool not installed");
        return std::nullopt;
    }
    const int display = freeDisplay();
    if (display < 0) {
        *why = QStringLiteral("no free X display number");
        return std::nullopt;
    }
    std::string displayName = ":";
    displayName += std::to_string(display);
    const pid_t server =
        spawnDetached({xvfb.toStdString(), displayName, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, {});
    if (server < 0) {
        *why = QStringLiteral("Xvfb did not start");
        return std::nullopt;
    }
    const std::vector<std::string> displayEnv{"DISPLAY=" + displayName};
    const auto serverDeadline = Clock::now() + ProbeLimit;
    while (runQuietly({xdotool.toStdString(), "getdisplaygeometry"}, displayEnv) != 0 && Clock::now() < serverDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const std::vector<std::string> probe{xdotool.toStdString(), "search", "--onlyvisible", "--name", BaudTitlePattern};
    // The program takes the platform from the display, not from this process's offscreen setting.
    const std::vector<std::string> programEnv{"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb"};
    std::vector<double> times;
    ProcessStartup result;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const pid_t pid = spawnDetached({program.toStdString()}, programEnv);
        if (pid < 0)
            break;
        bool shown = false;
        while (!shown && Clock::now() - start < ProbeLimit)
            shown = runQuietly(probe, displayEnv) == 0;
        const auto end = Clock::now();
        if (shown) {
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            result.peakResidentKb = std::max(result.peakResidentKb, procStatusKb(pid, "VmHWM"));
        }
        endProcess(pid);
    }
    endProcess(server);
    if (times.empty()) {
        *why = QStringLiteral("the window \"%1\" never appeared").arg(QLatin1String(BaudCaption));
        return std::nullopt;
    }
    const Spread s = spreadOf(times);
    result.medianMs = s.median;
    result.minMs = s.min;
    result.maxMs = s.max;
    result.runs = s.count;
    return result;
}

} // namespace kestra::bench
