// A second program's view of COM1: opens it the way the panel does and
// prints what the operator would be told. Exit status 0 if it opened.
#include "line/mscomm.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kestra::MSComm port;
    port.setCommPort(1);
    if (port.setPortOpen(true)) {
        std::puts("opened");
        return 0;
    }
    std::puts(port.errorText().toLocal8Bit().constData());
    return 1;
}
