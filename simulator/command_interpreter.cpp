/*
 * Runs text commands that steer a simulated drive and returns the reply as text. runCommand splits
 * a line at blanks and looks up its first word in a table built once per drive type; the entry
 * found checks its arguments, calls the drive and answers ok, the text asked for, or an error with
 * its usage. Missing and malformed arguments both come back as a fallback or as nothing, so an
 * entry can refuse the command before it touches the drive. commandHelp prints from the same
 * table, so a command is added in one place.
 */
#include "simulator/command_interpreter.h"

#include "simulator/drive_simulator.h"
#include "simulator/simulated_drive.h"

#include <functional>
#include <sstream>
#include <vector>

namespace kestra::sim {
namespace {

// The words of one command line, with the command's name at index 0, so arguments count from 1.
// The readers take any index and report a missing word just as they do a malformed one.
struct Arguments {
    std::vector<std::string> words;
    int number(std::size_t i, int fallback = -1) const
    {
        if (i >= words.size())
            return fallback;
        try {
            std::size_t used = 0;
            // Base 0 takes decimal, hex and octal: 16, 0x10 and 020 all give 16. used tells how
            // far stoi got, so 12ms is refused and not read as 12.
            const int v = std::stoi(words[i], &used, 0);
            return used == words[i].size() ? v : fallback;
        } catch (...) {
            // stoi throws both for a word that holds no number and for one too large for an int;
            // either ends as the fallback.
            return fallback;
        }
    }
    // A decimal number such as 5 or 2.5, nothing when the word is none.
    std::optional<double> decimal(std::size_t i) const
    {
        // Only digits and points get through, which shuts out the signs, exponents, inf and nan
        // that stod would take. 1.2.3 passes here, but stod stops early and used shows it.
        if (i >= words.size() || words[i].find_first_not_of("0123456789.") != std::string::npos)
            return std::nullopt;
        try {
            std::size_t used = 0;
            const double v = std::stod(words[i], &used);
            return used == words[i].size() ? std::optional(v) : std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    bool isWord(std::size_t i, const char* word) const { return i < words.size() && words[i] == word; }
    std::optional<bool> flag(std::size_t i) const
    {
        if (i >= words.size())
            return std::nullopt;
        if (words[i] == "on" || words[i] == "1")
            return true;
        if (words[i] == "off" || words[i] == "0")
            return false;
        return std::nullopt;
    }
};

// One row of the command table. run is handed its own row as the last argument, so an error can
// quote the usage without looking the command up again.
template <class Drive>
struct Command {
    const char* name;
    const char* usage;
    const char* help;
    std::function<std::string(Drive&, const Arguments&, const Command&)> run;
};

// A std::string and not a literal: a lambda that returns Ok in one place and bad(c) in another
// needs both to have the same type for its return type to be deduced.
const std::string Ok = "ok";

template <class Drive>
std::string bad(const Command<Drive>& c)
{
    return std::string("error: usage: ") + c.name + " " + c.usage;
}

// The usage, and what in particular was wrong.
template <class Drive>
std::string bad(const Command<Drive>& c, const std::string& why)
{
    return bad(c) + " (" + why + ")";
}

// The longest delays the line faults take, in ms: far past any wait of the
// program's, short of a test that stalls.
constexpr int LongestFaultMs = 10000;
constexpr double FastestDecelerationLimit = 1000.0; // Hz/s

// "random MEAN_MS [burst N] [byte B]" from word 1 on; the reason when it is not.
std::optional<std::string> parseRandomNoise(const Arguments& a, RandomNoise& noise)
{
    const std::string range = "MEAN_MS is 1-" + std::to_string(RandomNoise::LongestMeanMs);
    noise.meanMs = a.number(2);
    // A missing MEAN_MS reads as -1 and fails the lower limit.
    if (noise.meanMs < 1 || noise.meanMs > RandomNoise::LongestMeanMs)
        return range;
    bool burstGiven = false;
    // Options are pairs of name and number, in either order. In "noise random 50 burst 3 byte 7" i
    // is 3 and then 5. A name without its number reads as -1 and is refused.
    for (std::size_t i = 3; i < a.words.size(); i += 2) {
        if (a.isWord(i, "burst") && !burstGiven) {
            noise.burst = a.number(i + 1);
            if (noise.burst < 1 || noise.burst > RandomNoise::LongestBurst)
                return "burst N is 1-" + std::to_string(RandomNoise::LongestBurst);
            burstGiven = true;
        } else if (a.isWord(i, "byte") && !noise.byte) {
            const int v = a.number(i + 1);
            if (v < 0 || v > 255)
                return std::string("byte B is 0-255");
            noise.byte = static_cast<std::uint8_t>(v);
        } else {
            return "'" + a.words[i] + "' is neither burst N nor byte B, or is given twice";
        }
    }
    return std::nullopt;
}

// The -1 that number() gives for a missing or malformed word lies outside both ranges, so these
// two tests catch it as well.
bool isByte(int v) { return v >= 0 && v <= 255; }
bool isAddress(int v) { return v >= 0 && v <= 63; }

// Shared by the faults that are switched on and off: set is the drive's member function to call
// with the flag in word 1. Words after that one are not looked at.
template <class Drive>
std::string onOff(Drive& s, const Arguments& a, const Command<Drive>& c, void (Drive::*set)(bool))
{
    const auto f = a.flag(1);
    if (!f)
        return bad(c);
    (s.*set)(*f);
    return Ok;
}

// "N:MS,N:MS,...,MS": steps of N reads at MS, then the last MS from then on.
bool parseSchedule(const std::string& text, std::vector<std::pair<int, int>>& steps, std::optional<int>& after)
{
    // getline yields no empty part after a last comma, so "60:9," would pass for "60:9" without
    // this test.
    if (text.empty() || text.back() == ',')
        return false;
    std::istringstream in(text);
    std::vector<std::string> parts;
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    if (parts.empty())
        return false;
    auto number = [](const std::string& t, int& v) {
        // Six digits at most keep stoi within an int, so it cannot throw. The test for empty text
        // refuses a part such as ":5" or "60:".
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 6)
            return false;
        v = std::stoi(t);
        return true;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto colon = parts[i].find(':');
        int reads = 0, ms = 0;
        if (colon == std::string::npos) {
            // Only the last part may lack a colon. "60:9,60:28,9" gives the steps (60, 9) and (60,
            // 28) and sets after to 9; "60:9" gives one step and leaves after unset.
            if (i + 1 != parts.size() || !number(parts[i], ms))
                return false;
            after = ms;
        } else {
            if (!number(parts[i].substr(0, colon), reads) || !number(parts[i].substr(colon + 1), ms) || reads == 0)
                return false;
            steps.emplace_back(reads, ms);
        }
    }
    return true;
}

template <class Drive>
const std::vector<Command<Drive>>& commands()
{
    using Entry = Command<Drive>;
    // Built on the first call for a Drive type and shared by the later ones. The lambdas capture
    // nothing, so what a command changes lives in the drive alone.
    static const std::vector<Entry> table = {
        {"set", "R V",
         "set register R (0-63) to V (0-255) as a write would; registers 0, 1, 12, 16, 27 are held at V until "
         "'release'; register 2 is the status byte",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int r = a.number(1), v = a.number(2);
             if (!isAddress(r) || !isByte(v))
                 return bad(c);
             s.setRegister(r, v);
             return Ok;
         }},
        {"get", "R", "print register R",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int r = a.number(1);
             if (!isAddress(r))
                 return bad(c);
             return std::to_string(s.registerValue(r));
         }},
        {"bit", "N on|off", "set or clear bit N (0-7) of status register 2 (a fault bit latches until reset)",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int n = a.number(1);
             const auto f = a.flag(2);
             if (n < 0 || n > 7 || !f)
                 return bad(c);
             s.setStatusBit(n, *f);
             return Ok;
         }},
        {"release", "R|all", "let register R (or all) follow the model again",
         [](Drive& s, const Arguments& a, const Entry& c) {
             // The word all has to be looked for first, since number() would make it -1, which
             // isAddress refuses. In the call to the drive, -1 stands for all registers.
             if (a.words.size() > 1 && a.words[1] == "all")
                 s.releaseRegister(-1);
             else if (isAddress(a.number(1)))
                 s.releaseRegister(a.number(1));
             else
                 return bad(c);
             return Ok;
         }},
        {"heat", "RAW",
         "set the heatsink to raw temperature RAW (106-151 = 0-100); it then heats and cools as modelled",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int v = a.number(1);
             if (!isByte(v))
                 return bad(c);
             s.setHeatsinkRaw(v);
             return Ok;
         }},
        {"silent", "on|off|every N", "answer no read at all, or every Nth read (N = 0: off); off ends both",
         [](Drive& s, const Arguments& a, const Entry& c) {
             // The word every moves the number to word 2. N = 0 is let through as the way to
             // switch it off, while a missing N reads as -1 and is refused.
             if (a.words.size() > 1 && a.words[1] == "every") {
                 const int n = a.number(2);
                 if (n < 0)
                     return bad(c);
                 s.setSilentEveryNth(n);
                 return Ok;
             }
             return onOff(s, a, c, &Drive::setSilent);
         }},
        {"double", "on|off|MS",
         "answer every read with two bytes: on, back to back; MS (1-20), the second "
         "byte MS ms after the first is out",
         [](Drive& s, const Arguments& a, const Entry& c) {
             // Matched as words and not by flag(), which would also take 1 for on; here 1 is a gap
             // of 1 ms.
             if (a.isWord(1, "on") || a.isWord(1, "off"))
                 return onOff(s, a, c, &Drive::setDoubleAnswer);
             const int v = a.number(1);
             if (v < 1 || v > 20)
                 return bad(c);
             s.setDoubleAnswerGapMs(v);
             return Ok;
         }},
        {"late", "MS", "answer reads MS ms later than the latency (0: off)",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int v = a.number(1);
             if (v < 0)
                 return bad(c);
             s.setLateAnswerMs(v);
             return Ok;
         }},
        {"outlier", "N MS|off", "answer every Nth read MS ms later than the others (N = 0: off)",
         [](Drive& s, const Arguments& a, const Entry& c) {
             if (a.words.size() == 2 && a.words[1] == "off") {
                 s.setOutlier(0, 0);
                 return Ok;
             }
             const int n = a.number(1), ms = a.number(2);
             // Missing words already read as -1; the size test is there to refuse extra ones.
             if (a.words.size() != 3 || n < 0 || ms < 0)
                 return bad(c);
             s.setOutlier(n, ms);
             return Ok;
         }},
        {"busy", "on|off",
         "lose a read that comes while the drive is still sending, or has yet to send, earlier bytes (a late answer, "
         "an echo)",
         [](Drive& s, const Arguments& a, const Entry& c) { return onOff(s, a, c, &Drive::setBusy); }},
        {"schedule", "N:MS,...,MS|off",
         "latency on a schedule: the next N reads at MS ms, then the next step, "
         "then the last MS from then on (60:9,60:28,9; without a last MS, the latency); off: back to the latency",
         [](Drive& s, const Arguments& a, const Entry& c) {
             if (a.words.size() != 2)
                 return bad(c);
             if (a.words[1] == "off") {
                 s.setLatencySchedule({}, std::nullopt);
                 return Ok;
             }
             std::vector<std::pair<int, int>> steps;
             std::optional<int> after;
             // A failed parse may leave some steps behind, so the drive is given the schedule only
             // after the whole text has passed.
             if (!parseSchedule(a.words[1], steps, after))
                 return bad(c);
             s.setLatencySchedule(steps, after);
             return Ok;
         }},
        {"noise", "B [B...]|random MEAN_MS [burst N] [byte B]|off",
         "send the bytes B (0-255) unasked, now; random: unasked bursts from now on at random times, MEAN_MS "
         "(1-600000) ms apart on average (exponential gaps, drawn from the seed), each of 1 to N (1-64, default 1) "
         "bytes back to back, every byte random 0-255 or always B; off (or random off) ends the random noise. "
         "Noise goes out ahead of the drive's bytes due later, through the receive path; the trace marks it ns",
         [](Drive& s, const Arguments& a, const Entry& c) {
             // "random off" has to be caught before the random branch, where off would be refused
             // as a bad MEAN_MS.
             if ((a.words.size() == 2 && a.isWord(1, "off")) ||
                 (a.words.size() == 3 && a.isWord(1, "random") && a.isWord(2, "off"))) {
                 s.setRandomNoise({});
                 return Ok;
             }
             if (a.isWord(1, "random")) {
                 RandomNoise noise;
                 if (const auto why = parseRandomNoise(a, noise))
                     return bad(c, *why);
                 s.setRandomNoise(noise);
                 return Ok;
             }
             std::vector<std::uint8_t> bytes;
             for (std::size_t i = 1; i < a.words.size(); ++i) {
                 // All words are checked before any byte is sent: in "noise 7 300 9" the 300
                 // refuses the command, and the 7 does not go out either.
                 const int v = a.number(i);
                 if (!isByte(v))
                     return bad(c);
                 bytes.push_back(static_cast<std::uint8_t>(v));
             }
             if (bytes.empty())
                 return bad(c);
             s.sendNoise(bytes);
             return Ok;
         }},
        {"echo", "on|off|MS",
         "echo both bytes of every write back to the program: on (or 0), as each is received; "
         "MS (0-10000), each MS ms after it was received. The drive sends its bytes in the order it queued them: "
         "an answer queued while an echo is still to go out follows the echo (with busy on, the read is lost)",
         [](Drive& s, const Arguments& a, const Entry& c) {
             // As with double, a bare 0 or 1 is a delay in ms here, not off or on, so it must not
             // reach flag().
             if (a.isWord(1, "on") || a.isWord(1, "off"))
                 return onOff(s, a, c, &Drive::setEchoWrites);
             const int v = a.number(1);
             if (v < 0 || v > LongestFaultMs)
                 return bad(c);
             s.setEchoDelayMs(v);
             return Ok;
         }},
        {"repeat", "MS|every N MS|off",
         "send every read's answer (every: every Nth read's, N 1 or more) a second time, MS (1-10000) ms after it is "
         "out: a late duplicate, which keeps its place among the drive's bytes as an echo does",
         [](Drive& s, const Arguments& a, const Entry& c) {
             if (a.words.size() == 2 && a.isWord(1, "off")) {
                 s.setRepeatAnswer(0, 0);
                 return Ok;
             }
             const bool every = a.isWord(1, "every");
             // With every, the numbers sit one word further on: "repeat every 3 50" gives n = 3
             // and ms = 50 from four words, "repeat 50" gives n = 1 and ms = 50 from two. Words
             // that are missing read as -1, so the count can be tested afterwards.
             const int n = every ? a.number(2) : 1, ms = a.number(every ? 3 : 1);
             if (a.words.size() != (every ? 4u : 2u))
                 return bad(c);
             if (n < 1)
                 return bad(c, "N is 1 or more");
             if (ms < 1 || ms > LongestFaultMs)
                 return bad(c, "MS is 1-10000");
             s.setRepeatAnswer(n, ms);
             return Ok;
         }},
        {"spread", "MIN_MS MAX_MS|off",
         "answer each read at a latency drawn uniformly from MIN_MS to MAX_MS (0-10000, MAX_MS 1 or more; e.g. 10 27 "
         "as a USB adapter spreads them, 150 240 for a slow drive, 0 250 past the program's give-up), from the seed, "
         "in place of the latency and the schedule; late and outlier add to it",
         [](Drive& s, const Arguments& a, const Entry& c) {
             if (a.words.size() == 2 && a.isWord(1, "off")) {
                 s.setLatencySpread(0, 0);
                 return Ok;
             }
             const int low = a.number(1), high = a.number(2);
             if (a.words.size() != 3 || low < 0 || high < 0)
                 return bad(c);
             // The pair 0, 0 is what off sends to the drive, so a spread must have a MAX_MS of at
             // least 1 to differ from it.
             if (high < 1 || high > LongestFaultMs || low > high)
                 return bad(c, "0 <= MIN_MS <= MAX_MS <= 10000, MAX_MS 1 or more");
             s.setLatencySpread(low, high);
             return Ok;
         }},
        {"decel", "HZ_PER_S|off",
         "let the motor slow down no faster than HZ_PER_S (e.g. 5 or 2.5, up to 1000; 0: off) whatever register 20 "
         "says, switched on or coasting, as a heavy load would; speeding up is as modelled, and registers 12, 0 and 1 "
         "follow the slower motor",
         [](Drive& s, const Arguments& a, const Entry& c) {
             if (a.words.size() != 2)
                 return bad(c);
             if (a.isWord(1, "off")) {
                 s.setDecelerationLimit(0);
                 return Ok;
             }
             const auto v = a.decimal(1);
             // decimal() lets no sign through, so only the upper limit needs a test. 0 is accepted
             // and does the same as off, since both pass 0 on.
             if (!v || *v > FastestDecelerationLimit)
                 return bad(c, "HZ_PER_S is 0-1000");
             s.setDecelerationLimit(*v);
             return Ok;
         }},
        {"normal", "",
         "end every line fault (silent, double, late, outlier, busy, schedule, echo, random noise, repeat, spread) and "
         "the deceleration limit",
         [](Drive& s, const Arguments&, const Entry&) {
             s.clearLineFaults();
             return Ok;
         }},
        {"clear", "", "the same as normal",
         [](Drive& s, const Arguments&, const Entry&) {
             s.clearLineFaults();
             return Ok;
         }},
        {"drop", "", "drop the line as an unplugged adapter: the program sees a hang-up, the link goes away",
         [](Drive& s, const Arguments&, const Entry&) {
             s.dropLine();
             return Ok;
         }},
        {"restore", "", "bring the line back on a new pseudo-terminal, the link pointing at it",
         [](Drive& s, const Arguments&, const Entry&) -> std::string {
             // Decided at compile time for each Drive: where devicePath() exists, restoreLine
             // reports failure with a reason and the reply names the path; otherwise its result is
             // not asked for. In the first case the call comes before error or the path is read.
             if constexpr (requires { s.devicePath(); }) {
                 std::string error;
                 return s.restoreLine(&error) ? "ok " + s.devicePath() : "error: " + error;
             } else {
                 s.restoreLine();
                 return Ok;
             }
         }},
        {"reset", "", "power-cycle the drive: silent for 1 s, then defaults and off",
         [](Drive& s, const Arguments&, const Entry&) {
             s.powerCycle();
             return Ok;
         }},
        {"latency", "MS", "set the answer latency to MS ms",
         [](Drive& s, const Arguments& a, const Entry& c) {
             const int v = a.number(1);
             if (v < 0)
                 return bad(c);
             s.setLatencyMs(v);
             return Ok;
         }},
        {"path", "instant|delay:MS|16550|usb[:MS]",
         "how the program's receiver hands the drive's bytes over: at once, MS ms late, by a 16550's FIFO "
         "(8-byte trigger, 4-character timeout) or by a USB adapter's latency timer (default 16 ms); echoed "
         "write bytes take the same path",
         [](Drive& s, const Arguments& a, const Entry& c) {
             std::string setting;
             // Joined again with single blanks, so parseReceivePath gets the setting as one text
             // however it was spaced.
             for (std::size_t i = 1; i < a.words.size(); ++i)
                 setting += (i > 1 ? " " : "") + a.words[i];
             const auto path = parseReceivePath(setting);
             if (!path)
                 return bad(c);
             s.setReceivePath(*path);
             return Ok;
         }},
        {"status", "", "print the drive's state, the faults in force (as the commands that set them) and all registers",
         [](Drive& s, const Arguments&, const Entry&) { return s.statusText(); }},
        {"help", "", "print this list", [](Drive&, const Arguments&, const Entry&) { return commandHelp(); }},
    };
    return table;
}

} // namespace

template <class Drive>
std::string runCommand(Drive& simulator, const std::string& line)
{
    Arguments args;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        args.words.push_back(w);
    // A blank line gets an empty reply, not an error.
    if (args.words.empty())
        return "";
    // The name must match exactly, case included.
    for (const auto& c : commands<Drive>())
        if (args.words[0] == c.name)
            return c.run(simulator, args, c);
    return "error: unknown command '" + args.words[0] + "' (try help)";
}

// The template's body is in this .cpp, so each drive type it serves must be instantiated here; a
// call with another type would compile elsewhere but fail to link.
template std::string runCommand(DriveSimulator&, const std::string&);
template std::string runCommand(SimulatedDrive&, const std::string&);

std::string commandHelp()
{
    constexpr std::size_t Indent = 22, Width = 78;
    std::string text;
    // Names, usages and help texts do not depend on the drive type, so the table of either type
    // gives the same list.
    for (const auto& c : commands<SimulatedDrive>()) {
        std::string line = std::string("  ") + c.name + (*c.usage ? " " : "") + c.usage;
        // "late MS" with its two leading blanks is 9 characters, so 13 more pad it to 22. A usage
        // that already fills the column gets two blanks before its help.
        line += line.size() < Indent ? std::string(Indent - line.size(), ' ') : "  ";
        std::istringstream words(c.help);
        bool first = true;
        // The padding already ends in a blank, so the first word has none counted or added before
        // it; later words do.
        for (std::string w; words >> w; first = false) {
            // A usage too long for its column may leave no room for the first word either.
            if (line.size() + (first ? 0 : 1) + w.size() > Width) {
                // When not even the first word fits, the line still ends in padding, which is cut
                // here. The command's name or an earlier word is there in any case, so the search
                // finds a character.
                text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
                line = std::string(Indent, ' ') + w;
            } else {
                line += (first ? "" : " ") + w;
            }
        }
        // The loop writes a line only when the next word would overflow it, so the last line is
        // still waiting here.
        text += line + "\n";
    }
    return text;
}

} // namespace kestra::sim
