// The operator program: shows the port selection window and runs the event loop.
#include "app/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kestra::Program program;
    program.start();
    return QApplication::exec();
}
