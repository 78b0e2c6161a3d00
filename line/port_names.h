#pragma once
#include <QString>

namespace kestra {

// The device behind COM1 or COM2: $KESTRA_COM1 / $KESTRA_COM2 when set (a
// device path such as /dev/ttyUSB0, or a pseudo-terminal), else the
// system's own first and second serial port. The only place the program
// reads its environment.
QString devicePathForComPort(int comPort);

// "KESTRA_COM1": the variable that points COM1 at another device.
QString comPortVariable(int comPort);
// The variable is set: the device is the user's choice, not the default.
bool comPortFromEnvironment(int comPort);

} // namespace kestra
