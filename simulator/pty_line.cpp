#include "simulator/pty_line.h"

#include "simulator/line_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra::sim {
namespace {

std::string linkTarget(const std::string& path)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

} // namespace

PtyLine::~PtyLine() { close(); }

bool PtyLine::open(std::string* error)
{
    close();
    char name[PATH_MAX] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        if (error)
            *error = std::string("openpty failed: ") + std::strerror(errno);
        master_ = slave_ = -1;
        return false;
    }
    slavePath_ = name;
    // The drive never blocks on a full line; what does not fit is lost, as on a wire.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw from the start: a cooked slave would echo the drive's own answers back to it.
    setDriveSettings(slave_);
    return true;
}

void PtyLine::close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    master_ = slave_ = -1;
}

bool DeviceLink::point(const std::string& path, const std::string& target, std::string* error)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        const bool symlink = S_ISLNK(st.st_mode);
        struct stat targetSt {};
        const bool dangling = symlink && stat(path.c_str(), &targetSt) != 0;
        const bool pty = symlink && linkTarget(path).rfind("/dev/pts/", 0) == 0;
        if (!dangling && !pty) {
            if (error)
                *error = path + " exists and is not a link to a pseudo-terminal; not replacing it";
            return false;
        }
    }
    // A new link renamed over the old one, so the path is never missing in between.
    const std::string temp = path + ".new-" + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot make link " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void DeviceLink::remove(const std::string& path, const std::string& target)
{
    if (!path.empty() && linkTarget(path) == target)
        ::unlink(path.c_str());
}

} // namespace kestra::sim
