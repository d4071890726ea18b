/*
 * Runs a table of string pairs through compareNatural and checks the sign of the result in both
 * argument orders, so each row also shows that swapping the arguments flips the sign.
 */
#include "base/utils/natural_compare.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(CompareNatural, OrdersDigitRunsAsNumbers) {
    struct Case {
        QString a;
        QString b;
        int expected; // sign
    };
    const Case cases[] = {
        {u"Kick 2"_s, u"Kick 10"_s, -1},
        {u"Kick"_s, u"Kick 1"_s, -1},
        {u"1 Kick"_s, u"Kick"_s, -1},
        {u"a007"_s, u"a7"_s, 0},
        {u"Snare"_s, u"kick"_s, -1}, // upper case sorts before lower case
        {u"Tom 9"_s, u"Tom 9b"_s, -1},
        {u"x99999999999999999999999"_s, u"x100000000000000000000000"_s, -1}, // beyond 64 bits
        {u"x00000000000000000000001"_s, u"x1"_s, 0},
        {u""_s, u"a"_s, -1},
        {u""_s, u""_s, 0},
    };
    for (const Case &c : cases) {
        // Cuts the result to -1, 0 or 1, since the table fixes no magnitude: 7 gives 1 - 0 = 1,
        // and -7 gives 0 - 1 = -1.
        const auto sign = [](int value) { return (value > 0) - (value < 0); };
        EXPECT_EQ(sign(compareNatural(c.a, c.b)), c.expected) << c.a.toStdString() << " vs " << c.b.toStdString();
        EXPECT_EQ(sign(compareNatural(c.b, c.a)), -c.expected) << c.b.toStdString() << " vs " << c.a.toStdString();
    }
}

} // namespace
} // namespace kavrin
