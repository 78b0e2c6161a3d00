// The operator program: shows the port selection window and runs the event
// loop; KESTRA_TRACE=FILE records the line in FILE.
#include "app/command_line.h"
#include "app/display_check.h"
#include "app/program.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (const auto status = kestra::answerCommandLine(argc, argv))
        return *status;
    // Without a display Qt would abort with advice about reinstalling.
    if (const QString missing = kestra::missingDisplay(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    // Qt's own UNIX event dispatcher rather than GLib's: the program's loop watches a
    // serial line, a timer and the display, and GLib's main loop costs more per round.
    // The window's small paints go to the X server over its socket, not through a
    // shared-memory image: each of those costs a round trip and a wake-up more.
    // One set by whoever starts the program stands.
    for (const char* variable : {"QT_NO_GLIB", "QT_XCB_NO_MITSHM"})
        if (!qEnvironmentVariableIsSet(variable))
            qputenv(variable, "1");
    QApplication app(argc, argv);
    kestra::Program program(kestra::lineRecordFromEnvironment());
    QObject::connect(&program, &kestra::Program::endProgram, &app, [] { QCoreApplication::exit(0); });
    program.endOnSignals();
    program.start();
    return QApplication::exec();
}
