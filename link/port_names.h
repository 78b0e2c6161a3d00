#pragma once
#include <QString>

namespace kestra {

// The device behind COM1 or COM2: $KESTRA_COM1 / $KESTRA_COM2 when set (a
// device path such as /dev/ttyUSB0, or a pseudo-terminal), else /dev/ttyS0
// and /dev/ttyS1. The only place the program reads its environment.
QString devicePathForComPort(int comPort);

} // namespace kestra
