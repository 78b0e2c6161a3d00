#pragma once
#include <string>

namespace kestra::sim {

// The drive's end of a pseudo-terminal. The simulator keeps the program's
// end (the slave) open as well, so the program closing and reopening its
// port never hangs up the line under the drive.
class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool open(std::string* error);
    void close(); // as an adapter pulled out: the program sees a hang-up
    bool isOpen() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    int slaveFd() const { return slave_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// The symbolic link a user points the program's port at.
class DeviceLink {
public:
    // Points path at target. An existing path is only replaced when it is a
    // symbolic link to a pseudo-terminal or a dangling one: anything else is
    // somebody else's file.
    static bool point(const std::string& path, const std::string& target, std::string* error);
    // Removes path if it still points at target.
    static void remove(const std::string& path, const std::string& target);
};

} // namespace kestra::sim
