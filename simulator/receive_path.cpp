/*
 * Models the stretch between the end of a byte on the wire and the moment the program can read it.
 * A byte enters through arrive, which either puts it straight into readable_ with its due time or
 * parks it in held_ until a FIFO or adapter timer lets it go. Calling delivered with the current
 * time fires the timers due by then and takes the bytes out. A caller that steps time asks nextUs
 * when to call again, so the two must agree on each timeout.
 */
#include "simulator/receive_path.h"

#include <algorithm>

namespace kestra::sim {

std::string ReceivePathSetting::text() const
{
    switch (kind) {
    case Kind::Instant:
        return "instant";
    case Kind::Delay:
        return "delay:" + std::to_string(ms);
    case Kind::Uart16550:
        return "16550";
    case Kind::Usb:
        return "usb:" + std::to_string(ms);
    }
    return "instant";
}

std::optional<ReceivePathSetting> parseReceivePath(const std::string& text)
{
    std::string name = text, number;
    if (const auto sep = text.find_first_of(": "); sep != std::string::npos) {
        name = text.substr(0, sep);
        // A run of separators counts as one, so "delay: 30" gives the number 30, while a bare
        // "usb:" is refused.
        const auto digits = text.find_first_not_of(": ", sep);
        if (digits == std::string::npos)
            return std::nullopt;
        number = text.substr(digits);
    }
    std::optional<int> ms;
    if (!number.empty()) {
        try {
            std::size_t used = 0;
            ms = std::stoi(number, &used);
            // stoi stops at the first character it cannot use, so "30x" is caught by the count of
            // characters used.
            if (used != number.size() || *ms < 0 || *ms > 1000)
                return std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    using Kind = ReceivePathSetting::Kind;
    if (name == "instant" && !ms)
        return ReceivePathSetting{Kind::Instant, 0};
    if (name == "16550" && !ms)
        return ReceivePathSetting{Kind::Uart16550, 0};
    if (name == "delay" && ms)
        return ReceivePathSetting{Kind::Delay, *ms};
    // "usb" alone takes the default of 16 ms. Zero is refused because arrive draws a phase from 0
    // to ms * 1000 - 1, which would be an empty range.
    if (name == "usb" && ms.value_or(1) > 0)
        return ReceivePathSetting{Kind::Usb, ms.value_or(ReceivePathSetting::DefaultUsbLatencyMs)};
    return std::nullopt;
}

ReceivePath::ReceivePath(std::uint32_t seed) : random_(seed) {}

void ReceivePath::setSetting(const ReceivePathSetting& setting)
{
    // Bytes held on the old path are handed over now.
    release(0);
    setting_ = setting;
}

void ReceivePath::setBaud(int baud) { baud_ = baud > 0 ? baud : 2400; }

std::int64_t ReceivePath::characterUs() const { return 10'000'000LL / baud_; }

int ReceivePath::triggerLevel() const { return baud_ < 2400 ? 1 : 8; }

void ReceivePath::release(std::int64_t us)
{
    // The later of the two times wins, so release(0) makes each byte readable at its own arrival
    // time.
    for (const Byte& b : held_)
        readable_.push_back({std::max(us, b.us), b.value, b.unasked});
    held_.clear();
    timerUs_.reset();
}

void ReceivePath::arrive(std::int64_t us, std::uint8_t value, bool unasked)
{
    using Kind = ReceivePathSetting::Kind;
    switch (setting_.kind) {
    case Kind::Instant:
        readable_.push_back({us, value, unasked});
        return;
    case Kind::Delay:
        readable_.push_back({us + setting_.ms * 1000LL, value, unasked});
        return;
    case Kind::Uart16550:
        held_.push_back({us, value, unasked});
        if (static_cast<int>(held_.size()) >= triggerLevel())
            release(us);
        return;
    case Kind::Usb:
        // The adapter's timer runs on its own clock, so an answer finds it
        // at any point of its period.
        if (!timerUs_) {
            // With a 16 ms timer the first expiry falls 0 to 15999 us after the byte that starts
            // it.
            std::uniform_int_distribution<std::int64_t> phase(0, setting_.ms * 1000LL - 1);
            timerUs_ = us + phase(random_);
        }
        held_.push_back({us, value, unasked});
        return;
    }
}

std::vector<ReceivePath::Byte> ReceivePath::delivered(std::int64_t nowUs)
{
    using Kind = ReceivePathSetting::Kind;
    if (setting_.kind == Kind::Uart16550 && !held_.empty()) {
        // Counted from the newest byte, so each arrival pushes it back: at 2400 baud 4 * 4166 =
        // 16664 us after the last one.
        const std::int64_t timeout = held_.back().us + 4 * characterUs();
        if (timeout <= nowUs)
            release(timeout);
    }
    while (setting_.kind == Kind::Usb && timerUs_ && *timerUs_ <= nowUs) {
        const std::int64_t expiry = *timerUs_;
        // A late call can cover several periods. With 16 ms and an expiry at 105000, a byte from
        // 108000 stays held until 121000.
        while (!held_.empty() && held_.front().us <= expiry) {
            readable_.push_back({expiry, held_.front().value, held_.front().unasked});
            held_.pop_front();
        }
        // The timer keeps running while the adapter holds bytes.
        timerUs_ = held_.empty() ? std::nullopt : std::optional(expiry + setting_.ms * 1000LL);
    }
    std::vector<Byte> out;
    // Delays never reorder: a byte waits for the one before it.
    while (!readable_.empty() && readable_.front().us <= nowUs) {
        out.push_back(readable_.front());
        readable_.pop_front();
    }
    return out;
}

std::optional<std::int64_t> ReceivePath::nextUs() const
{
    std::optional<std::int64_t> next;
    auto consider = [&next](std::int64_t us) { next = next ? std::min(*next, us) : us; };
    if (!readable_.empty())
        consider(readable_.front().us);
    if (setting_.kind == ReceivePathSetting::Kind::Uart16550 && !held_.empty())
        consider(held_.back().us + 4 * characterUs());
    if (timerUs_)
        consider(*timerUs_);
    return next;
}

void ReceivePath::clear()
{
    // The setting, baud rate and random sequence survive; just the bytes and the running timer go.
    held_.clear();
    readable_.clear();
    timerUs_.reset();
}

} // namespace kestra::sim
