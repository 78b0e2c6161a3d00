// The operator program: shows the port selection window and runs the event
// loop; KESTRA_TRACE=FILE records the line in FILE.
#include "app/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kestra::Program program(kestra::lineRecordFromEnvironment());
    program.start();
    return QApplication::exec();
}
