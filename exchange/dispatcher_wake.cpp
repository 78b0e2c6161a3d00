#include "exchange/dispatcher_wake.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kestra {

namespace {

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// The process's eventfds: the dispatchers' wake-up descriptors among them.
std::vector<int> eventDescriptors()
{
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::array<char, 64> target{};
        const std::string path = entry.path().string();
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n > 0 && std::strcmp(target.data(), "anon_inode:[eventfd]") == 0)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// The one descriptor that a wake-up of this thread's dispatcher makes readable
// and its next round takes back; -1 when not exactly one does.
int findWakeDescriptor(QAbstractEventDispatcher& dispatcher)
{
    // A wake-up already pending is taken first, so that the one below is seen.
    QCoreApplication::processEvents();
    std::vector<int> quiet;
    for (int fd : eventDescriptors())
        if (!readable(fd))
            quiet.push_back(fd);
    dispatcher.wakeUp();
    int found = -1;
    for (int fd : quiet) {
        if (!readable(fd))
            continue;
        if (found >= 0)
            found = -2; // two woke: neither can be told to be this one
        else if (found == -1)
            found = fd;
    }
    QCoreApplication::processEvents();
    if (found < 0 || readable(found))
        return -1;
    // Once more: woken and taken again, or it is another's.
    dispatcher.wakeUp();
    const bool woke = readable(found);
    QCoreApplication::processEvents();
    return woke && !readable(found) ? found : -1;
}

} // namespace

bool DispatcherWake::woken()
{
    if (search_ == Search::NotYet) {
        search_ = Search::Done;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            fd_ = findWakeDescriptor(*dispatcher);
    }
    return fd_ < 0 || readable(fd_);
}

} // namespace kestra
