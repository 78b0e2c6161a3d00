#include "bench/x_server.h"

#include "bench/process.h"

#include <QStandardPaths>

#include <poll.h>
#include <unistd.h>

namespace kestra::bench {

namespace {

constexpr int DisplayFd = 3; // as process.h hands it over
constexpr int StartLimitMs = 10000;

} // namespace

XServer::~XServer() { endProcess(pid_); }

bool XServer::start(QString* why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *why = QStringLiteral("Xvfb not installed");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = QStringLiteral("no pipe for Xvfb's display number");
        return false;
    }
    // -noreset: a server that resets as its last client leaves turns away one that connects meanwhile.
    pid_ = spawnProcess({xvfb.toStdString(), "-displayfd", std::to_string(DisplayFd), "-nolisten", "tcp", "-noreset",
                         "-screen", "0", "1280x1024x24"},
                        {}, fds[1]);
    close(fds[1]);
    // Xvfb writes the number and a newline once it listens.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&readable, 1, StartLimitMs) > 0) {
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos || number.size() < 2) {
        *why = QStringLiteral("Xvfb did not say its display");
        endProcess(pid_);
        pid_ = -1;
        return false;
    }
    display_ = ':'; // appended: g++ 12 warns (-Wrestrict) on ":" + a temporary string
    display_ += number.substr(0, number.find('\n'));
    return true;
}

} // namespace kestra::bench
