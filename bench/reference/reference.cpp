// Replays a list of bytes on a serial line at the drive's pace, with nothing
// else: the port in raw 2400 8N1, one timerfd armed at each window's end,
// poll on both. The benchmark runs it beside the program, on the same line
// with the same bytes, as the least any program could spend doing the same.
//
//   kestra-bench-reference DEVICE PLAN
//
// PLAN holds one line per byte: "<byte> <answered>", answered 1 for a read
// the drive answers. The list is sent again and again until SIGTERM or
// SIGINT, which end it between two exchanges, never inside a write.
//
// Each byte's window is the program's rule: at least 20 ms after the byte;
// a read's until a quiet guard after its answer's last byte, or its cap when
// nothing comes.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t Ms = 1000000;            // in ns
constexpr std::int64_t MinimumWindow = 20 * Ms; // every byte's wait
constexpr std::int64_t QuietGuard = 8333333;    // two characters at 2400 baud
constexpr std::int64_t ReadCap = 55 * Ms;       // a read with no answer gives up

// A write is its register's byte (192 and up) and then the value's.
constexpr unsigned char FirstWriteAddress = 192;

volatile std::sig_atomic_t ending = 0;

extern "C" void onEnd(int) { ending = 1; }

struct PlannedByte {
    unsigned char byte;
    bool answered;
};

std::int64_t now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool readPlan(const char* path, std::vector<PlannedByte>& plan)
{
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    unsigned byte = 0;
    int answered = 0;
    while (std::fscanf(f, "%u %d", &byte, &answered) == 2)
        plan.push_back({static_cast<unsigned char>(byte), answered != 0});
    std::fclose(f);
    return !plan.empty();
}

int openLine(const char* device)
{
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return -1;
    }
    tcflush(fd, TCIOFLUSH);
    return fd;
}

void armAt(int timer, std::int64_t at)
{
    itimerspec wakeAt{};
    wakeAt.it_value.tv_sec = at / 1000000000;
    wakeAt.it_value.tv_nsec = at % 1000000000;
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &wakeAt, nullptr);
}

// One byte and its window. False when the line failed.
bool exchange(int line, int timer, const PlannedByte& planned)
{
    const std::int64_t sent = now();
    if (write(line, &planned.byte, 1) != 1)
        return false;
    std::int64_t lastAnswer = -1;
    for (;;) {
        const std::int64_t end = lastAnswer >= 0    ? std::max(sent + MinimumWindow, lastAnswer + QuietGuard)
                                 : planned.answered ? sent + ReadCap
                                                    : sent + MinimumWindow;
        if (now() >= end)
            return true;
        armAt(timer, end);
        pollfd fds[2] = {{line, POLLIN, 0}, {timer, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[1].revents & POLLIN) {
            std::uint64_t expirations = 0;
            if (read(timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
                return false;
        }
        if (fds[0].revents & POLLIN) {
            unsigned char buf[64];
            const ssize_t n = read(line, buf, sizeof buf);
            if (n > 0 && planned.answered)
                lastAnswer = now();
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestra-bench-reference DEVICE PLAN\n");
        return 2;
    }
    std::vector<PlannedByte> plan;
    if (!readPlan(argv[2], plan)) {
        std::fprintf(stderr, "kestra-bench-reference: no bytes in %s\n", argv[2]);
        return 1;
    }
    const int line = openLine(argv[1]);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (line < 0 || timer < 0) {
        std::fprintf(stderr, "kestra-bench-reference: cannot open %s\n", argv[1]);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onEnd;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    bool valueOwed = false; // the last byte was a write's register
    for (;;)
        for (const PlannedByte& planned : plan) {
            if (ending && !valueOwed)
                return 0;
            if (!exchange(line, timer, planned)) {
                std::fprintf(stderr, "kestra-bench-reference: the line failed\n");
                return 1;
            }
            valueOwed = !valueOwed && planned.byte >= FirstWriteAddress;
        }
}
