/*
 * Plays the device at the other end of a serial line: the program opens the slave by its path
 * while a thread here reads the master. Each byte read is stamped, recorded and handed to the
 * responder, whose answer is written back after a delay. The recorded bytes, the responder and the
 * stop flag pass between the test's thread and that one under mutex_.
 */
#include "pty_far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace kestra::test {

std::function<std::string(std::uint8_t)> answeringReads(std::function<std::string(std::uint8_t address)> answer)
{
    // Shared: the far end takes a copy of its responder for every byte.
    auto afterCommand = std::make_shared<bool>(false);
    return [answer = std::move(answer), afterCommand](std::uint8_t b) -> std::string {
        // Tested before the command range, so a value of 192 or more does not count as another
        // command: of 200, 5, 5 the first 5 is swallowed as a value and the second is answered.
        if (*afterCommand) {
            *afterCommand = false;
            return {};
        }
        if (b >= 192) {
            *afterCommand = true;
            return {};
        }
        return b < 64 ? answer(b) : std::string{};
    };
}

PtyFarEnd::PtyFarEnd()
{
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
    // Raw mode, or the terminal would echo answers back to the master, where they would be
    // recorded as bytes from the program, and hold input until a newline.
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    if (pipe(wakeFds_) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { serve(); });
}

PtyFarEnd::~PtyFarEnd()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const char c = 0;
    (void)!write(wakeFds_[1], &c, 1);
    thread_.join();
    for (int fd : {master_, slave_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            close(fd);
}

void PtyFarEnd::setResponder(Responder r)
{
    std::lock_guard lock(mutex_);
    responder_ = std::move(r);
}

void PtyFarEnd::inject(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    if (master_ >= 0)
        (void)!write(master_, bytes.data(), bytes.size());
}

std::vector<Arrival> PtyFarEnd::arrivals() const
{
    std::lock_guard lock(mutex_);
    return arrivals_;
}

std::vector<std::uint8_t> PtyFarEnd::bytes() const
{
    std::vector<std::uint8_t> out;
    for (const auto& a : arrivals())
        out.push_back(a.byte);
    return out;
}

void PtyFarEnd::clear()
{
    std::lock_guard lock(mutex_);
    arrivals_.clear();
}

bool PtyFarEnd::slaveSettings(termios& out) const { return tcgetattr(slave_, &out) == 0; }

void PtyFarEnd::hangUp()
{
    std::lock_guard lock(mutex_);
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
}

void PtyFarEnd::serve()
{
    for (;;) {
        int master;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            master = master_;
        }
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {master, POLLIN, 0}};
        // The 50 ms limit brings the loop round to read stop_ and master_ afresh; after hangUp()
        // only the pipe is watched.
        const int n = poll(fds, master >= 0 ? 2 : 1, 50);
        if (n <= 0 || (fds[0].revents & POLLIN))
            continue;
        if (!(fds[1].revents & POLLIN))
            continue;
        unsigned char buf[64];
        const ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        for (ssize_t i = 0; i < got; ++i) {
            Responder responder;
            {
                // Recorded before the responder is asked, and the responder is copied out so that
                // it runs unlocked and may itself call arrivals() or setResponder().
                std::lock_guard lock(mutex_);
                arrivals_.push_back({now, buf[i]});
                responder = responder_;
            }
            if (!responder)
                continue;
            const std::string answer = responder(buf[i]);
            if (!answer.empty()) {
                // The request's and the answer's time on the wire at 2400
                // baud around the drive's 3 ms: no answer on a real line
                // comes sooner, and the exchange drops what does.
                usleep(4167 + 3000 + 4167);
                // Taken only after the sleep, so master_ is looked at again: hangUp() may have
                // closed it meanwhile.
                std::lock_guard lock(mutex_);
                if (master_ >= 0)
                    (void)!write(master_, answer.data(), answer.size());
            }
        }
    }
}

} // namespace kestra::test
