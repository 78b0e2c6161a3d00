// What the operator reads when a port will not open or a line is lost,
// made from what the system said about the device: one row per case.
#include "line/port_messages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace kestra;
using Kind = DeviceFacts::Kind;

namespace {

// Checks the wording for ports that fail to open and lines that are lost, using device facts
// filled in by hand, so no real device is touched. Small helpers build the facts, and a table
// pairs them with a serial port error and with phrases the text must and must not hold. One
// parameterised test runs each row through openFailureText, looking for fragments. Lost lines are
// compared as whole sentences instead.
const PortIdentity Com1{"COM1", "/dev/ttyUSB0", "KESTRA_COM1"};

// mayReadWrite is given separately and not worked out from mode, so a row must keep the two
// believable. It decides the case: root:dialout 0660 with true expects "in use by another
// program", with false "permission denied".
DeviceFacts device(const char* owner, const char* group, unsigned mode, bool mayReadWrite)
{
    DeviceFacts facts;
    facts.kind = Kind::CharDevice;
    facts.owner = owner;
    facts.group = group;
    facts.mode = mode;
    facts.mayReadWrite = mayReadWrite;
    return facts;
}

DeviceFacts withKind(Kind kind)
{
    DeviceFacts facts;
    facts.kind = kind;
    return facts;
}

// The kind stays Missing although the link itself exists, since what is gone is the device it
// points at.
DeviceFacts danglingLink()
{
    DeviceFacts facts = withKind(Kind::Missing);
    facts.linkTarget = "/dev/pts/7";
    return facts;
}

// Differs from the DialoutDevice row only in inGroupOnAccount, so that flag alone must turn the
// advice from asking for membership to logging in again.
DeviceFacts onAccountOnly()
{
    DeviceFacts facts = device("root", "dialout", 0660, false);
    facts.inGroupOnAccount = true;
    return facts;
}

struct OpenCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QSerialPort::SerialPortError error;
    DeviceFacts facts;
    std::vector<const char*> says;
    // Phrases that would mislead in this case; an empty list checks nothing.
    std::vector<const char*> never;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the struct's raw
// bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// Root's group and a group without read and write are tried apart: root:root 0660 must still not
// advise joining, though its mode would let the group in.
const std::vector<OpenCase> OpenCases = {
    {"Missing",
     QSerialPort::DeviceNotFoundError,
     withKind(Kind::Missing),
     {"no such device", "plug the adapter in", "KESTRA_COM1"},
     {"permission"}},
    {"LinkToAGoneDevice",
     QSerialPort::DeviceNotFoundError,
     danglingLink(),
     {"no such device", "the link points at /dev/pts/7, which is not there"},
     {}},
    {"InUse",
     QSerialPort::PermissionError,
     device("root", "dialout", 0660, true),
     {"in use by another program"},
     {"permission denied"}},
    // Windows knows no owners: a port refused with access denied is held elsewhere.
    {"InUseWithoutOwnership", QSerialPort::PermissionError, DeviceFacts{}, {"in use by another program"}, {}},
    {"RootOwnedDevice",
     QSerialPort::PermissionError,
     device("root", "root", 0600, false),
     {"permission denied", "root:root with mode 0600", "its group is root", "permissions must change", "udev"},
     {"ask to be added", "group \"root\""}},
    {"RootGroupReadWrite",
     QSerialPort::PermissionError,
     device("root", "root", 0660, false),
     {"its group is root", "permissions must change"},
     {"ask to be added"}},
    {"GroupWithoutReadWrite",
     QSerialPort::PermissionError,
     device("root", "dialout", 0600, false),
     {"root:dialout with mode 0600", "its group may not read and write it", "permissions must change"},
     {"ask to be added"}},
    {"DialoutDevice",
     QSerialPort::PermissionError,
     device("root", "dialout", 0660, false),
     {"permission denied", "belongs to group \"dialout\"", "ask to be added to group \"dialout\"", "log in again"},
     {"permissions must change"}},
    {"OtherGroupDevice",
     QSerialPort::PermissionError,
     device("root", "uucp", 0660, false),
     {"ask to be added to group \"uucp\""},
     {"dialout"}},
    {"GroupOnTheAccountOnly",
     QSerialPort::PermissionError,
     onAccountOnly(),
     {"your account has but this login does not yet", "log out and in again"},
     {"ask to be added"}},
    {"RegularFile",
     QSerialPort::UnsupportedOperationError,
     withKind(Kind::RegularFile),
     {"it is a regular file, not a serial port", "KESTRA_COM1"},
     {"Inappropriate"}},
    {"Directory",
     QSerialPort::OpenError,
     withKind(Kind::Directory),
     {"it is a directory, not a serial port"},
     {"Is a directory"}},
    {"Fifo", QSerialPort::UnsupportedOperationError, withKind(Kind::Other), {"not a serial port"}, {}},
    {"CharDeviceThatIsNoTerminal",
     QSerialPort::UnsupportedOperationError,
     device("root", "root", 0666, true),
     {"would not open as a serial port (the system text)"},
     {}},
};

class OpenFailureText : public ::testing::TestWithParam<OpenCase> {};

} // namespace

TEST_P(OpenFailureText, SaysWhatHappenedInWords)
{
    const OpenCase& c = GetParam();
    // The fixed system text is a marker: a row can tell whether it was quoted.
    const std::string text = openFailureText(Com1, c.error, "the system text", c.facts).toStdString();
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(text.rfind("Cannot open COM1 (/dev/ttyUSB0): ", 0), 0u) << text;
    for (const char* s : c.says)
        EXPECT_NE(text.find(s), std::string::npos) << "missing \"" << s << "\" in: " << text;
    // The search minds case, so "Is a directory" is not found in "it is a directory".
    for (const char* s : c.never)
        EXPECT_EQ(text.find(s), std::string::npos) << "unwanted \"" << s << "\" in: " << text;
    // Advice never names a group as an example of itself.
    EXPECT_EQ(text.find("such as"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailureText, ::testing::ValuesIn(OpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(LineLostText, NamesThePortTheDeviceAndTheReason)
{
    const struct {
        LossReason reason;
        const char* words;
        const char* word;
    } rows[] = {
        {LossReason::Removed, "the device was removed", "REMOVED"},
        {LossReason::HungUp, "the line hung up", "HUNG UP"},
        {LossReason::IoError, "the device stopped answering (input/output error)", "I/O ERROR"},
    };
    for (const auto& row : rows) {
        // The std::string is needed because two plain character pointers cannot be joined with +.
        EXPECT_EQ(lineLostText(Com1, row.reason).toStdString(),
                  std::string("The line to the drive on COM1 (/dev/ttyUSB0) was lost: ") + row.words + ".");
        EXPECT_EQ(lossReasonWord(row.reason).toStdString(), row.word);
    }
}
