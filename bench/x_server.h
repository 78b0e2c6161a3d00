#pragma once
#include <QString>

#include <string>
#include <sys/types.h>

namespace kestra::bench {

// Xvfb on a display it picks itself (-displayfd): runs started at the same
// moment, the tests' and other developers', never take the same one. Ended
// with the object.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False, with the reason in `why`, when Xvfb is absent or did not say its display.
    bool start(QString* why);
    const std::string& display() const { return display_; } // ":N"

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace kestra::bench
