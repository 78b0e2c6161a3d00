/*
 * Keeps the calling thread busy until a steady-clock deadline; zero or less dispatches nothing,
 * and a slow event handler can overrun it.
 */
#include "bench/spinning_wait.h"

#include <QCoreApplication>

#include <chrono>

namespace kestra::bench {

void spinningWait(int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
}

} // namespace kestra::bench
