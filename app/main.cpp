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
    // One set by whoever starts the program stands.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    kestra::Program program(kestra::lineRecordFromEnvironment());
    QObject::connect(&program, &kestra::Program::endProgram, &app, [] { QCoreApplication::exit(0); });
    program.endOnSignals();
    program.start();
    return QApplication::exec();
}
