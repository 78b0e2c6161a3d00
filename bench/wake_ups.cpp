/*
 * Posts empty queued calls from a thread of its own until destroyed.
 */
#include "bench/wake_ups.h"

#include <QMetaObject>

#include <random>

namespace kestra::bench {

WakeUps::WakeUps(std::chrono::microseconds meanSpacing)
{
    thread_ = std::thread([this, meanSpacing] {
        std::mt19937 random(7);
        // A mean of 1000 draws from 500 to 1500.
        std::uniform_int_distribution<long> spacing(meanSpacing.count() / 2, meanSpacing.count() * 3 / 2);
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::microseconds(spacing(random)));
            QMetaObject::invokeMethod(
                this, [] {}, Qt::QueuedConnection);
        }
    });
}

WakeUps::~WakeUps()
{
    stopping_ = true;
    // Waits out the sleep under way, as the thread uses this object until it ends.
    thread_.join();
}

} // namespace kestra::bench
