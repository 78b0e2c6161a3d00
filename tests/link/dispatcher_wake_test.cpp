// A look at whether a round of the event loop would find anything, without
// running one: what is posted, from this thread or another, is seen until the
// round takes it; a timer falling due is not.
#include "exchange/dispatcher_wake.h"
#include "posted_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace kestra;
using kestra::test::PostedEvents;

TEST(DispatcherWake, SeesWhatIsPostedUntilTheRoundTakesItButNoTimer)
{
    DispatcherWake wake;
    wake.woken(); // the first look finds the descriptor
    ASSERT_TRUE(wake.known()) << "the dispatcher's wake-up descriptor was not found";
    QCoreApplication::processEvents();
    EXPECT_FALSE(wake.woken());

    PostedEvents receiver;
    receiver.post();
    EXPECT_TRUE(wake.woken()) << "posted from this thread";
    EXPECT_TRUE(wake.woken()) << "a look takes nothing";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.delivered, 1);
    EXPECT_FALSE(wake.woken());

    std::thread([&] { receiver.post(); }).join();
    EXPECT_TRUE(wake.woken()) << "posted from another thread, as the display's reader posts";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.delivered, 2);
    EXPECT_FALSE(wake.woken());

    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(wake.woken()) << "a timer falling due wakes nothing: the clock reckons with timers itself";
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}
