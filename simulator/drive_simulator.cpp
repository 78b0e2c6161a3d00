#include "simulator/drive_simulator.h"

#include "simulator/byte_line.h"
#include "simulator/command_interpreter.h"
#include "simulator/firmware_port.h"
#include "simulator/line_settings.h"
#include "simulator/pty_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <ios>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kestra::sim {
namespace {

constexpr std::int64_t TickUs = 10000;  // model step
constexpr double TickSeconds = TickUs / 1e6;
constexpr std::int64_t MaxCatchUpUs = 1000000;

} // namespace

struct DriveSimulator::Impl {
    SimulatorOptions options;
    mutable std::mutex mutex;
    DriveModel model;
    ByteLine wires;
    FirmwarePort firmware{model, wires};
    ReceivePath receiver;
    PtyLine line;
    std::string linkedTarget;  // the slave the link points at, while it does
    std::thread thread;
    bool running = false;
    bool stopRequested = false;
    bool dropped = false;
    int wake[2] = {-1, -1};
    std::int64_t nextTickUs = 0;

    LineSettings settings;
    std::string settingsText = LineSettings{}.text();

    std::vector<TraceEntry> traceEntries;
    std::ofstream traceFile;
    std::vector<std::string> messageLog;

    void say(const std::string& text) {
        messageLog.push_back(text);
        if (!options.quiet) {
            std::fprintf(stderr, "%s\n", text.c_str());
            std::fflush(stderr);
        }
    }

    void sayEvents() {
        for (const auto& e : model.takeEvents()) say(e);
    }

    void record(std::int64_t us, bool fromProgram, std::uint8_t byte) {
        const TraceEntry e{us, fromProgram, byte};
        traceEntries.push_back(e);
        if (traceFile.is_open()) traceFile << formatTraceLine(e) << '\n' << std::flush;
    }

    void wakeUp() {
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(wake[1], &c, 1);
        }
    }

    void refreshSettings() {
        if (!line.isOpen()) return;
        if (auto s = readLineSettings(line.slaveFd())) settings = *s;
        receiver.setBaud(settings.baud);
        const std::string text = settings.text();
        if (text == settingsText) return;
        settingsText = text;
        if (settings.matchesDrive()) say("line settings are 2400 8N1 again");
        else say("warning: the port is set to " + text + "; the drive talks 2400 8N1, so bytes are garbled or lost");
    }

    void takeIncoming(std::int64_t now) {
        if (!line.isOpen()) return;
        std::uint8_t buf[256];
        for (;;) {
            const ssize_t n = ::read(line.masterFd(), buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                record(now, true, buf[i]);
                wires.fromProgram(now, buf[i]);
            }
        }
    }

    void handleReceived(std::int64_t now) {
        while (auto r = wires.received(now)) {
            refreshSettings();
            if (auto seen = seenByDrive(r->value, settings)) firmware.receive(*seen, r->us);
        }
        sayEvents();
    }

    void deliverSent(std::int64_t now) {
        while (auto b = wires.sent(now)) receiver.arrive(b->us, b->value);
        // Bytes handed over together are written together, as a receiver reports them in one go.
        std::vector<std::uint8_t> readable;
        for (const auto& b : receiver.delivered(now)) {
            record(now, false, b.value);
            if (auto seen = seenByProgram(b.value, settings)) readable.push_back(*seen);
        }
        if (!readable.empty() && line.isOpen())
            [[maybe_unused]] const auto n = ::write(line.masterFd(), readable.data(), readable.size());
    }

    void runModel(std::int64_t now) {
        if (now - nextTickUs > MaxCatchUpUs) nextTickUs = now;
        while (nextTickUs <= now) {
            model.advance(TickSeconds);
            nextTickUs += TickUs;
        }
        sayEvents();
        refreshSettings();
    }

    void serve() {
        std::unique_lock lock(mutex);
        while (!stopRequested) {
            const std::int64_t now = monotonicMicroseconds();
            takeIncoming(now);
            handleReceived(now);
            deliverSent(now);
            runModel(now);
            const std::int64_t deadline = std::min({nextTickUs, wires.nextUs().value_or(nextTickUs),
                                                    receiver.nextUs().value_or(nextTickUs)});

            pollfd fds[2] = {{wake[0], POLLIN, 0}, {line.masterFd(), POLLIN, 0}};
            const nfds_t count = line.isOpen() ? 2 : 1;
            const std::int64_t waitUs = std::max<std::int64_t>(0, deadline - monotonicMicroseconds());
            const timespec timeout{static_cast<time_t>(waitUs / 1000000), static_cast<long>((waitUs % 1000000) * 1000)};
            lock.unlock();
            ppoll(fds, count, &timeout, nullptr);
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {}
            lock.lock();
        }
    }

    bool openLine(std::string* error) {
        if (!line.open(error)) return false;
        if (!options.linkPath.empty()) {
            if (!DeviceLink::point(options.linkPath, line.slavePath(), error)) {
                line.close();
                return false;
            }
            linkedTarget = line.slavePath();
        }
        dropped = false;
        refreshSettings();
        return true;
    }

    void closeLine() {
        if (!linkedTarget.empty()) DeviceLink::remove(options.linkPath, linkedTarget);
        linkedTarget.clear();
        line.close();
        wires.clear();
        receiver.clear();
        firmware.reset();
    }
};

DriveSimulator::DriveSimulator(SimulatorOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->firmware.latencyMs = impl_->options.latencyMs;
    impl_->firmware.faults.echoWrites = impl_->options.echoWrites;
    impl_->receiver.setSetting(impl_->options.receivePath);
}

DriveSimulator::~DriveSimulator() { stop(); }

bool DriveSimulator::start(std::string* error) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->running) return true;
    if (!impl_->options.tracePath.empty()) {
        impl_->traceFile.open(impl_->options.tracePath, std::ios::out | std::ios::trunc);
        if (!impl_->traceFile) {
            if (error) *error = "cannot write trace file " + impl_->options.tracePath;
            return false;
        }
    }
    if (pipe2(impl_->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error) *error = "cannot make the wake-up pipe";
        impl_->traceFile.close();
        return false;
    }
    if (!impl_->openLine(error)) {
        impl_->traceFile.close();
        ::close(impl_->wake[0]);
        ::close(impl_->wake[1]);
        impl_->wake[0] = impl_->wake[1] = -1;
        return false;
    }
    impl_->nextTickUs = monotonicMicroseconds();
    impl_->stopRequested = false;
    impl_->running = true;
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void DriveSimulator::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->running) return;
        impl_->stopRequested = true;
        impl_->wakeUp();
    }
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->closeLine();
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
    impl_->wake[0] = impl_->wake[1] = -1;
    impl_->traceFile.close();
    impl_->running = false;
}

std::string DriveSimulator::devicePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options.linkPath.empty() ? impl_->line.slavePath() : impl_->options.linkPath;
}

std::string DriveSimulator::command(const std::string& line) { return runCommand(*this, line); }

void DriveSimulator::setRegister(int address, int value) {
    std::lock_guard lock(impl_->mutex);
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (address == 2) impl_->model.setStatusByte(byte);
    else if (DriveModel::derived(address)) impl_->model.pin(address, byte);
    else impl_->model.write(address, byte);
    impl_->sayEvents();
}

int DriveSimulator::registerValue(int address) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.read(address);
}

void DriveSimulator::releaseRegister(int address) {
    std::lock_guard lock(impl_->mutex);
    if (address < 0) impl_->model.releaseAll();
    else impl_->model.release(address);
}

void DriveSimulator::setStatusBit(int bit, bool set) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.setStatusBit(bit, set);
}

void DriveSimulator::setHeatsinkRaw(int raw) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.setHeatsinkRaw(raw);
}

void DriveSimulator::powerCycle() {
    std::lock_guard lock(impl_->mutex);
    impl_->model.powerCycle();
    impl_->sayEvents();
}

void DriveSimulator::setLatencyMs(int ms) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.latencyMs = std::max(0, ms);
}

void DriveSimulator::setReceivePath(const ReceivePathSetting& setting) {
    std::lock_guard lock(impl_->mutex);
    impl_->receiver.setSetting(setting);
    impl_->wakeUp();
}

ReceivePathSetting DriveSimulator::receivePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->receiver.setting();
}

void DriveSimulator::setSilent(bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.faults.silent = silent;
}

void DriveSimulator::setSilentEveryNth(int n) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.setSilentEveryNth(std::max(0, n));
}

void DriveSimulator::setDoubleAnswer(bool twice) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.faults.doubleAnswer = twice;
}

void DriveSimulator::setLateAnswerMs(int ms) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.faults.lateMs = std::max(0, ms);
}

void DriveSimulator::sendNoise(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(impl_->mutex);
    const std::int64_t now = monotonicMicroseconds();
    for (auto b : bytes) impl_->wires.fromDrive(now, b);
    impl_->wakeUp();
}

void DriveSimulator::setEchoWrites(bool echo) {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.faults.echoWrites = echo;
}

void DriveSimulator::clearLineFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->firmware.faults = LineFaults{};
}

void DriveSimulator::dropLine() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running || impl_->dropped) return;
    impl_->closeLine();
    impl_->dropped = true;
    impl_->say("line dropped");
    impl_->wakeUp();
}

bool DriveSimulator::restoreLine(std::string* error) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running || !impl_->dropped) return true;
    if (!impl_->openLine(error)) return false;
    impl_->say("line back on " + impl_->line.slavePath());
    impl_->wakeUp();
    return true;
}

bool DriveSimulator::lineDropped() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dropped;
}

std::vector<TraceEntry> DriveSimulator::trace() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->traceEntries;
}

void DriveSimulator::clearTrace() {
    std::lock_guard lock(impl_->mutex);
    impl_->traceEntries.clear();
}

int DriveSimulator::directionChangeWarnings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.directionChangeWarnings();
}

bool DriveSimulator::lineSettingsOk() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->settings.matchesDrive();
}

std::vector<std::string> DriveSimulator::messages() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->messageLog;
}

std::string DriveSimulator::statusText() const {
    std::lock_guard lock(impl_->mutex);
    const DriveModel& m = impl_->model;
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << "drive " << (m.responsive() ? (m.on() ? "on" : "off") : "restarting")
        << ", " << m.frequencyHz() << " Hz, " << static_cast<int>(m.currentMilliamps()) << " mA, heatsink "
        << m.heatsinkTemperature() << ", line " << (impl_->dropped ? "dropped" : impl_->settings.text())
        << ", receive path " << impl_->receiver.setting().text()
        << ", direction warnings " << m.directionChangeWarnings();
    for (int row = 0; row < 8; ++row) {
        out << '\n';
        for (int col = 0; col < 8; ++col) {
            const int a = row * 8 + col;
            out << (col ? "  " : "") << (a < 10 ? " " : "") << a << ':';
            const int v = m.read(a);
            out << (v < 10 ? "  " : v < 100 ? " " : "") << v;
        }
    }
    return out.str();
}

} // namespace kestra::sim
