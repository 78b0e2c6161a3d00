#pragma once
// The far end of a pseudo-terminal, standing where the drive would be: it
// records every byte the program sends with its arrival time and answers
// through a scripted responder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct termios;

namespace kestra::test {

// The far end may still be taking the last byte off the pseudo-terminal.
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::uint8_t byte;
};

// A responder that answers reads (bytes 0 to 63) with what `answer` gives
// for the address, and nothing to a write: the byte after a command byte is
// its value, not a read.
std::function<std::string(std::uint8_t)> answeringReads(std::function<std::string(std::uint8_t address)> answer);

class PtyFarEnd {
public:
    using Responder = std::function<std::string(std::uint8_t received)>;

    PtyFarEnd();
    ~PtyFarEnd();

    // The slave's path, for KESTRA_COM1.
    const std::string& slavePath() const { return slavePath_; }
    void setResponder(Responder r);
    // Bytes put on the line toward the program right now, unasked.
    void inject(const std::string& bytes);
    std::vector<Arrival> arrivals() const;
    std::vector<std::uint8_t> bytes() const;
    void clear();
    // The slave's terminal settings as the program left them.
    bool slaveSettings(termios& out) const;
    // Closes the master, as an unplugged adapter.
    void hangUp();

private:
    void serve();

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    mutable std::mutex mutex_;
    Responder responder_;
    std::vector<Arrival> arrivals_;
    std::thread thread_;
    bool stop_ = false;
    int wakeFds_[2] = {-1, -1};
};

} // namespace kestra::test
