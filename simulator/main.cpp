/*
 * Runs the drive simulator from the command line in one of two modes: checking recorded traces and
 * exiting, or serving a simulated drive. The arguments are parsed into simulator options, a
 * CheckRequest and a tolerance, and the paths in the CheckRequest pick the mode. Serving needs a
 * fixed order: the stop signals are blocked and given a descriptor before the simulator starts,
 * then one loop waits on that descriptor and on standard input together.
 */
#include "simulator/answer_timing.h"
#include "simulator/command_interpreter.h"
#include "simulator/drive_simulator.h"
#include "simulator/help_text.h"
#include "simulator/reading_check.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace kestra::sim;

namespace {

// The exit status separates the outcomes: 1 for a trace that breaks the pacing, 2 for a file that
// could not be read.
int checkTraceFile(const std::string& path, std::int64_t toleranceUs)
{
    if (access(path.c_str(), R_OK) != 0) {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }
    const auto trace = readTraceFile(path);
    const auto violations = checkTrace(trace, toleranceUs);
    for (const auto& v : violations)
        std::cout << v.us << ": " << v.what << "\n";
    if (violations.empty())
        std::cout << "trace OK: " << trace.size() << " bytes\n";
    // How the drive answered is worth seeing whether or not the pacing held.
    std::cout << answerTimingText(answerTiming(trace)) << "\n";
    return violations.empty() ? 0 : 1;
}

// The program's record against the simulator's trace of the same run: the
// record's pacing and answer timing as --check alone gives them, then each
// reading against what the drive sent for that read.
int checkAgainst(const std::string& record, const std::string& trace, std::int64_t toleranceUs)
{
    for (const auto& path : {record, trace})
        if (access(path.c_str(), R_OK) != 0) {
            std::cerr << "cannot read " << path << "\n";
            return 2;
        }
    const auto recordBytes = readTraceFile(record);
    const auto violations = checkTrace(recordBytes, toleranceUs);
    const auto readings = checkReadings(recordBytes, readReadings(record), readTraceFile(trace), readAnswers(trace));
    // Without a pairing the readings mean nothing, so this ends with 2 before the pacing
    // violations already computed are printed.
    if (!readings.mismatch.empty()) {
        std::cerr << "cannot pair " << record << " with " << trace << ": " << readings.mismatch << "\n";
        return 2;
    }
    for (const auto& v : violations)
        std::cout << v.us << ": " << v.what << "\n";
    if (violations.empty())
        std::cout << "trace OK: " << recordBytes.size() << " bytes\n";
    std::cout << answerTimingText(answerTiming(recordBytes)) << "\n";
    std::cout << readingCheckText(readings) << "\n";
    // Missed answers are printed but do not change the status: only pacing violations and wrong
    // readings give 1.
    return violations.empty() && readings.wrong.empty() ? 0 : 1;
}

struct CheckRequest {
    std::string path;    // the record or trace to check; empty: serve
    std::string against; // the simulator's trace to pair the record's readings with
};

// Returns false for an unknown option, a bad value or an option missing its value: a trailing
// --trace has hasValue false, matches no branch and falls to the last else. A repeated option
// overwrites the earlier one.
bool parseArguments(int argc, char** argv, SimulatorOptions& options, CheckRequest& check, std::int64_t& toleranceUs)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--link" && hasValue)
            options.linkPath = argv[++i];
        else if (arg == "--trace" && hasValue)
            options.tracePath = argv[++i];
        else if (arg == "--check" && hasValue)
            check.path = argv[++i];
        else if (arg == "--against" && hasValue)
            check.against = argv[++i];
        else if (arg == "--tolerance-ms" && hasValue) {
            try {
                const double ms = std::stod(argv[++i]);
                // Written as a negation so that NaN, which std::stod accepts as text, fails too;
                // ms < 0 || ms > 20 would let it pass.
                if (!(ms >= 0 && ms <= 20))
                    return false;
                toleranceUs = static_cast<std::int64_t>(ms * 1000);
            } catch (...) {
                return false;
            }
        } else if (arg == "--path" && hasValue) {
            const auto path = parseReceivePath(argv[++i]);
            if (!path)
                return false;
            options.receivePath = *path;
        } else if (arg == "--echo-writes") {
            options.echoWrites = true;
        } else if (arg.rfind("--echo-writes=", 0) == 0) {
            const std::string ms = arg.substr(std::strlen("--echo-writes="));
            // At most four digits and nothing else, so std::stoi below gets 0 to 9999 and cannot
            // throw outside a try block.
            if (ms.empty() || ms.size() > 4 || ms.find_first_not_of("0123456789") != std::string::npos)
                return false;
            options.echoWrites = true;
            options.echoDelayMs = std::stoi(ms);
        } else if (arg == "--latency-ms" && hasValue) {
            try {
                options.latencyMs = std::stoi(argv[++i]);
            } catch (...) {
                return false;
            }
            if (options.latencyMs < 0)
                return false;
        } else
            return false;
    }
    // --against needs --check. Testing this after the loop lets the two come in either order.
    return check.against.empty() || !check.path.empty();
}

// Serves standard input's commands until SIGINT or SIGTERM arrives.
void serveCommands(DriveSimulator& simulator, int signals)
{
    bool inputOpen = true;
    // Holds an unfinished line between reads: if "ab" arrives, then "c", a newline and "d", the
    // command is "abc" and "d" waits here.
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Once input has ended, only the signals are polled: a closed input would report ready at
        // once each time and keep the loop spinning. A failed poll, such as an interrupted one, is
        // tried again.
        if (poll(fds, inputOpen ? 2 : 1, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            return;
        if (!inputOpen || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            inputOpen = false; // run in the background: keep serving
            continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string reply = simulator.command(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!reply.empty())
                std::cout << reply << std::endl;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << programHelp();
        return 0;
    }
    SimulatorOptions options;
    CheckRequest check;
    std::int64_t toleranceUs = CheckToleranceUs;
    if (!parseArguments(argc, argv, options, check, toleranceUs)) {
        std::cerr << "kestra-drive-sim: bad arguments (see --help)\n";
        return 2;
    }
    if (!check.against.empty())
        return checkAgainst(check.path, check.against, toleranceUs);
    if (!check.path.empty())
        return checkTraceFile(check.path, toleranceUs);

    // The signals are taken through a descriptor, so the serving thread never sees them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // This has to precede start: a new thread inherits its creator's signal mask, so threads
    // created from here on keep both signals blocked and leave them to the descriptor.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    const int signals = signalfd(-1, &mask, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);

    DriveSimulator simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::cerr << "kestra-drive-sim: " << error << "\n";
        return 1;
    }
    // std::endl flushes, so a script reading through a pipe gets the path before the serving loop
    // begins to wait.
    std::cout << simulator.devicePath() << std::endl;
    serveCommands(simulator, signals);
    simulator.stop();
    return 0;
}
