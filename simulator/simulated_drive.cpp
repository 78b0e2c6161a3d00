#include "simulator/simulated_drive.h"

#include "simulator/command_interpreter.h"

#include <algorithm>
#include <cstdio>
#include <ios>
#include <sstream>

namespace kestra::sim {
namespace {

constexpr std::int64_t TickUs = 10000; // model step
constexpr double TickSeconds = TickUs / 1e6;

std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

} // namespace

SimulatedDrive::SimulatedDrive(SimulatorOptions options, std::uint32_t seed)
    : options_(std::move(options)), receiver_(seed)
{
    firmware_.latencyMs = std::max(0, options_.latencyMs);
    firmware_.faults.echoWrites = options_.echoWrites;
    firmware_.faults.echoDelayMs = std::max(0, options_.echoDelayMs);
    receiver_.setSetting(options_.receivePath);
}

void SimulatedDrive::say(const std::string& text)
{
    messageLog_.push_back(text);
    if (!options_.quiet) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

void SimulatedDrive::sayEvents()
{
    for (const auto& e : model_.takeEvents())
        say(e);
}

void SimulatedDrive::record(const TraceEntry& entry)
{
    traceEntries_.push_back(entry);
    if (traceFile_.is_open())
        traceFile_ << formatTraceLine(entry) << '\n' << std::flush;
}

void SimulatedDrive::record(const AnswerEntry& entry)
{
    if (traceFile_.is_open())
        traceFile_ << formatAnswerLine(entry) << '\n' << std::flush;
    AnswerEntry kept = entry;
    kept.rxIndex -= rxCleared_;
    answerEntries_.push_back(kept);
}

// Everything due at us, in the order the line does it: the drive takes what
// it received, drive bytes reach the program's receiver, the receiver hands
// bytes over, the model steps.
void SimulatedDrive::step(std::int64_t us)
{
    while (auto r = wires_.received(us)) {
        const int index = rxReceived_++;
        const auto seen = seenByDrive(r->value, settings_);
        if (!seen)
            continue;
        if (const auto read = firmware_.receive(*seen, r->us))
            record(AnswerEntry{r->us, index, read->address, read->value});
    }
    while (auto b = wires_.sent(us))
        receiver_.arrive(b->us, b->value, b->unasked);
    for (const auto& b : receiver_.delivered(us)) {
        record(TraceEntry{b.us, false, b.value, b.unasked});
        if (auto seen = seenByProgram(b.value, settings_))
            readable_.push_back({b.us, *seen});
    }
    while (nextTickUs_ <= us) {
        model_.advance(TickSeconds);
        nextTickUs_ += TickUs;
    }
    sayEvents();
}

void SimulatedDrive::advance(std::int64_t nowUs)
{
    if (!nowUs_)
        nextTickUs_ = nowUs;
    if (nowUs_ && nowUs < *nowUs_)
        nowUs = *nowUs_; // the clock never runs backwards
    for (;;) {
        const std::int64_t next = earliest(nextUs(), nextTickUs_).value_or(nextTickUs_);
        if (next > nowUs)
            break;
        step(next);
    }
    nowUs_ = nowUs;
}

void SimulatedDrive::fromProgram(std::int64_t us, std::uint8_t byte)
{
    advance(us);
    if (dropped_)
        return; // unplugged: the byte goes nowhere
    record(TraceEntry{*nowUs_, true, byte});
    ++rxHandedOver_;
    wires_.fromProgram(*nowUs_, byte);
}

std::vector<ReceivePath::Byte> SimulatedDrive::toProgram(std::int64_t nowUs)
{
    advance(nowUs);
    std::vector<ReceivePath::Byte> out;
    out.swap(readable_);
    return out;
}

std::optional<std::int64_t> SimulatedDrive::nextUs() const { return earliest(wires_.nextUs(), receiver_.nextUs()); }

std::string SimulatedDrive::command(const std::string& line) { return runCommand(*this, line); }

void SimulatedDrive::setRegister(int address, int value)
{
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    if (address == 2)
        model_.setStatusByte(byte);
    else if (DriveModel::derived(address))
        model_.pin(address, byte);
    else
        model_.write(address, byte);
    sayEvents();
}

int SimulatedDrive::registerValue(int address) const { return model_.read(address); }

void SimulatedDrive::releaseRegister(int address)
{
    if (address < 0)
        model_.releaseAll();
    else
        model_.release(address);
}

void SimulatedDrive::setStatusBit(int bit, bool set) { model_.setStatusBit(bit, set); }
void SimulatedDrive::setHeatsinkRaw(int raw) { model_.setHeatsinkRaw(raw); }

void SimulatedDrive::powerCycle()
{
    model_.powerCycle();
    sayEvents();
}

void SimulatedDrive::setLatencyMs(int ms) { firmware_.latencyMs = std::max(0, ms); }
void SimulatedDrive::setReceivePath(const ReceivePathSetting& setting) { receiver_.setSetting(setting); }
ReceivePathSetting SimulatedDrive::receivePath() const { return receiver_.setting(); }

void SimulatedDrive::setLineSettings(const LineSettings& settings)
{
    receiver_.setBaud(settings.baud);
    const std::string before = settings_.text();
    settings_ = settings;
    if (settings_.text() == before)
        return;
    if (settings_.matchesDrive())
        say("line settings are 2400 8N1 again");
    else
        say("warning: the port is set to " + settings_.text() +
            "; the drive talks 2400 8N1, so bytes are garbled or lost");
}

bool SimulatedDrive::lineSettingsOk() const { return settings_.matchesDrive(); }
std::string SimulatedDrive::lineSettingsText() const { return settings_.text(); }

void SimulatedDrive::setSilent(bool silent)
{
    firmware_.faults.silent = silent;
    if (!silent)
        firmware_.setSilentEveryNth(0);
}

void SimulatedDrive::setSilentEveryNth(int n) { firmware_.setSilentEveryNth(std::max(0, n)); }

void SimulatedDrive::setDoubleAnswer(bool twice)
{
    firmware_.faults.doubleAnswer = twice;
    firmware_.faults.doubleGapMs = 0;
}

void SimulatedDrive::setDoubleAnswerGapMs(int ms)
{
    firmware_.faults.doubleAnswer = true;
    firmware_.faults.doubleGapMs = std::max(0, ms);
}

void SimulatedDrive::setLateAnswerMs(int ms) { firmware_.faults.lateMs = std::max(0, ms); }
void SimulatedDrive::setOutlier(int everyNth, int ms) { firmware_.setOutlier(std::max(0, everyNth), std::max(0, ms)); }
void SimulatedDrive::setBusy(bool busy) { firmware_.faults.busy = busy; }

void SimulatedDrive::setLatencySchedule(const std::vector<std::pair<int, int>>& steps, std::optional<int> after)
{
    firmware_.setLatencySchedule(steps, after);
}

void SimulatedDrive::sendNoise(const std::vector<std::uint8_t>& bytes)
{
    if (dropped_)
        return;
    for (auto b : bytes)
        wires_.noise(nowUs_.value_or(0), b);
}

void SimulatedDrive::setEchoWrites(bool echo)
{
    firmware_.faults.echoWrites = echo;
    firmware_.faults.echoDelayMs = 0;
}

void SimulatedDrive::setEchoDelayMs(int ms)
{
    firmware_.faults.echoWrites = true;
    firmware_.faults.echoDelayMs = std::max(0, ms);
}

void SimulatedDrive::clearLineFaults()
{
    firmware_.faults = LineFaults{};
    firmware_.setSilentEveryNth(0);
    firmware_.setOutlier(0, 0);
    firmware_.setLatencySchedule({}, std::nullopt);
}

void SimulatedDrive::dropLine()
{
    if (dropped_)
        return;
    dropped_ = true;
    wires_.clear();
    receiver_.clear();
    firmware_.reset();
    readable_.clear();
    rxReceived_ = rxHandedOver_; // what was on its way to the drive is lost
    say("line dropped");
}

void SimulatedDrive::restoreLine(const std::string& where)
{
    if (!dropped_)
        return;
    dropped_ = false;
    say(where.empty() ? "line back" : "line back on " + where);
}

void SimulatedDrive::clearTrace()
{
    traceEntries_.clear();
    answerEntries_.clear();
    rxCleared_ = rxHandedOver_;
}

bool SimulatedDrive::openTrace(const std::string& path, std::string* error)
{
    traceFile_.close();
    traceFile_.open(path, std::ios::out | std::ios::trunc);
    if (traceFile_)
        return true;
    if (error)
        *error = "cannot write trace file " + path;
    return false;
}

void SimulatedDrive::closeTrace() { traceFile_.close(); }

int SimulatedDrive::directionChangeWarnings() const { return model_.directionChangeWarnings(); }

std::string SimulatedDrive::statusText() const
{
    const DriveModel& m = model_;
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << "drive " << (m.responsive() ? (m.on() ? "on" : "off") : "restarting") << ", " << m.frequencyHz() << " Hz, "
        << static_cast<int>(m.currentMilliamps()) << " mA, heatsink " << m.heatsinkTemperature() << ", line "
        << (dropped_ ? "dropped" : settings_.text()) << ", receive path " << receiver_.setting().text()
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
