/*
 * Pins two text parsers: one takes the number a text starts with and gives 0 where there is none,
 * the other takes a whole line-settings text or nothing.
 */
#include "drive/val.h"
#include "line/line_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

using kestra::Val;

TEST(Val, ReadsTheNumberAtTheStartOfAText)
{
    // An exponent without digits is left out, so "3e+" is 3. Forms that strtod() would accept
    // beyond plain decimals are not taken: "inf" gives 0 and "0x10" stops after its first 0.
    const std::vector<std::pair<std::string, double>> cases = {
        {"2", 2},      {"2.5", 2.5},   {"  0.25", 0.25}, {"-3", -3}, {"+7", 7},        {".5", 0.5},      {"5.", 5},
        {"1e3", 1000}, {"1E-2", 0.01}, {"12abc", 12},    {"3e", 3},  {"3e+", 3},       {"", 0},          {"ADD", 0},
        {"DAT", 0},    {"-", 0},       {".", 0},         {"e5", 0},  {"inf", 0},       {"nan", 0},       {"\t9", 9},
        {"1,5", 1},    {"0x10", 0},    {"63", 63},       {"64", 64}, {"32767", 32767}, {"32768", 32768}, {"-0", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(Val(text), value) << '"' << text << '"';
}

TEST(Val, NeverThrowsAndStaysFinite)
{
    EXPECT_EQ(Val("1e999999999999999999"), std::numeric_limits<double>::max());
    EXPECT_EQ(Val("-1e400"), -std::numeric_limits<double>::max());
    EXPECT_EQ(Val("1e-400"), 0.0);
    EXPECT_EQ(Val("0.00001e-320"), 0.0);
    EXPECT_EQ(Val(std::string(5000, '9')), std::numeric_limits<double>::max());
    // The digit stands at place 5001 after the point, so the exponent brings it back to 1;
    // limiting the exponent before the two are combined would lose that.
    EXPECT_NEAR(Val("0." + std::string(5000, '0') + "1e5001"), 1.0, 1e-12);
    // The length is passed because a plain literal would end at the NUL, and the literal is split
    // so that \0 and 5 do not join into one octal escape.
    EXPECT_EQ(Val(std::string("\0"
                              "5",
                              2)),
              0.0);
    EXPECT_EQ(Val(std::string("5\0"
                              "5",
                              3)),
              5.0);
    EXPECT_EQ(Val("\x01\x7f\xff"), 0.0);
}

TEST(Val, DecimalPointIsAlwaysAPoint)
{
    // Returns null and changes nothing where this locale is not installed; the checks then run
    // under the one already set.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(Val("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(Val("2,5"), 2.0);
    if (old)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(LineSettings, ParsesTheSettingsTextAndRejectsMalformedOnes)
{
    const auto s = kestra::parseLineSettings("2400,N,8,1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->baud, 2400);
    EXPECT_EQ(s->parity, QSerialPort::NoParity);
    EXPECT_EQ(s->dataBits, QSerialPort::Data8);
    EXPECT_EQ(s->stopBits, QSerialPort::OneStop);
    const auto e = kestra::parseLineSettings("9600,E,7,2");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->parity, QSerialPort::EvenParity);
    EXPECT_EQ(e->stopBits, QSerialPort::TwoStop);
    for (const char* bad : {"", "2400", "2400,N,8", "2400,N,8,1,0", " 2400,N,8,1", "2400,X,8,1", "2400,N,9,1",
                            "2400,N,8,3", "-2400,N,8,1", "abc,N,8,1", "2400,,8,1", "2400,NN,8,1"})
        EXPECT_FALSE(kestra::parseLineSettings(QString::fromLatin1(bad))) << bad;
    // U+017F, the long s, upper-cases to S: it must not pass as space parity.
    EXPECT_FALSE(kestra::parseLineSettings(QString::fromUtf8("2400,\xc5\xbf,8,1")));
    EXPECT_TRUE(kestra::parseLineSettings("2400,n,8,1"));
}
