/*
 * Connects a SimulatedDrive to a pseudo-terminal in real time. The serving thread passes what the
 * program wrote to the drive, writes back the bytes that have fallen due, and sleeps until the
 * next one is due, a descriptor is ready or the model step is over. One mutex guards the drive,
 * the line and the run flags; the thread gives it up only around its sleep, which is when the
 * public calls get in. start() opens trace, wake-up pipe and line before launching the thread, and
 * stop() joins the thread before closing them.
 */
#include "simulator/drive_simulator.h"

#include "simulator/command_interpreter.h"
#include "simulator/line_settings.h"
#include "simulator/pty_line.h"
#include "simulator/simulated_drive.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace kestra::sim {
namespace {

// The model's state is read from other threads, so the thread wakes at least this often to keep it current.
constexpr std::int64_t ModelStepUs = 10000;

} // namespace

// Everything the thread and the public calls share. The helper methods do not lock: their callers
// must already hold the mutex.
struct DriveSimulator::Impl {
    explicit Impl(SimulatorOptions o) : options(std::move(o)), drive(options, std::random_device{}()) {}

    // Must stay declared ahead of drive: members are initialised in this order, and drive is built
    // from options after the argument has been moved from.
    SimulatorOptions options;
    mutable std::mutex mutex;
    SimulatedDrive drive;
    PtyLine line;
    std::string linkedTarget; // the slave the link points at, while it does
    std::thread thread;
    bool running = false;
    bool stopRequested = false;
    // Read end, then write end of a non-blocking pipe; both are -1 while the simulator is stopped.
    int wake[2] = {-1, -1};

    // The byte stays in the pipe until it is read, so a wake-up sent just before the thread enters
    // ppoll() still ends that sleep. If the pipe is full the write fails, but the bytes already in
    // it do the same job.
    void wakeUp()
    {
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(wake[1], &c, 1);
        }
    }

    // Called on every pass, because poll() does not report a change of terminal settings. If they
    // cannot be read, the drive keeps the ones it had.
    void refreshSettings()
    {
        if (!line.isOpen())
            return;
        if (auto s = readLineSettings(line.slaveFd()))
            drive.setLineSettings(*s);
    }

    void takeIncoming(std::int64_t now)
    {
        if (!line.isOpen())
            return;
        std::uint8_t buf[256];
        // Reads until nothing is left, so the master must be non-blocking; otherwise the thread
        // would wait here with the mutex held. Bytes taken in one pass share the same time stamp.
        for (;;) {
            const ssize_t n = ::read(line.masterFd(), buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i)
                drive.fromProgram(now, buf[i]);
        }
    }

    void deliver(std::int64_t now)
    {
        // Bytes handed over together are written together, as a receiver reports them in one go.
        std::vector<std::uint8_t> readable;
        // Asked even while the line is closed, so that the drive's time goes on; bytes that fall
        // due then are discarded.
        for (const auto& b : drive.toProgram(now))
            readable.push_back(b.value);
        if (!readable.empty() && line.isOpen()) [[maybe_unused]]
            const auto n = ::write(line.masterFd(), readable.data(), readable.size());
    }

    void serve()
    {
        std::unique_lock lock(mutex);
        while (!stopRequested) {
            const std::int64_t now = monotonicMicroseconds();
            refreshSettings();
            takeIncoming(now);
            deliver(now);
            // With the next byte due in 4 ms the thread sleeps 4 ms; with none due, or one due in
            // 50 ms, it sleeps 10 ms.
            const std::int64_t deadline = std::min(now + ModelStepUs, drive.nextUs().value_or(now + ModelStepUs));

            // Built anew on each pass while the lock is held, since dropLine() and restoreLine()
            // can change the master descriptor. With the line closed only the pipe is watched, and
            // the timeout keeps the model going.
            pollfd fds[2] = {{wake[0], POLLIN, 0}, {line.masterFd(), POLLIN, 0}};
            const nfds_t count = line.isOpen() ? 2 : 1;
            // The time this pass has taken is subtracted, and a deadline already past becomes 0,
            // as ppoll() rejects a negative timeout. 4500 us turns into 0 s and 4500000 ns.
            const std::int64_t waitUs = std::max<std::int64_t>(0, deadline - monotonicMicroseconds());
            const timespec timeout{static_cast<time_t>(waitUs / 1000000), static_cast<long>((waitUs % 1000000) * 1000)};
            lock.unlock();
            // The result is not needed: whatever ended the sleep, the next pass does all the work.
            ppoll(fds, count, &timeout, nullptr);
            char drain[64];
            // An undrained byte would make every later ppoll() return at once. No request is lost
            // by draining before locking: callers change the drive first and send the byte second,
            // so the next pass sees the change.
            while (::read(wake[0], drain, sizeof drain) > 0) {}
            lock.lock();
        }
    }

    // Used for the first opening and for restoring a dropped line. If the link cannot be made, the
    // terminal is closed again, so false means no line is open.
    bool openLine(std::string* error)
    {
        if (!line.open(error))
            return false;
        if (!options.linkPath.empty()) {
            if (!DeviceLink::point(options.linkPath, line.slavePath(), error)) {
                line.close();
                return false;
            }
            linkedTarget = line.slavePath();
        }
        drive.restoreLine(line.slavePath());
        refreshSettings();
        return true;
    }

    // When stop() follows dropLine() this runs a second time; linkedTarget is empty by then, so
    // the link is not removed again.
    void closeLine()
    {
        if (!linkedTarget.empty())
            DeviceLink::remove(options.linkPath, linkedTarget);
        linkedTarget.clear();
        line.close();
    }
};

DriveSimulator::DriveSimulator(SimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DriveSimulator::~DriveSimulator() { stop(); }

// Returns true without doing anything if already running. Each failure undoes the steps before it,
// so start() can be tried again.
bool DriveSimulator::start(std::string* error)
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->running)
        return true;
    if (!impl_->options.tracePath.empty() && !impl_->drive.openTrace(impl_->options.tracePath, error))
        return false;
    if (pipe2(impl_->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = "cannot make the wake-up pipe";
        impl_->drive.closeTrace();
        return false;
    }
    if (!impl_->openLine(error)) {
        impl_->drive.closeTrace();
        ::close(impl_->wake[0]);
        ::close(impl_->wake[1]);
        impl_->wake[0] = impl_->wake[1] = -1;
        return false;
    }
    impl_->deliver(monotonicMicroseconds()); // the model's clock starts now
    impl_->stopRequested = false;
    impl_->running = true;
    // The new thread blocks on the mutex until this function returns, so it begins with the state
    // fully set up.
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void DriveSimulator::stop()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->running)
            return;
        impl_->stopRequested = true;
        impl_->wakeUp();
    }
    // Joined without the mutex, because serve() must take it again to see stopRequested; holding
    // it here would deadlock. The descriptors are closed afterwards, when the thread no longer
    // polls them.
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->closeLine();
    ::close(impl_->wake[0]);
    ::close(impl_->wake[1]);
    impl_->wake[0] = impl_->wake[1] = -1;
    impl_->drive.closeTrace();
    impl_->running = false;
}

std::string DriveSimulator::devicePath() const
{
    std::lock_guard lock(impl_->mutex);
    // A link gives the program one path that holds across dropLine() and restoreLine(), while the
    // slave's own path may differ after each opening.
    return impl_->options.linkPath.empty() ? impl_->line.slavePath() : impl_->options.linkPath;
}

// Takes no lock itself: the mutex is not recursive, and the public methods that runCommand() calls
// lock it on their own.
std::string DriveSimulator::command(const std::string& line) { return runCommand(*this, line); }

// Each call below is one step of the drive under the lock; those that change
// what the line does next wake the thread so it recomputes its deadline.
template <class F>
static auto locked(std::mutex& m, F f)
{
    // The auto return types drop references, so callers get their own copy, made before the lock
    // is released.
    std::lock_guard lock(m);
    return f();
}

void DriveSimulator::setRegister(int address, int value)
{
    // No wake-up is sent: the thread's next pass, about 10 ms away at most, works with the new
    // value.
    locked(impl_->mutex, [&] { impl_->drive.setRegister(address, value); });
}
int DriveSimulator::registerValue(int address) const
{
    return locked(impl_->mutex, [&] { return impl_->drive.registerValue(address); });
}
void DriveSimulator::releaseRegister(int address)
{
    locked(impl_->mutex, [&] { impl_->drive.releaseRegister(address); });
}
void DriveSimulator::setStatusBit(int bit, bool set)
{
    locked(impl_->mutex, [&] { impl_->drive.setStatusBit(bit, set); });
}
void DriveSimulator::setHeatsinkRaw(int raw)
{
    locked(impl_->mutex, [&] { impl_->drive.setHeatsinkRaw(raw); });
}
void DriveSimulator::powerCycle()
{
    locked(impl_->mutex, [&] { impl_->drive.powerCycle(); });
}
void DriveSimulator::setLatencyMs(int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setLatencyMs(ms); });
}
void DriveSimulator::setReceivePath(const ReceivePathSetting& setting)
{
    locked(impl_->mutex, [&] {
        impl_->drive.setReceivePath(setting);
        // The new setting may bring the next byte forward, ahead of the deadline the thread is
        // sleeping towards.
        impl_->wakeUp();
    });
}
ReceivePathSetting DriveSimulator::receivePath() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.receivePath(); });
}
void DriveSimulator::setSilent(bool silent)
{
    locked(impl_->mutex, [&] { impl_->drive.setSilent(silent); });
}
void DriveSimulator::setSilentEveryNth(int n)
{
    locked(impl_->mutex, [&] { impl_->drive.setSilentEveryNth(n); });
}
void DriveSimulator::setDoubleAnswer(bool twice)
{
    locked(impl_->mutex, [&] { impl_->drive.setDoubleAnswer(twice); });
}
void DriveSimulator::setDoubleAnswerGapMs(int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setDoubleAnswerGapMs(ms); });
}
void DriveSimulator::setLateAnswerMs(int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setLateAnswerMs(ms); });
}
void DriveSimulator::setOutlier(int everyNth, int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setOutlier(everyNth, ms); });
}
void DriveSimulator::setBusy(bool busy)
{
    locked(impl_->mutex, [&] { impl_->drive.setBusy(busy); });
}
void DriveSimulator::setLatencySchedule(const std::vector<std::pair<int, int>>& steps, std::optional<int> after)
{
    locked(impl_->mutex, [&] { impl_->drive.setLatencySchedule(steps, after); });
}
void DriveSimulator::sendNoise(const std::vector<std::uint8_t>& bytes)
{
    locked(impl_->mutex, [&] {
        // Runs under the same lock as sendNoise(), so no pass of the thread can slip in between
        // bringing the drive up to now and queuing the noise.
        impl_->deliver(monotonicMicroseconds()); // noise goes out from now, not from the last wake-up
        impl_->drive.sendNoise(bytes);
        impl_->wakeUp();
    });
}
void DriveSimulator::setEchoWrites(bool echo)
{
    locked(impl_->mutex, [&] { impl_->drive.setEchoWrites(echo); });
}
void DriveSimulator::setEchoDelayMs(int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setEchoDelayMs(ms); });
}
void DriveSimulator::setRandomNoise(const RandomNoise& noise)
{
    locked(impl_->mutex, [&] {
        impl_->deliver(monotonicMicroseconds()); // the first gap counts from now, not from the last wake-up
        impl_->drive.setRandomNoise(noise);
        impl_->wakeUp();
    });
}
void DriveSimulator::setRepeatAnswer(int everyNth, int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setRepeatAnswer(everyNth, ms); });
}
void DriveSimulator::setRepeatAnswerMs(int ms)
{
    locked(impl_->mutex, [&] { impl_->drive.setRepeatAnswerMs(ms); });
}
void DriveSimulator::setLatencySpread(int minMs, int maxMs)
{
    locked(impl_->mutex, [&] { impl_->drive.setLatencySpread(minMs, maxMs); });
}
void DriveSimulator::setDecelerationLimit(double hzPerSecond)
{
    locked(impl_->mutex, [&] { impl_->drive.setDecelerationLimit(hzPerSecond); });
}
void DriveSimulator::clearLineFaults()
{
    locked(impl_->mutex, [&] { impl_->drive.clearLineFaults(); });
}

// Does nothing if stopped or already dropped. The thread and the model run on without a line; the
// wake-up gets the thread out of its wait on the closed descriptor.
void DriveSimulator::dropLine()
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running || impl_->drive.lineDropped())
        return;
    impl_->closeLine();
    impl_->drive.dropLine();
    impl_->wakeUp();
}

// True also when there was nothing to restore, even on a stopped simulator. After a failure the
// drive still counts as dropped, so the call can be repeated.
bool DriveSimulator::restoreLine(std::string* error)
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->running || !impl_->drive.lineDropped())
        return true;
    if (!impl_->openLine(error))
        return false;
    // Without this, the new master would not be watched until the current sleep runs out.
    impl_->wakeUp();
    return true;
}

bool DriveSimulator::lineDropped() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.lineDropped(); });
}

std::vector<TraceEntry> DriveSimulator::trace() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.trace(); });
}
std::vector<AnswerEntry> DriveSimulator::answers() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.answers(); });
}
void DriveSimulator::clearTrace()
{
    locked(impl_->mutex, [&] { impl_->drive.clearTrace(); });
}
int DriveSimulator::directionChangeWarnings() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.directionChangeWarnings(); });
}
bool DriveSimulator::lineSettingsOk() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.lineSettingsOk(); });
}
std::vector<std::string> DriveSimulator::messages() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.messages(); });
}
std::string DriveSimulator::statusText() const
{
    // The whole text is put together under one lock, so its values belong to the same moment.
    return locked(impl_->mutex, [&] { return impl_->drive.statusText(); });
}
std::string DriveSimulator::faultsText() const
{
    return locked(impl_->mutex, [&] { return impl_->drive.faultsText(); });
}

} // namespace kestra::sim
