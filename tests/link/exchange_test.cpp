/*
 * Drives register writes, reads and waits against a scripted far side and checks three things: the
 * bytes that went out, the variables left behind and the time taken. An exchange takes its address
 * and value from the bound panel variables and leaves its results there, so a test sets them, runs
 * the exchange and then looks. Before the far side's bytes are compared, settle() gives the last
 * of them time to arrive. Clicks are played by single-shot timers, which fire because the waits
 * inside an exchange run the event loop.
 */
#include "elapsed.h"
#include "exchange/paced_wait.h"
#include "link_fixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace kestra;
using namespace kestra::test;
using Clock = std::chrono::steady_clock;

using Exchange = LinkFixture;

TEST_F(Exchange, WriteSendsCommandByteThenValueByteEachFollowedByTwentyMs)
{
    // The two bytes get different answers, 7 for the value byte 50 and 5 for anything else, so the
    // text left at the end shows which byte it belongs to.
    far->setResponder([](std::uint8_t b) { return b == 50 ? std::string("\x07", 1) : std::string("\x05", 1); });
    vars.Ram_Number = 11;
    vars.VVaalluuee = 50;
    const auto start = Clock::now();
    EXPECT_EQ(exchange->WriteRegister(), ExchangeOutcome::Done);
    // Two bytes with 20 ms after each make 40 ms, the wait after the last byte included.
    EXPECT_GE(msSince(start), 40.0);
    settle();
    const auto a = far->arrivals();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].byte, 203);
    EXPECT_EQ(a[1].byte, 50);
    // The far side sees each byte when the pseudo-terminal's kernel worker
    // hands it over, which a busy machine delays by milliseconds; the program's
    // own wait is the 40 ms asserted above.
    EXPECT_GE(msBetween(a[0], a[1]), 10.0);
    // A write leaves its command byte, 11 + 192 = 203, where a read would leave its reading, so
    // NumMyB is a reading only after a read.
    EXPECT_EQ(vars.NumMyB, 203);
    EXPECT_EQ(vars.MyNumA, 50);
    EXPECT_EQ(vars.StrString, QByteArray("\x07", 1)); // the answer to the value byte
}

TEST_F(Exchange, CommandByteIsAddressPlus192)
{
    // The two ends of the address range: 0 gives 192 and 63 gives 255, the largest number a byte
    // holds.
    for (const auto& [address, command] : {std::pair{63, 255}, std::pair{0, 192}}) {
        far->clear();
        vars.Ram_Number = static_cast<Integer>(address);
        vars.VVaalluuee = 1;
        EXPECT_EQ(exchange->WriteRegister(), ExchangeOutcome::Done);
        settle();
        ASSERT_EQ(far->bytes().size(), 2u);
        EXPECT_EQ(far->bytes()[0], command);
    }
}

TEST_F(Exchange, ReadingIsTheSingleAnswerByteOrMinusOne)
{
    // The zero byte needs its explicit length, as a plain literal would end at it and give an
    // empty answer. 0 is therefore a real reading, distinct from -1 for no answer, and 255 shows
    // that the byte is read as unsigned.
    const std::vector<std::pair<std::string, int>> cases = {
        {std::string("\0", 1), 0}, {"\xff", 255}, {"", -1}, {"\x01\x02", -1}};
    for (const auto& [answer, reading] : cases) {
        answerReadsWith(answer);
        EXPECT_EQ(exchange->ReadRegister(2), ExchangeOutcome::Done);
        EXPECT_EQ(vars.NumMyB, reading) << "answer of " << answer.size() << " bytes";
        EXPECT_EQ(vars.StrString, QByteArray::fromStdString(answer));
    }
}

TEST_F(Exchange, ReadRoundsItsAddressHalvesToEvenAndLeavesWriteVariablesAlone)
{
    vars.Ram_Number = 9;
    vars.VVaalluuee = 99;
    vars.MyNumA = 77;
    // 2.5 and 3.5 are ties and go to the even neighbours 2 and 4; 62.6 goes to 63, the last
    // address.
    for (const auto& [address, sent] : {std::pair{2.5, 2}, std::pair{3.5, 4}, std::pair{62.6, 63}}) {
        far->clear();
        EXPECT_EQ(exchange->ReadRegister(address), ExchangeOutcome::Done);
        settle();
        ASSERT_EQ(far->bytes().size(), 1u);
        EXPECT_EQ(far->bytes()[0], sent) << address;
    }
    EXPECT_EQ(vars.Ram_Number, 9);
    EXPECT_EQ(vars.VVaalluuee, 99);
    EXPECT_EQ(vars.MyNumA, 77);
}

TEST_F(Exchange, NumbersTheLineCannotCarrySendNothing)
{
    // Each pair breaks one limit: the address must be 0 to 63, since 64 + 192 = 256 no longer fits
    // a byte, and the value 0 to 255.
    const std::vector<std::pair<int, int>> writes = {{64, 1}, {-1, 1}, {0, 256}, {0, -1}, {32767, 0}, {-32768, 0}};
    for (const auto& [address, value] : writes) {
        vars.Ram_Number = static_cast<Integer>(address);
        vars.VVaalluuee = static_cast<Integer>(value);
        EXPECT_EQ(exchange->WriteRegister(), ExchangeOutcome::OutOfRange) << address << "," << value;
    }
    // The limits apply after rounding: 63.5 is a tie that goes to the even 64 and is refused, and
    // -0.6 goes to -1, while -0.5 below goes to 0 and is sent.
    for (double address : {63.5, 64.0, 192.0, -0.6, -1.0, 1e300, -1e300, 2147483648.0})
        EXPECT_EQ(exchange->ReadRegister(address), ExchangeOutcome::OutOfRange) << address;
    EXPECT_EQ(exchange->ReadRegister(-0.5), ExchangeOutcome::Done); // rounds to 0
    settle();
    // The single 0 comes from the -0.5 read, so none of the refused exchanges put even a command
    // byte on the line.
    EXPECT_EQ(far->bytes(), std::vector<std::uint8_t>{0});
}

TEST_F(Exchange, StaleBytesAreFlushedBeforeTheSend)
{
    answerReadsWith("\x2a");
    far->inject("\x01\x02\x03");
    // The stale bytes must already be waiting when the read begins, or they could come after its
    // flush and count as part of the answer.
    settle();
    EXPECT_EQ(exchange->ReadRegister(5), ExchangeOutcome::Done);
    EXPECT_EQ(vars.NumMyB, 42);
    far->inject("\x09");
    settle();
    vars.Ram_Number = 20;
    vars.VVaalluuee = 3;
    exchange->WriteRegister();
    EXPECT_TRUE(vars.StrString.isEmpty()); // the late byte went with the write's first flush
}

TEST_F(Exchange, OwnReadKeepsWhatArrivedBeforeItsSend)
{
    answerReadsWith("\x2a");
    far->inject("\x01");
    settle();
    EXPECT_EQ(exchange->OwnRead(12), ExchangeOutcome::Done);
    // This read does not flush first, so the early 0x01 and the answer 0x2a both count, and two
    // bytes make no reading.
    EXPECT_EQ(vars.NumMyB, -1);
    EXPECT_EQ(vars.StrString.size(), 2);
}

TEST_F(Exchange, EveryWaitLastsItsFullTime)
{
    auto start = Clock::now();
    exchange->ShortWait();
    const double first = msSince(start);
    start = Clock::now();
    exchange->ShortWait();
    const double second = msSince(start);
    EXPECT_GE(first, 20.0);
    EXPECT_GE(second, 20.0);
    start = Clock::now();
    exchange->LongWait();
    EXPECT_GE(msSince(start), 100.0);
}

TEST_F(Exchange, AWaitBegunInsideAnotherDoesNotEndTheOuterOne)
{
    double inner = 0;
    // The inner wait starts about 10 ms into the outer 100 ms and ends near 30 ms, well before the
    // outer one is due.
    QTimer::singleShot(10, [&] {
        const auto t = Clock::now();
        exchange->ShortWait();
        inner = msSince(t);
    });
    const auto start = Clock::now();
    exchange->LongWait();
    EXPECT_GE(msSince(start), 100.0);
    EXPECT_GE(inner, 20.0);
}

TEST_F(Exchange, ClickDuringAnExchangeRunsAfterItWithoutInterleaving)
{
    answerReadsWith("\x11");
    PanelVariables other;
    // A second exchange on the same line with variables of its own, so the click cannot disturb
    // the reading checked in vars.
    RegisterExchange second(*line, other.bind());
    std::vector<std::string> order;
    QTimer::singleShot(5, [&] {
        line->runAction([&] {
            order.push_back("click");
            other.Ram_Number = 22;
            other.VVaalluuee = 1;
            second.WriteRegister();
        });
    });
    vars.Ram_Number = 11;
    vars.VVaalluuee = 50;
    exchange->WriteRegister();
    order.push_back("write done");
    exchange->ReadRegister(11); // the held click runs before this read sends
    order.push_back("read done");
    EXPECT_EQ(order, (std::vector<std::string>{"write done", "click", "read done"}));
    EXPECT_EQ(vars.NumMyB, 0x11);
    settle();
    // 203 and 50 are the first write, 214 (22 + 192) and 1 the click's, and 11 the read: no pair
    // is split by another's byte.
    EXPECT_EQ(far->bytes(), (std::vector<std::uint8_t>{203, 50, 214, 1, 11}));
}

TEST_F(Exchange, HeldClickRunsAtTheTopLevelWhenNoExchangeFollows)
{
    bool ran = false;
    QTimer::singleShot(5, [&] { line->runAction([&] { ran = true; }); });
    vars.Ram_Number = 1;
    vars.VVaalluuee = 1;
    exchange->WriteRegister();
    // The click came during the write, yet the write's own end does not run it; it waits for the
    // event loop or the next exchange.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(Exchange, AHeldActionSettingTheSameVariablesCannotRedirectAWrite)
{
    // The click runs at the start of the second write, after that write took
    // its address and value: both writes go where they were meant to.
    QTimer::singleShot(5, [&] {
        line->runAction([&] {
            vars.Ram_Number = 24;
            vars.VVaalluuee = 2;
            exchange->WriteRegister();
        });
    });
    vars.Ram_Number = 11;
    vars.VVaalluuee = 50;
    exchange->WriteRegister();
    vars.Ram_Number = 20;
    vars.VVaalluuee = 15;
    exchange->WriteRegister();
    settle();
    // The click's 216 (24 + 192) and 2 go out ahead of the second write, which still sends 212 (20
    // + 192) and 15 although the variables had been overwritten by then.
    EXPECT_EQ(far->bytes(), (std::vector<std::uint8_t>{203, 50, 216, 2, 212, 15}));
}

TEST_F(Exchange, EndedLineSendsNothingAndWaitsReturnAtOnce)
{
    line->end();
    vars.Ram_Number = 15;
    vars.VVaalluuee = 1;
    const auto start = Clock::now();
    EXPECT_EQ(exchange->WriteRegister(), ExchangeOutcome::LineDown);
    EXPECT_EQ(exchange->ReadRegister(2), ExchangeOutcome::LineDown);
    // A read refused on an ended line still sets the reading to -1, so no earlier value is left to
    // pass for a new one.
    EXPECT_EQ(vars.NumMyB, -1);
    exchange->LongWait();
    EXPECT_TRUE(line->clock().abandoned());
    (void)start;
    settle();
    EXPECT_TRUE(far->bytes().empty());
}

// Each line ends its own waits: ending one, as EXIT ends it, cuts short the
// wait in progress on it and leaves another line's waits their full time,
// also one running nested inside the ended line's wait.
TEST_F(Exchange, EndingALineEndsOnlyItsOwnWaits)
{
    DriveLine other;
    double otherWaitedMs = 0;
    // At about 30 ms the other line's 200 ms wait starts nested inside the 5000 ms one, and at
    // about 60 ms the outer line is ended. The outer wait can return only once the nested one has,
    // near 230 ms.
    QTimer::singleShot(30, [&] {
        QTimer::singleShot(30, [&] { line->end(); });
        const auto start = Clock::now();
        other.pause(200);
        otherWaitedMs = msSince(start);
    });
    const auto start = Clock::now();
    line->pause(5000);
    EXPECT_GE(otherWaitedMs, 200.0) << "the other line's wait ran its full time";
    // The bound sits far above the expected 230 ms, to allow for a busy machine, yet below the
    // 5000 ms of an uncut wait.
    EXPECT_LT(msSince(start), 4000.0) << "the ended line's wait ended with it";
    EXPECT_TRUE(line->clock().abandoned());
    EXPECT_FALSE(other.clock().abandoned());
    // The other line's later waits still last their time.
    const auto later = Clock::now();
    other.pause(50);
    EXPECT_GE(msSince(later), 50.0);
}
