// A look at whether a round of the event loop would find anything, without
// running one: what is posted, from this thread or another, is seen until the
// round takes it; a timer falling due is not.
#include "exchange/dispatcher_wake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace kestra;

namespace {

class Receiver : public QObject {
public:
    int events = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++events;
        return true;
    }
};

} // namespace

TEST(DispatcherWake, SeesWhatIsPostedUntilTheRoundTakesItButNoTimer)
{
    DispatcherWake wake;
    wake.woken(); // the first look finds the descriptor
    ASSERT_TRUE(wake.known()) << "the dispatcher's wake-up descriptor was not found";
    QCoreApplication::processEvents();
    EXPECT_FALSE(wake.woken());

    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    EXPECT_TRUE(wake.woken()) << "posted from this thread";
    EXPECT_TRUE(wake.woken()) << "a look takes nothing";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.events, 1);
    EXPECT_FALSE(wake.woken());

    std::thread([&] { QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User)); }).join();
    EXPECT_TRUE(wake.woken()) << "posted from another thread, as the display's reader posts";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.events, 2);
    EXPECT_FALSE(wake.woken());

    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(wake.woken()) << "a timer falling due wakes nothing: the clock reckons with timers itself";
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}
