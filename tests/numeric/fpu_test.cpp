// Storing as a double and dividing under the program's floating-point settings.
#include "rtl/fpu.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "exact.h"
#include "guards.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_float.h"

namespace {

using rtl::Divide;
using rtl::Extended;
using rtl::StoreDouble;

constexpr double kMinSubnormal = 0x1p-1074;

TEST(Store, RoundsToNearestDoubleTiesToEven) {
  // 1 + 2^-53 is halfway between 1 and the next double: to even, 1.
  EXPECT_EQ(StoreDouble(1.0L + 0x1p-53L), 1.0);
  // 1 + 3·2^-53 is halfway between 1 + 2^-52 (odd) and 1 + 2^-51 (even).
  EXPECT_EQ(StoreDouble(1.0L + 0x3p-53L), 1.0 + 0x1p-51);
  EXPECT_EQ(StoreDouble(1.0L + 0x1p-53L + 0x1p-63L), 1.0 + 0x1p-52);
}

TEST(Store, ReadValuesAreRoundedTwice) {
  // 1 + 2^-53 + 2^-65 lies just above the double tie, but its 64-bit rounding (2^-65 is half a
  // unit at 64 bits, and the unit below is even) drops the 2^-65: the store then ties to even.
  const Extended read =
      rtl::StrToFloat("1.00000000000000011104244120670095446896266518160700798034667968750", '.');
  EXPECT_EQ(read, 1.0L + 0x1p-53L) << exact::Hex(read);
  EXPECT_EQ(StoreDouble(read), 1.0);
}

TEST(Store, ThePastTheLargestDoubleOverflowsAtTheMidpointTo2To1024) {
  // Below the midpoint between the largest double and 2^1024: the largest double.
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("1.7976931348623158e308", '.')), DBL_MAX);
  EXPECT_EQ(StoreDouble(-rtl::StrToFloat("1.7976931348623158e308", '.')), -DBL_MAX);
  // The midpoint itself rounds to even, which is 2^1024: an overflow.
  const Extended midpoint = 0x1.fffffffffffff8p1023L;
  EXPECT_EQ(StoreDouble(std::nextafter(midpoint, 0.0L)), DBL_MAX);
  EXPECT_THROW(StoreDouble(midpoint), rtl::EOverflow);
  EXPECT_THROW(StoreDouble(rtl::StrToFloat("1.7976931348623159e308", '.')), rtl::EOverflow);
  EXPECT_THROW(StoreDouble(-rtl::StrToFloat("1e400", '.')), rtl::EOverflow);
}

TEST(Store, UnderflowIsQuietAndKeepsTheSign) {
  EXPECT_EQ(exact::BitsOf(StoreDouble(rtl::StrToFloat("1e-400", '.'))), exact::BitsOf(0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(rtl::StrToFloat("-1e-400", '.'))), exact::BitsOf(-0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(-0.0L)), exact::BitsOf(-0.0));
  // Half the smallest subnormal ties to even: zero; a little more: the smallest subnormal.
  EXPECT_EQ(exact::BitsOf(StoreDouble(0x1p-1075L)), exact::BitsOf(0.0));
  EXPECT_EQ(StoreDouble(0x1p-1075L + 0x1p-1100L), kMinSubnormal);
  EXPECT_EQ(StoreDouble(-0x3p-1075L), -2 * kMinSubnormal);
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("4.9406564584124654e-324", '.')), kMinSubnormal);
}

TEST(Divide, GivesTheStartValuesCurrent) { EXPECT_EQ(StoreDouble(Divide(220.0, 100.0)), 2.2); }

TEST(Divide, ZeroDivisorsFail) {
  EXPECT_THROW(Divide(220.0, 0.0), rtl::EZeroDivide);
  EXPECT_THROW(Divide(220.0, -0.0), rtl::EZeroDivide);
  EXPECT_THROW(Divide(-kMinSubnormal, 0.0), rtl::EZeroDivide);
  for (const double u : {0.0, -0.0}) {
    for (const double r : {0.0, -0.0}) EXPECT_THROW(Divide(u, r), rtl::EInvalidOp);
  }
}

TEST(Divide, OverflowAndUnderflowShowOnlyWhenTheQuotientIsStored) {
  Extended q = 0;
  ASSERT_NO_THROW(q = Divide(1e300, 1e-300));
  EXPECT_TRUE(std::isfinite(q));
  EXPECT_THROW(StoreDouble(q), rtl::EOverflow);
  EXPECT_EQ(exact::BitsOf(StoreDouble(Divide(1e-300, 1e300))), exact::BitsOf(0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(Divide(-1e-300, 1e300))), exact::BitsOf(-0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(Divide(0.0, -5.0))), exact::BitsOf(-0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(Divide(-0.0, -5.0))), exact::BitsOf(0.0));
  // Subnormal operands are used at their value.
  EXPECT_EQ(StoreDouble(Divide(kMinSubnormal, 0.5)), 2 * kMinSubnormal);
  EXPECT_EQ(StoreDouble(Divide(DBL_MIN, 4.0)), DBL_MIN / 4);
  EXPECT_EQ(StoreDouble(Divide(0x1p-1000, kMinSubnormal)), 0x1p74);
}

TEST(Divide, TheQuotientIsRoundedTwice) {
  // Pairs whose exact quotient lies within half a 64-bit unit of a double tie: rounding to 64
  // bits lands on the tie and the store then goes to even, one unit away from the double
  // nearest the exact quotient (checked with exact rational arithmetic). A division done in
  // doubles, or kept wider than 64 bits, would give the "direct" value.
  struct Row {
    double u, r, twice, direct;
  };
  for (const Row& row :
       {Row{0x1.3f5c4c885af54p+0, 0x1.87e254c9cd79p+0, 0x1.a13f512b73706p-1, 0x1.a13f512b73707p-1},
        Row{0x1.6ff5874dff421p+0, 0x1.d382e1b0f1bebp+0, 0x1.92f970bf4ce22p-1,
            0x1.92f970bf4ce21p-1}}) {
    EXPECT_EQ(StoreDouble(Divide(row.u, row.r)), row.twice)
        << exact::Hex(row.u) << " / " << exact::Hex(row.r);
    EXPECT_NE(row.twice, row.direct);
  }
}

TEST(Settings, TheControlWordDecidesWhichConditionsFail) {
  test::Fpu8087CWGuard guard;
  // Everything masked: the unit's quiet answers come through.
  rtl::Set8087CW(rtl::kAllMasked8087CW);
  EXPECT_EQ(StoreDouble(Divide(1.0, 0.0)), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(Divide(0.0, 0.0)));
  EXPECT_EQ(StoreDouble(1e400L), std::numeric_limits<double>::infinity());
  rtl::Set8087CW(rtl::kDefault8087CW);
  EXPECT_THROW(Divide(1.0, 0.0), rtl::EZeroDivide);
}

TEST(Settings, PrecisionControlOfTheSettingsAppliesToTheDivision) {
  test::Fpu8087CWGuard guard;
  const double u = 1.0;
  const double r = 3.0;
  const Extended at64 = Divide(u, r);
  rtl::Set8087CW(0x1232);  // 53-bit significand
  const Extended at53 = Divide(u, r);
  EXPECT_EQ(at53, static_cast<Extended>(1.0 / 3.0));
  EXPECT_NE(at64, at53);
}

TEST(Settings, OperationsGiveTheUnitsOwnWordBack) {
  test::Fpu8087CWGuard guard;
  constexpr std::uint16_t kForeign = 0x0A7F;  // rounding up, 53 bits, all masked
  test::LoadHardwareCW(kForeign);
  EXPECT_EQ(StoreDouble(Divide(220.0, 100.0)), 2.2);
  EXPECT_THROW(Divide(1.0, 0.0), rtl::EZeroDivide);
  EXPECT_THROW(StoreDouble(1e400L), rtl::EOverflow);
  EXPECT_EQ(rtl::ReadHardwareCW(), kForeign);
}

TEST(Settings, StartUpDefaultIs0x1332) {
  test::Fpu8087CWGuard guard;
  EXPECT_EQ(rtl::Get8087CW(), 0x1332);
  // What the program's start loads, read back from the unit: the default's precision and
  // rounding with every exception masked (fpu.h); bit 6, reserved, always reads as one.
  test::LoadHardwareCW(0x027F);
  rtl::Set8087CW(rtl::kDefault8087CW);
  EXPECT_EQ(rtl::ReadHardwareCW(), rtl::kAllMasked8087CW | 0x40);
  EXPECT_EQ(rtl::Get8087CW(), 0x1332);
}

}  // namespace
