// The line's rules for operator actions that come while it is busy: one
// waiting action per control, the program's last action ahead of all, and
// a spell during which every action waits.
#include "exchange/paced_wait.h"
#include "link_fixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <string>
#include <vector>

using namespace kestra;
using namespace kestra::test;

using HeldActions = LinkFixture;

namespace {
// Three controls, named by their addresses.
char SliderA, SliderB, Button;
} // namespace

TEST_F(HeldActions, AControlWithAnActionWaitingAddsNoneAndHeldOnesKeepTheirOrder)
{
    std::vector<std::string> ran;
    QTimer::singleShot(5, [&] {
        for (int i = 0; i < 50; ++i)
            line->runAction([&] { ran.push_back("A"); }, &SliderA);
        line->runAction([&] { ran.push_back("button"); }, &Button);
        line->runAction([&] { ran.push_back("B"); }, &SliderB);
        line->runAction([&] { ran.push_back("A again"); }, &SliderA); // A still waits
        line->runAction([&] { ran.push_back("anonymous"); });
        line->runAction([&] { ran.push_back("anonymous too"); }); // no control: always held
    });
    vars.Ram_Number = 11;
    vars.VVaalluuee = 1;
    exchange->WriteRegister();
    EXPECT_EQ(line->heldActions(), 5u);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "button", "B", "anonymous", "anonymous too"}));
    // Once A's action has run, a click on A is held again.
    line->runAction([&] { ran.push_back("A later"); }, &SliderA);
    EXPECT_EQ(ran.back(), "A later");
}

TEST_F(HeldActions, TheLastActionDropsTheHeldOnesAndRunsAtTheNextPointOutsideAnExchange)
{
    std::vector<std::string> ran;
    QTimer::singleShot(5, [&] {
        line->runAction([&] { ran.push_back("held"); }, &SliderA);
        line->runLastAction([&] {
            ran.push_back("last");
            EXPECT_FALSE(line->exchangeInFlight());
            line->end();
        });
        line->runAction([&] { ran.push_back("after the last"); }, &SliderB);
        line->runLastAction([&] { ran.push_back("a second last"); });
    });
    vars.Ram_Number = 11;
    vars.VVaalluuee = 1;
    exchange->WriteRegister();
    EXPECT_TRUE(ran.empty()) << "not inside the exchange";
    EXPECT_EQ(exchange->ReadRegister(12), ExchangeOutcome::LineDown) << "it ran before this read and ended the line";
    EXPECT_EQ(ran, (std::vector<std::string>{"last"}));
}

TEST_F(HeldActions, DuringAWaitSpellActionsWaitAndTheLastActionDoesNot)
{
    std::vector<std::string> ran;
    {
        DriveLine::ActionsWait spell(*line);
        line->runAction([&] { ran.push_back("held"); }, &SliderA);
        exchange->LongWait();
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(line->heldActions(), 1u);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"held"}));
    {
        DriveLine::ActionsWait spell(*line);
        line->runLastAction([&] { ran.push_back("last"); });
        EXPECT_EQ(ran.back(), "last");
    }
}

// A long action (a run) asked for while a short one runs does not run nested
// inside it, even at the start of its next exchange, where a short click held
// meanwhile does run; it starts once the short action has ended.
TEST_F(HeldActions, ALongActionAskedForDuringAShortOneStartsOnceThatHasEnded)
{
    std::vector<std::string> ran;
    line->runAction([&] { ran.push_back("long at once"); }, &Button, DriveLine::Length::Long);
    line->runAction(
        [&] {
            ran.push_back("short starts");
            QTimer::singleShot(5, [&] {
                line->runAction([&] { ran.push_back("long"); }, &Button, DriveLine::Length::Long);
                line->runAction([&] { ran.push_back("held short"); }, &SliderA);
            });
            vars.Ram_Number = 11;
            vars.VVaalluuee = 1;
            exchange->WriteRegister();
            exchange->ReadRegister(12);
            ran.push_back("short ends");
        },
        &SliderB);
    EXPECT_EQ(ran, (std::vector<std::string>{"long at once", "short starts", "held short", "short ends"}));
    EXPECT_EQ(line->heldActions(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.back(), "long");
    EXPECT_EQ(line->heldActions(), 0u);
}

TEST_F(HeldActions, TheLastActionDropsAHeldLongAction)
{
    std::vector<std::string> ran;
    line->runAction(
        [&] {
            line->runAction([&] { ran.push_back("long"); }, &Button, DriveLine::Length::Long);
            line->runLastAction([&] { ran.push_back("last"); });
        },
        &SliderA);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"last"}));
    EXPECT_EQ(line->heldActions(), 0u);
}
