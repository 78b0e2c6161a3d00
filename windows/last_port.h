#pragma once

namespace kestra::windows {

// The port the operator chose last, kept between runs (QSettings: on Linux
// ~/.config/KESTRA/kestra.conf), so the port selection window can offer it first.
// 0 when none was kept or what was kept is no port.
int lastPort();
void rememberPort(int port);

} // namespace kestra::windows
