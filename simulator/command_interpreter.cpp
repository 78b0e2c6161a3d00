#include "simulator/command_interpreter.h"

#include "simulator/drive_simulator.h"

#include <functional>
#include <sstream>
#include <vector>

namespace kestra::sim {
namespace {

struct Arguments {
    std::vector<std::string> words;
    int number(std::size_t i, int fallback = -1) const {
        if (i >= words.size()) return fallback;
        try {
            std::size_t used = 0;
            const int v = std::stoi(words[i], &used, 0);
            return used == words[i].size() ? v : fallback;
        } catch (...) {
            return fallback;
        }
    }
    std::optional<bool> flag(std::size_t i) const {
        if (i >= words.size()) return std::nullopt;
        if (words[i] == "on" || words[i] == "1") return true;
        if (words[i] == "off" || words[i] == "0") return false;
        return std::nullopt;
    }
};

struct Command;
using Handler = std::function<std::string(DriveSimulator&, const Arguments&, const Command&)>;

struct Command {
    const char* name;
    const char* usage;
    const char* help;
    Handler run;
};

const std::string Ok = "ok";

std::string bad(const Command& c) { return std::string("error: usage: ") + c.name + " " + c.usage; }

bool isByte(int v) { return v >= 0 && v <= 255; }
bool isAddress(int v) { return v >= 0 && v <= 63; }

std::string onOff(DriveSimulator& s, const Arguments& a, const Command& c, void (DriveSimulator::*set)(bool)) {
    const auto f = a.flag(1);
    if (!f) return bad(c);
    (s.*set)(*f);
    return Ok;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"set", "R V", "set register R (0-63) to V (0-255) as a write would; registers 0, 1, 12, 16, 27 are held at V until 'release'; register 2 is the status byte",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int r = a.number(1), v = a.number(2);
             if (!isAddress(r) || !isByte(v)) return bad(c);
             s.setRegister(r, v);
             return Ok;
         }},
        {"get", "R", "print register R",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int r = a.number(1);
             if (!isAddress(r)) return bad(c);
             return std::to_string(s.registerValue(r));
         }},
        {"bit", "N on|off", "set or clear bit N (0-7) of status register 2 (a fault bit latches until reset)",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int n = a.number(1);
             const auto f = a.flag(2);
             if (n < 0 || n > 7 || !f) return bad(c);
             s.setStatusBit(n, *f);
             return Ok;
         }},
        {"release", "R|all", "let register R (or all) follow the model again",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             if (a.words.size() > 1 && a.words[1] == "all") s.releaseRegister(-1);
             else if (isAddress(a.number(1))) s.releaseRegister(a.number(1));
             else return bad(c);
             return Ok;
         }},
        {"heat", "RAW", "set the heatsink to raw temperature RAW (106-151 = 0-100); it then heats and cools as modelled",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int v = a.number(1);
             if (!isByte(v)) return bad(c);
             s.setHeatsinkRaw(v);
             return Ok;
         }},
        {"silent", "on|off|every N", "answer no read at all, or every Nth read (N = 0: off)",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             if (a.words.size() > 1 && a.words[1] == "every") {
                 const int n = a.number(2);
                 if (n < 0) return bad(c);
                 s.setSilentEveryNth(n);
                 return Ok;
             }
             return onOff(s, a, c, &DriveSimulator::setSilent);
         }},
        {"double", "on|off", "answer every read with two bytes",
         [](DriveSimulator& s, const Arguments& a, const Command& c) { return onOff(s, a, c, &DriveSimulator::setDoubleAnswer); }},
        {"late", "MS", "answer reads MS ms later than the latency (0: off)",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int v = a.number(1);
             if (v < 0) return bad(c);
             s.setLateAnswerMs(v);
             return Ok;
         }},
        {"noise", "B [B...]", "send the bytes B (0-255) unasked, now",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             std::vector<std::uint8_t> bytes;
             for (std::size_t i = 1; i < a.words.size(); ++i) {
                 const int v = a.number(i);
                 if (!isByte(v)) return bad(c);
                 bytes.push_back(static_cast<std::uint8_t>(v));
             }
             if (bytes.empty()) return bad(c);
             s.sendNoise(bytes);
             return Ok;
         }},
        {"echo", "on|off", "echo both bytes of every write back to the program",
         [](DriveSimulator& s, const Arguments& a, const Command& c) { return onOff(s, a, c, &DriveSimulator::setEchoWrites); }},
        {"normal", "", "end every line fault (silent, double, late, echo)",
         [](DriveSimulator& s, const Arguments&, const Command&) {
             s.clearLineFaults();
             return Ok;
         }},
        {"drop", "", "drop the line as an unplugged adapter: the program sees a hang-up, the link goes away",
         [](DriveSimulator& s, const Arguments&, const Command&) {
             s.dropLine();
             return Ok;
         }},
        {"restore", "", "bring the line back on a new pseudo-terminal, the link pointing at it",
         [](DriveSimulator& s, const Arguments&, const Command&) {
             std::string error;
             return s.restoreLine(&error) ? "ok " + s.devicePath() : "error: " + error;
         }},
        {"reset", "", "power-cycle the drive: silent for 1 s, then defaults and off",
         [](DriveSimulator& s, const Arguments&, const Command&) {
             s.powerCycle();
             return Ok;
         }},
        {"latency", "MS", "set the answer latency to MS ms",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             const int v = a.number(1);
             if (v < 0) return bad(c);
             s.setLatencyMs(v);
             return Ok;
         }},
        {"path", "instant|delay:MS|16550|usb[:MS]",
         "how the program's receiver hands the drive's bytes over: at once, MS ms late, by a 16550's FIFO "
         "(8-byte trigger, 4-character timeout) or by a USB adapter's latency timer (default 16 ms); echoed "
         "write bytes take the same path",
         [](DriveSimulator& s, const Arguments& a, const Command& c) {
             std::string setting;
             for (std::size_t i = 1; i < a.words.size(); ++i) setting += (i > 1 ? " " : "") + a.words[i];
             const auto path = parseReceivePath(setting);
             if (!path) return bad(c);
             s.setReceivePath(*path);
             return Ok;
         }},
        {"status", "", "print the drive's state and all registers",
         [](DriveSimulator& s, const Arguments&, const Command&) { return s.statusText(); }},
        {"help", "", "print this list", [](DriveSimulator&, const Arguments&, const Command&) { return commandHelp(); }},
    };
    return table;
}

} // namespace

std::string runCommand(DriveSimulator& simulator, const std::string& line) {
    Arguments args;
    std::istringstream in(line);
    for (std::string w; in >> w;) args.words.push_back(w);
    if (args.words.empty()) return "";
    for (const auto& c : commands())
        if (args.words[0] == c.name) return c.run(simulator, args, c);
    return "error: unknown command '" + args.words[0] + "' (try help)";
}

std::string commandHelp() {
    constexpr std::size_t Indent = 22, Width = 78;
    std::string text;
    for (const auto& c : commands()) {
        std::string line = std::string("  ") + c.name + (*c.usage ? " " : "") + c.usage;
        line += line.size() < Indent ? std::string(Indent - line.size(), ' ') : "  ";
        std::istringstream words(c.help);
        bool first = true;
        for (std::string w; words >> w; first = false) {
            if (!first && line.size() + 1 + w.size() > Width) {
                text += line + "\n";
                line = std::string(Indent, ' ') + w;
            } else {
                line += (first ? "" : " ") + w;
            }
        }
        text += line + "\n";
    }
    return text;
}

} // namespace kestra::sim
