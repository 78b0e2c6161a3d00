/*
 * Runs the simulated drive and its line on a clock that moves when the caller gives a time.
 * fromProgram and toProgram both go through advance, which visits each line event and 10 ms model
 * tick in time order and lets step do the work due there. Program bytes go from the wires to the
 * firmware; the drive's bytes and noise go from the wires through the receive path into readable_,
 * which toProgram empties. Both directions are traced, with counters that tie each answer to the
 * program byte it belongs to. The setters change the model, firmware or receiver in place, without
 * advancing the clock.
 */
#include "simulator/simulated_drive.h"

#include "simulator/command_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ios>
#include <sstream>

namespace kestra::sim {
namespace {

constexpr std::int64_t TickUs = 10000; // model step
constexpr double TickSeconds = TickUs / 1e6;

std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b)
{
    // Empty means nothing is due, so the other time stands, even when that is empty too.
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// One generator per use, from the drive's seed; the receive path keeps the
// seed itself, as before the others were there.
std::uint32_t derivedSeed(std::uint32_t seed, std::uint32_t use)
{
    // The same seed and use give the same result, so a run can be repeated, while the noise and
    // firmware draws stay apart.
    std::seed_seq sequence{seed, use};
    std::uint32_t out = 0;
    sequence.generate(&out, &out + 1);
    return out;
}

std::string numberText(double value)
{
    // Default stream formatting drops trailing zeros: 2.5 stays "2.5", where std::to_string would
    // give "2.500000".
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

// Members are built in the order the class declares them, so model_ and wires_ must stay ahead of
// firmware_, which is handed both.
SimulatedDrive::SimulatedDrive(SimulatorOptions options, std::uint32_t seed)
    : options_(std::move(options)),
      firmware_(model_, wires_, derivedSeed(seed, 1)),
      receiver_(seed),
      noiseRandom_(derivedSeed(seed, 2))
{
    firmware_.latencyMs = std::max(0, options_.latencyMs);
    firmware_.faults.echoWrites = options_.echoWrites;
    firmware_.faults.echoDelayMs = std::max(0, options_.echoDelayMs);
    receiver_.setSetting(options_.receivePath);
}

void SimulatedDrive::say(const std::string& text)
{
    // Logged even when quiet, which silences stderr alone.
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
    // Flushed line by line, so the file can be followed while the simulator runs.
    if (traceFile_.is_open())
        traceFile_ << formatTraceLine(entry) << '\n' << std::flush;
}

void SimulatedDrive::record(const AnswerEntry& entry)
{
    if (traceFile_.is_open())
        traceFile_ << formatAnswerLine(entry) << '\n' << std::flush;
    // The file has the index as counted from the start; the kept copy counts from the last
    // clearTrace. With 10 bytes cleared, index 12 is kept as 2 and index 9 as -1.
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
        // Counted before the line settings are applied, so a byte the drive cannot make out still
        // uses up its index and later answers keep naming the right byte.
        const int index = rxReceived_++;
        const auto seen = seenByDrive(r->value, settings_);
        if (!seen)
            continue;
        if (const auto read = firmware_.receive(*seen, r->us))
            record(AnswerEntry{r->us, index, read->address, read->value});
    }
    while (nextNoiseUs_ && *nextNoiseUs_ <= us) {
        const std::int64_t at = *nextNoiseUs_;
        if (!dropped_) // unplugged: no wire to pick anything up
            sendRandomBurst(at);
        // The next gap runs from this burst's own time, not from us, and is drawn while unplugged
        // too, so noise resumes once the line is back.
        nextNoiseUs_ = at + noiseGapUs();
    }
    while (auto b = wires_.sent(us))
        receiver_.arrive(b->us, b->value, b->unasked);
    for (const auto& b : receiver_.delivered(us)) {
        // The trace takes the byte as it was on the line; the program gets what its settings make
        // of it, which may be nothing. The unasked mark goes no further than the trace.
        record(TraceEntry{b.us, false, b.value, b.unasked});
        if (auto seen = seenByProgram(b.value, settings_))
            readable_.push_back({b.us, *seen});
    }
    // Ticks come last, so bytes due at the same time as a tick are handled before the model moves.
    while (nextTickUs_ <= us) {
        model_.advance(TickSeconds);
        nextTickUs_ += TickUs;
    }
    sayEvents();
}

void SimulatedDrive::advance(std::int64_t nowUs)
{
    if (!nowUs_) {
        // The first time given is the start of the model's clock. Ticking from 0 instead would run
        // 100000 steps first if the caller's clock began at 1000 seconds.
        nextTickUs_ = nowUs;
        if (nextNoiseUs_) // set before the clock was known: its gap counts from here
            *nextNoiseUs_ += nowUs;
    }
    if (nowUs_ && nowUs < *nowUs_)
        nowUs = *nowUs_; // the clock never runs backwards
    for (;;) {
        // Going from event to event, not straight to nowUs, lets each byte meet the model as it
        // was at that byte's time. There is always a next tick, so the loop ends on the time test.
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
    // Uses *nowUs_ rather than us, since advance may have raised an earlier time. The trace entry
    // and rxHandedOver_ must go together: answers are matched to program bytes by that count. A
    // byte sent while unplugged gets neither.
    record(TraceEntry{*nowUs_, true, byte});
    ++rxHandedOver_;
    wires_.fromProgram(*nowUs_, byte);
}

std::vector<ReceivePath::Byte> SimulatedDrive::toProgram(std::int64_t nowUs)
{
    advance(nowUs);
    std::vector<ReceivePath::Byte> out;
    // The swap leaves readable_ empty, so each byte is returned once.
    out.swap(readable_);
    return out;
}

std::optional<std::int64_t> SimulatedDrive::nextUs() const
{
    // Noise set before the clock began has no time yet: it counts from the first one given.
    return earliest(earliest(wires_.nextUs(), receiver_.nextUs()), nowUs_ ? nextNoiseUs_ : std::nullopt);
}

std::string SimulatedDrive::command(const std::string& line) { return runCommand(*this, line); }

void SimulatedDrive::setRegister(int address, int value)
{
    // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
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
    // Any negative address releases all of them, not just -1.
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
    // Reported at once instead of waiting for the next step to collect the events.
    sayEvents();
}

void SimulatedDrive::setLatencyMs(int ms) { firmware_.latencyMs = std::max(0, ms); }
void SimulatedDrive::setReceivePath(const ReceivePathSetting& setting) { receiver_.setSetting(setting); }
ReceivePathSetting SimulatedDrive::receivePath() const { return receiver_.setting(); }

void SimulatedDrive::setLineSettings(const LineSettings& settings)
{
    // Passed on before the early return, so the receiver's timeout and trigger level follow the
    // baud rate on each call. The text comparison just keeps a repeated setting from repeating the
    // message.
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
    // Turning silence on leaves an every-nth setting in place; turning it off ends both.
    if (!silent)
        firmware_.setSilentEveryNth(0);
}

void SimulatedDrive::setSilentEveryNth(int n) { firmware_.setSilentEveryNth(std::max(0, n)); }

void SimulatedDrive::setDoubleAnswer(bool twice)
{
    firmware_.faults.doubleAnswer = twice;
    // Drops a gap left by setDoubleAnswerGapMs, so the plain form sends the second byte with no
    // added wait.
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
    // Before any time has been given, the noise is stamped 0.
    for (auto b : bytes)
        wires_.noise(nowUs_.value_or(0), b);
}

void SimulatedDrive::setEchoWrites(bool echo)
{
    firmware_.faults.echoWrites = echo;
    // Clears an earlier delay, so plain echo starts as soon as the byte is received.
    firmware_.faults.echoDelayMs = 0;
}

void SimulatedDrive::setEchoDelayMs(int ms)
{
    firmware_.faults.echoWrites = true;
    firmware_.faults.echoDelayMs = std::max(0, ms);
}

std::int64_t SimulatedDrive::noiseGapUs()
{
    // The rate is one over the mean in microseconds: a mean of 200 ms gives 1/200000 and gaps that
    // average 200000 us. A mean of 0 would divide by zero, so gaps are drawn only while noise is
    // on.
    std::exponential_distribution<double> gap(1.0 / (randomNoise_.meanMs * 1000.0));
    return std::llround(gap(noiseRandom_));
}

void SimulatedDrive::sendRandomBurst(std::int64_t us)
{
    std::uniform_int_distribution<int> length(1, std::max(1, randomNoise_.burst));
    std::uniform_int_distribution<int> value(0, 255);
    // The length is drawn once, evenly from 1 to burst. A fixed byte value, if set, is repeated
    // for the whole burst; otherwise each byte is drawn anew.
    for (int n = length(noiseRandom_); n > 0; --n)
        wires_.noise(us, randomNoise_.byte ? *randomNoise_.byte : static_cast<std::uint8_t>(value(noiseRandom_)));
}

void SimulatedDrive::setRandomNoise(const RandomNoise& noise)
{
    randomNoise_ = noise;
    randomNoise_.meanMs = std::clamp(noise.meanMs, 0, RandomNoise::LongestMeanMs);
    randomNoise_.burst = std::clamp(noise.burst, 1, RandomNoise::LongestBurst);
    // A burst scheduled under the old setting is dropped and the new gap counts from now. With no
    // clock yet the bare gap is stored: 150000 becomes 2150000 when advance is first given
    // 2000000.
    nextNoiseUs_.reset();
    if (randomNoise_.on())
        nextNoiseUs_ = nowUs_.value_or(0) + noiseGapUs();
}

void SimulatedDrive::setRepeatAnswer(int everyNth, int ms)
{
    firmware_.setRepeat(std::max(0, everyNth), std::max(0, ms));
}

void SimulatedDrive::setLatencySpread(int minMs, int maxMs)
{
    // The upper end is settled first because std::clamp needs its low bound no higher than its
    // high one. A reversed pair such as 40 and 27 ends as 27 to 27.
    maxMs = std::max(0, maxMs);
    firmware_.faults.spreadMinMs = std::clamp(minMs, 0, maxMs);
    firmware_.faults.spreadMaxMs = maxMs;
}

void SimulatedDrive::setDecelerationLimit(double hzPerSecond) { model_.setDecelerationLimit(hzPerSecond); }

void SimulatedDrive::clearLineFaults()
{
    // Echo goes too, even when the start options turned it on. The base latency and the receive
    // path are not faults and keep their values.
    firmware_.faults = LineFaults{};
    firmware_.setSilentEveryNth(0);
    firmware_.setOutlier(0, 0);
    firmware_.setRepeat(0, 0);
    firmware_.setLatencySchedule({}, std::nullopt);
    setRandomNoise({});
    model_.setDecelerationLimit(0);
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
    // Skips the lost bytes' indexes. With 20 handed over and 18 received, the next byte after the
    // line returns is number 20 in the trace; without this its answer would name 18.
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
    // Bytes still on their way to the drive count as cleared, so their answers get negative
    // indexes.
    rxCleared_ = rxHandedOver_;
}

bool SimulatedDrive::openTrace(const std::string& path, std::string* error)
{
    // Opening a stream that already has a file fails, so the old one is closed first. Closing with
    // no file open sets the fail bit, but a successful open clears it, so the test below reflects
    // this open alone.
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
        << ", direction warnings " << m.directionChangeWarnings() << "\nfaults: " << faultsText();
    for (int row = 0; row < 8; ++row) {
        out << '\n';
        for (int col = 0; col < 8; ++col) {
            // Eight registers to a row, so row 2, column 3 is address 19. Addresses are padded to
            // two places and values to three to keep the columns straight.
            const int a = row * 8 + col;
            out << (col ? "  " : "") << (a < 10 ? " " : "") << a << ':';
            const int v = m.read(a);
            out << (v < 10 ? "  " : v < 100 ? " " : "") << v;
        }
    }
    return out.str();
}

std::string SimulatedDrive::faultsText() const
{
    const LineFaults& f = firmware_.faults;
    std::vector<std::string> on;
    auto ms = [](int v) { return std::to_string(v); }; // a count or ms, as the command takes it
    if (f.silent)
        on.push_back("silent on");
    if (f.silentEveryNth > 0)
        on.push_back("silent every " + ms(f.silentEveryNth));
    if (f.doubleAnswer)
        on.push_back(f.doubleGapMs > 0 ? "double " + ms(f.doubleGapMs) : "double on");
    if (f.lateMs > 0)
        on.push_back("late " + ms(f.lateMs));
    if (f.outlierEveryNth > 0)
        on.push_back("outlier " + ms(f.outlierEveryNth) + " " + ms(f.outlierMs));
    if (f.busy)
        on.push_back("busy on");
    // Steps of 3 reads at 20 ms and 2 at 50 ms, then 10 ms, read "schedule 3:20,2:50,10". A final
    // latency with no steps is shown by itself.
    if (!f.latencySchedule.empty() || f.latencyAfterSchedule) {
        std::string steps;
        for (const auto& [reads, latency] : f.latencySchedule)
            steps += (steps.empty() ? "" : ",") + ms(reads) + ":" + ms(latency);
        if (f.latencyAfterSchedule)
            steps += (steps.empty() ? "" : ",") + ms(*f.latencyAfterSchedule);
        on.push_back("schedule " + steps);
    }
    if (f.echoWrites)
        on.push_back(f.echoDelayMs > 0 ? "echo " + ms(f.echoDelayMs) : "echo on");
    if (randomNoise_.on())
        on.push_back(randomNoise_.text());
    // Every read is the short form, "repeat 30"; every fourth is "repeat every 4 30".
    if (f.repeatEveryNth == 1)
        on.push_back("repeat " + ms(f.repeatMs));
    else if (f.repeatEveryNth > 1)
        on.push_back("repeat every " + ms(f.repeatEveryNth) + " " + ms(f.repeatMs));
    // The upper end alone tells whether the spread is on, as a lower end of 0 is a valid setting.
    if (f.spreadMaxMs > 0)
        on.push_back("spread " + ms(f.spreadMinMs) + " " + ms(f.spreadMaxMs));
    if (model_.decelerationLimit() > 0.0)
        on.push_back("decel " + numberText(model_.decelerationLimit()));
    std::string text;
    for (const auto& t : on)
        text += (text.empty() ? "" : ", ") + t;
    return text.empty() ? "none" : text;
}

} // namespace kestra::sim
