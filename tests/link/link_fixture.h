#pragma once
// A drive line opened on COM1, with COM1 pointed at a scripted far end.
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"
#include "pty_far_end.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <memory>

namespace kestra::test {

// The panel's variables, by their role.
struct PanelVariables {
    Integer Ram_Number = 0;
    Integer VVaalluuee = 0;
    Integer NumMyB = 0;
    Integer MyNumA = 0;
    QByteArray StrString;
    ExchangeVariables bind() { return {Ram_Number, VVaalluuee, NumMyB, MyNumA, StrString, NumMyB}; }
};

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        far = std::make_unique<PtyFarEnd>();
        qputenv("KESTRA_COM1", QByteArray::fromStdString(far->slavePath()));
        line = std::make_unique<DriveLine>();
        ASSERT_TRUE(line->port().setCommPort(1));
        ASSERT_TRUE(line->port().setPortOpen(true)) << line->port().errorText().toStdString();
        ASSERT_TRUE(line->port().setSettings("2400,N,8,1"));
        exchange = std::make_unique<RegisterExchange>(*line, vars.bind());
    }
    void TearDown() override
    {
        exchange.reset();
        line.reset();
        far.reset();
        qunsetenv("KESTRA_COM1");
    }
    // Answers every read with `value` and ignores writes and their value bytes.
    void answerReadsWith(std::string value)
    {
        far->setResponder(answeringReads([value](std::uint8_t) { return value; }));
    }

    static double msBetween(const Arrival& a, const Arrival& b)
    {
        return std::chrono::duration<double, std::milli>(b.at - a.at).count();
    }

    std::unique_ptr<PtyFarEnd> far;
    std::unique_ptr<DriveLine> line;
    PanelVariables vars;
    std::unique_ptr<RegisterExchange> exchange;
};

} // namespace kestra::test
