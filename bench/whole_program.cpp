#include "bench/whole_program.h"

#include "bench/proc_status.h"
#include "bench/process.h"
#include "simulator/trace.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

namespace kestra::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto StartLimit = 10s;
constexpr auto Poll = 20ms;
// A window mapped may not yet take clicks: a click that shows nothing by then
// is given again.
constexpr auto ClickAgainAfter = 1s;
// The clicks handled and the run under way before measuring.
constexpr auto Settle = 200ms;
constexpr int TwipsPerPixel = 15;

// A button: its window's title and its box in twips (left, top, width,
// height), as the window tables place it.
struct Button {
    const char* window;
    int left, top, width, height;
};
constexpr Button Com1{"SET COM PORT", 2400, 240, 2055, 735};
constexpr Button TurnOn{"KESTRA", 3720, 840, 1095, 495};
constexpr Button GoCycle{"KESTRA", 3720, 1560, 1095, 495};
constexpr Button Run{"RUNNING CYCLES", 8640, 0, 2895, 495};

// A write is its register's byte (192 and up) and then the value's.
constexpr std::uint8_t FirstWriteAddress = 192;
constexpr std::uint8_t TurnOnRegister = 206;
constexpr std::uint8_t TurnOnValue = 85;

template <typename Condition>
bool waitFor(Condition condition, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(Poll);
    }
    return true;
}

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A pseudo-terminal to a drive simulator of its own, and the simulator's trace.
struct SimulatedLine {
    std::string link, trace;
    pid_t simulator = -1;
};

class Session {
public:
    Session(const QString& binDir, const std::string& display) : binDir_(binDir.toStdString()), display_(display) {}
    ~Session()
    {
        endProcess(program_);
        endProcess(drive_.simulator);
        endProcess(twin_.simulator);
    }

    // The program's line, and a twin of it for the reference.
    bool startSimulators() { return startSimulator(drive_, "com1") && startSimulator(twin_, "com2"); }

    // COM1, TURN ON, GO CYCLE, RUN: false, with the reason, at the first that fails.
    bool startCycleRun(QString* why)
    {
        program_ = spawnProcess({binDir_ + "/kestra"},
                                {"KESTRA_COM1=" + drive_.link, "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                                 "XDG_CONFIG_HOME=" + dir_.filePath("config").toStdString()});
        if (program_ < 0 || !clickUntil(Com1, [&] { return windowShown(TurnOn.window); })) {
            *why = QStringLiteral("the program's panel did not come up");
            return false;
        }
        if (!clickUntil(TurnOn, [&] { return sentInOrder(TurnOnRegister, TurnOnValue); })) {
            *why = QStringLiteral("TURN ON did not reach the drive");
            return false;
        }
        if (!clickUntil(GoCycle, [&] { return windowShown(Run.window); })) {
            *why = QStringLiteral("the cycle window did not come up");
            return false;
        }
        const std::size_t sentBeforeRun = sim::programBytes(sim::readTraceFile(drive_.trace)).size();
        if (!clickUntil(Run,
                        [&] { return sim::programBytes(sim::readTraceFile(drive_.trace)).size() > sentBeforeRun; })) {
            *why = QStringLiteral("the cycle did not start");
            return false;
        }
        std::this_thread::sleep_for(Settle);
        return true;
    }

    // The program and the reference over the same stretch of time, each on its own line.
    std::pair<LineProcessCost, LineProcessCost> measureSideBySide(pid_t reference, std::chrono::milliseconds run) const
    {
        const ProcessCost programBefore = processCost(program_);
        const ProcessCost referenceBefore = processCost(reference);
        const std::int64_t from = nowUs();
        std::this_thread::sleep_for(run);
        const ProcessCost programAfter = processCost(program_);
        const ProcessCost referenceAfter = processCost(reference);
        const std::int64_t to = nowUs();
        return {cost(program_, programBefore, programAfter, drive_, from, to),
                cost(reference, referenceBefore, referenceAfter, twin_, from, to)};
    }

    pid_t program() const { return program_; }

    // Cut off where it stands: its ending (SIGTERM, as EXIT) would reset the
    // drive, which then stays deaf a second, and the next run is to find the
    // drive as this one left it.
    void endProgram()
    {
        killProcess(program_);
        program_ = -1;
    }

    // The bytes the program sent since `from`, each marked when the drive
    // answered it, as the reference's plan: whole exchanges only, so that
    // sent over and over they stay in step with the drive.
    bool writePlan(const std::string& path, std::int64_t from) const
    {
        std::set<int> answered;
        for (const sim::AnswerEntry& a : sim::readAnswers(drive_.trace))
            if (a.value >= 0)
                answered.insert(a.rxIndex);
        struct Sent {
            std::uint8_t byte;
            bool answered, value;
        };
        std::vector<Sent> plan;
        int rxIndex = 0;
        bool valueOwed = false;
        for (const sim::TraceEntry& e : sim::readTraceFile(drive_.trace)) {
            if (!e.fromProgram)
                continue;
            if (e.us >= from && (valueOwed ? !plan.empty() : true))
                plan.push_back({e.byte, answered.count(rxIndex) > 0, valueOwed});
            valueOwed = !valueOwed && e.byte >= FirstWriteAddress;
            ++rxIndex;
        }
        if (!plan.empty() && !plan.back().value && plan.back().byte >= FirstWriteAddress)
            plan.pop_back(); // a write whose value was not yet sent
        std::ofstream out(path);
        for (const Sent& b : plan)
            out << int(b.byte) << ' ' << (b.answered ? 1 : 0) << '\n';
        return !plan.empty() && out.good();
    }

    pid_t startReference(const std::string& planPath)
    {
        const std::int64_t start = nowUs();
        const pid_t pid = spawnProcess({binDir_ + "/kestra-bench-reference", twin_.link, planPath}, {});
        // Measured from the drive's first answer to it on.
        const auto answeredSince = [&] {
            for (const sim::TraceEntry& e : sim::readTraceFile(twin_.trace))
                if (!e.fromProgram && e.us >= start)
                    return true;
            return false;
        };
        return pid > 0 && waitFor(answeredSince, StartLimit) ? pid : -1;
    }

    std::string path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }

private:
    bool startSimulator(SimulatedLine& line, const char* name)
    {
        line.link = dir_.filePath(QString::fromLatin1(name)).toStdString();
        line.trace = dir_.filePath(QStringLiteral("%1.trace.txt").arg(QLatin1String(name))).toStdString();
        line.simulator = spawnProcess({binDir_ + "/kestra-drive-sim", "--link", line.link, "--trace", line.trace}, {});
        return line.simulator > 0 &&
               waitFor([&] { return QFileInfo(QString::fromStdString(line.link)).exists(); }, StartLimit);
    }

    // What the process cost between the two samples, and what its line carried meanwhile.
    static LineProcessCost cost(pid_t pid, const ProcessCost& before, const ProcessCost& after,
                                const SimulatedLine& line, std::int64_t from, std::int64_t to)
    {
        LineProcessCost cost;
        cost.seconds = static_cast<double>(to - from) / 1e6;
        cost.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / cost.seconds;
        cost.wakeUps = after.wakeUps - before.wakeUps;
        cost.preemptions = after.preemptions - before.preemptions;
        bool valueOwed = false;
        for (const sim::TraceEntry& e : sim::readTraceFile(line.trace)) {
            const bool inStretch = e.us >= from && e.us <= to;
            if (inStretch)
                ++(e.fromProgram ? cost.bytesSent : cost.bytesAnswered);
            if (e.fromProgram) {
                cost.writes += inStretch && valueOwed;
                valueOwed = !valueOwed && e.byte >= FirstWriteAddress;
            }
        }
        cost.measured = before.read && after.read && processRunning(pid) && cost.bytesSent > 0;
        return cost;
    }

    static std::string titlePattern(const char* window) { return std::string("^") + window + "$"; }

    bool windowShown(const char* window) const
    {
        return runQuietly({xdotool_, "search", "--onlyvisible", "--name", titlePattern(window)},
                          {"DISPLAY=" + display_}) == 0;
    }

    // Clicks the button until what the click does has happened: a click that
    // xdotool delivered may still have reached a window not yet taking input.
    template <typename Condition>
    bool clickUntil(const Button& b, Condition done) const
    {
        const std::string x = std::to_string((b.left + b.width / 2) / TwipsPerPixel);
        const std::string y = std::to_string((b.top + b.height / 2) / TwipsPerPixel);
        const std::vector<std::string> command{
            xdotool_, "search", "--onlyvisible", "--name", titlePattern(b.window), "mousemove", "--window", "%1",
            x,        y,        "click",         "1"};
        const auto deadline = Clock::now() + StartLimit;
        while (Clock::now() < deadline) {
            if (done())
                return true;
            if (runQuietly(command, {"DISPLAY=" + display_}) == 0 && waitFor(done, ClickAgainAfter))
                return true;
            std::this_thread::sleep_for(Poll);
        }
        return done();
    }

    bool sentInOrder(std::uint8_t first, std::uint8_t second) const
    {
        const std::vector<std::uint8_t> sent = sim::programBytes(sim::readTraceFile(drive_.trace));
        for (std::size_t i = 0; i + 1 < sent.size(); ++i)
            if (sent[i] == first && sent[i + 1] == second)
                return true;
        return false;
    }

    std::string binDir_, display_;
    std::string xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool")).toStdString();
    QTemporaryDir dir_;
    SimulatedLine drive_, twin_;
    pid_t program_ = -1;
};

} // namespace

WholeProgramCost measureWholeProgram(const QString& binDir, const std::string& display, std::chrono::milliseconds run,
                                     int pairs)
{
    WholeProgramCost result;
    for (const char* name : {"kestra", "kestra-drive-sim", "kestra-bench-reference"})
        if (!QFileInfo(binDir + "/" + QLatin1String(name)).isExecutable()) {
            result.why = QStringLiteral("%1 not built").arg(QLatin1String(name));
            return result;
        }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        result.why = QStringLiteral("xdotool not installed");
        return result;
    }
    Session session(binDir, display);
    if (!session.startSimulators()) {
        result.why = QStringLiteral("a drive simulator did not make its link");
        return result;
    }
    std::vector<std::pair<LineProcessCost, LineProcessCost>> measured;
    for (int pair = 0; pair < pairs; ++pair) {
        // The program starts afresh each time, on the drive as its last run left it.
        if (!session.startCycleRun(&result.why))
            return result;
        // What it sends in the first part of its run, a whole cycle, is the reference's plan.
        const std::int64_t planFrom = nowUs();
        std::this_thread::sleep_for(run / 2);
        const std::string plan = session.path("plan.txt");
        if (!session.writePlan(plan, planFrom)) {
            result.why = QStringLiteral("the program's cycle run sent nothing");
            return result;
        }
        const pid_t reference = session.startReference(plan);
        if (reference < 0) {
            result.why = QStringLiteral("the reference sent nothing");
            return result;
        }
        const auto [program, cost] = session.measureSideBySide(reference, run);
        endProcess(reference);
        session.endProgram();
        if (!program.measured) {
            result.why = QStringLiteral("the program stopped or sent nothing");
            return result;
        }
        if (!cost.measured) {
            result.why = QStringLiteral("the reference stopped");
            return result;
        }
        std::fprintf(stderr,
                     "kestra-bench: pair %d: the program %.3f %% of a core, %d bytes and %d answers; "
                     "the reference %.3f %%, %d and %d\n",
                     pair + 1, program.cpuPercent, program.bytesSent, program.bytesAnswered, cost.cpuPercent,
                     cost.bytesSent, cost.bytesAnswered);
        measured.emplace_back(program, cost);
        result.ratios.push_back(WholeProgramCost::ratio(program, cost));
    }
    std::vector<std::size_t> order(measured.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return result.ratios[a] < result.ratios[b]; });
    const auto& [program, reference] = measured[order[order.size() / 2]];
    result.program = program;
    result.reference = reference;
    return result;
}

} // namespace kestra::bench
