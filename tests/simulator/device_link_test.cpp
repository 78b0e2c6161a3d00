/*
 * Covers the path under which a started simulator offers its serial port. With a link path given,
 * start puts a symbolic link to the pseudo-terminal there and stop takes it away; without one, the
 * device path is the pseudo-terminal itself. Anything else already standing at the link path makes
 * start fail and stays as it was. Each fixture test works in a temporary directory of its own.
 */
#include "simulator/drive_simulator.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra::sim {
namespace {

class DeviceLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's of dir_ in place, so both paths can only be built after it.
        ASSERT_NE(mkdtemp(dir_), nullptr);
        path = std::string(dir_) + "/com1";
        file = std::string(dir_) + "/file";
        std::ofstream(file) << "data\n";
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        std::remove(file.c_str());
        // rmdir takes an empty directory only, hence the two removals first; a path that is
        // already gone does no harm there.
        rmdir(dir_);
    }

    // The simulator lives only for this call, so the caller checks what a finished attempt left on
    // disk.
    bool startsOn(std::string* error)
    {
        DriveSimulator simulator({.linkPath = path, .latencyMs = 3, .tracePath = "", .quiet = true});
        return simulator.start(error);
    }

    char dir_[32] = "/tmp/kestra-sim-link-XXXXXX";
    std::string path;
    std::string file;
};

TEST_F(DeviceLinkTest, SomebodyElsesFileIsNotReplaced)
{
    const struct {
        const char* name;
        void (*make)(const std::string& path, const std::string& file);
    } cases[] = {
        {"regular file", [](const std::string& p, const std::string&) { std::ofstream(p) << "keep\n"; }},
        {"link to a file",
         [](const std::string& p, const std::string& f) { ASSERT_EQ(symlink(f.c_str(), p.c_str()), 0); }},
        {"directory", [](const std::string& p, const std::string&) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
    };
    for (const auto& c : cases) {
        c.make(path, file);
        struct stat before {};
        // lstat looks at the link itself, where stat would report the target's inode and miss a
        // replaced link. It also stops the test if make failed, since an ASSERT inside the lambda
        // leaves only the lambda.
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        std::string error;
        EXPECT_FALSE(startsOn(&error)) << c.name;
        EXPECT_NE(error.find("not replacing"), std::string::npos) << c.name << ": " << error;
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        // The path has to be free again before the next case creates its own entry there.
        if (S_ISDIR(after.st_mode))
            rmdir(path.c_str());
        else
            std::remove(path.c_str());
    }
}

TEST_F(DeviceLinkTest, LinkPointsAtThePortWhileServingAndGoesWithStop)
{
    DriveSimulator simulator({.linkPath = path, .latencyMs = 3, .tracePath = "", .quiet = true});
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    EXPECT_EQ(simulator.devicePath(), path);
    char target[256] = {};
    // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
    simulator.stop();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(DeviceLinkless, WithoutALinkThePathIsThePseudoTerminal)
{
    DriveSimulator simulator({.linkPath = "", .latencyMs = 3, .tracePath = "", .quiet = true});
    ASSERT_TRUE(simulator.start(nullptr));
    EXPECT_EQ(simulator.devicePath().rfind("/dev/pts/", 0), 0u) << simulator.devicePath();
}

} // namespace
} // namespace kestra::sim
