/*
 * Posts timed events from a worker thread to the thread this object lives on, and records how long
 * each takes to reach the action started there. The worker only sleeps, stamps and queues, and the
 * delays are appended on the receiving thread.
 */
#include "bench/click_poster.h"

#include "exchange/drive_line.h"

#include <QMetaObject>

#include <random>

namespace kestra::bench {

using Clock = std::chrono::steady_clock;

ClickPoster::ClickPoster(DriveLine& line, int clicks, std::chrono::milliseconds meanSpacing)
    : line_(line), clicks_(clicks), meanSpacing_(meanSpacing)
{
    delaysMs_.reserve(static_cast<std::size_t>(clicks));
}

// Joins the worker before the members go, as destroying a joinable std::thread ends the program.
ClickPoster::~ClickPoster() { stop(); }

void ClickPoster::start()
{
    thread_ = std::thread([this] {
        // The fixed seed repeats the generator's sequence on each run.
        std::mt19937 random(20261222);
        // Uniform around the mean, so clicks land at every point of an exchange.
        std::uniform_int_distribution<long> spacing(meanSpacing_.count() * 500, meanSpacing_.count() * 1500);
        for (int i = 0; i < clicks_ && !stopping_; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(spacing(random)));
            // Checked again, since stop() may have come during the sleep.
            if (!stopping_)
                post();
        }
    });
}

void ClickPoster::post()
{
    const auto posted = Clock::now();
    ++posted_;
    QMetaObject::invokeMethod(
        this,
        [this, posted] {
            line_.runAction([this, posted] {
                delaysMs_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
            });
        },
        Qt::QueuedConnection);
}

void ClickPoster::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace kestra::bench
