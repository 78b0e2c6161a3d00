/*
 * Answers the informational options from the raw arguments, before any Qt object exists. The
 * arguments are scanned in order; the first match prints its text and yields a status, and no
 * match lets the start-up go on.
 */
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

namespace kestra {

namespace {

constexpr const char* Usage =
    "usage: kestra [--version] [--help]\n"
    "\n"
    "The operator program of a variable-frequency motor drive on an RS-232 line (2400 baud, 8N1).\n"
    "It opens a window to choose COM1 or COM2, then the control panel.\n"
    "\n"
    "  -v, --version  print the version and end\n"
    "  -h, --help     print this and end\n"
    "\n"
    "Environment:\n"
    "  KESTRA_COM1, KESTRA_COM2  the device each port button opens (default /dev/ttyS0, /dev/ttyS1)\n"
    "  KESTRA_TRACE=FILE         record every byte on the line, with its time, in FILE\n"
    "  DISPLAY, WAYLAND_DISPLAY  the desktop the windows go to; one must be set\n"
    "\n"
    "SIGTERM, SIGHUP and SIGINT end the program as EXIT does: the drive gets its reset order.\n";

// Compares whole strings, so "-version" or "--helpme" matches nothing.
bool is(const char* argument, const char* shortForm, const char* longForm)
{
    return std::strcmp(argument, shortForm) == 0 || std::strcmp(argument, longForm) == 0;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv)
{
    // Starts at 1, past the program's own name. With "-h -v" only the help is printed, as the
    // first match returns.
    for (int i = 1; i < argc; ++i) {
        if (is(argv[i], "-v", "--version")) {
            std::printf("kestra %s\n", KESTRA_VERSION);
            return 0;
        }
        if (is(argv[i], "-h", "--help")) {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    // Empty is not the same as 0: main ends on any value held, 0 included.
    return std::nullopt;
}

} // namespace kestra
