// Storing as a double and dividing under the program's floating-point settings.
#include "rtl/fpu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "exact.h"
#include "guards.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_float.h"
#include "x87.h"

namespace {

using exact::Ext;
using rtl::Divide;
using rtl::Extended;
using rtl::StoreDouble;

constexpr double kMinSubnormal = 0x1p-1074;
constexpr std::uint64_t kOne = 1ULL << 63;  // the significand of a power of two

TEST(Store, RoundsToNearestDoubleTiesToEven) {
  // 1 + 2^-53 is halfway between 1 and the next double: to even, 1.
  EXPECT_EQ(StoreDouble(Ext(kOne | 1ULL << 10, -63)), 1.0);
  // 1 + 3·2^-53 is halfway between 1 + 2^-52 (odd) and 1 + 2^-51 (even).
  EXPECT_EQ(StoreDouble(Ext(kOne | 3ULL << 10, -63)), 1.0 + 0x1p-51);
  EXPECT_EQ(StoreDouble(Ext(kOne | 1ULL << 10 | 1, -63)), 1.0 + 0x1p-52);
}

TEST(Store, ReadValuesAreRoundedTwice) {
  // 1 + 2^-53 + 2^-65 lies just above the double tie, but its 64-bit rounding (2^-65 is half a
  // unit at 64 bits, and the unit below is even) drops the 2^-65: the store then ties to even.
  const Extended read =
      rtl::StrToFloat("1.00000000000000011104244120670095446896266518160700798034667968750", '.');
  EXPECT_EQ(read, Ext(kOne | 1ULL << 10, -63));
  EXPECT_EQ(StoreDouble(read), 1.0);
}

TEST(Store, ThePastTheLargestDoubleOverflowsAtTheMidpointTo2To1024) {
  // Below the midpoint between the largest double and 2^1024: the largest double.
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("1.7976931348623158e308", '.')), DBL_MAX);
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("-1.7976931348623158e308", '.')), -DBL_MAX);
  // The midpoint itself rounds to even, which is 2^1024: an overflow.
  const Extended midpoint = Ext(~0ULL << 10, 1024 - 64);
  EXPECT_EQ(StoreDouble(Ext(midpoint.significand - 1, 1024 - 64)), DBL_MAX);
  EXPECT_THROW(StoreDouble(midpoint), rtl::EOverflow);
  EXPECT_THROW(StoreDouble(rtl::StrToFloat("1.7976931348623159e308", '.')), rtl::EOverflow);
  EXPECT_THROW(StoreDouble(rtl::StrToFloat("-1e400", '.')), rtl::EOverflow);
}

TEST(Store, UnderflowIsQuietAndKeepsTheSign) {
  EXPECT_EQ(exact::BitsOf(StoreDouble(rtl::StrToFloat("1e-400", '.'))), exact::BitsOf(0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(rtl::StrToFloat("-1e-400", '.'))), exact::BitsOf(-0.0));
  EXPECT_EQ(exact::BitsOf(StoreDouble(-0.0)), exact::BitsOf(-0.0));
  // Half the smallest subnormal ties to even: zero; a little more: the smallest subnormal.
  EXPECT_EQ(exact::BitsOf(StoreDouble(Ext(1, -1075))), exact::BitsOf(0.0));
  EXPECT_EQ(StoreDouble(Ext(1ULL << 25 | 1, -1100)), kMinSubnormal);
  EXPECT_EQ(StoreDouble(Ext(3, -1075, true)), -2 * kMinSubnormal);
  // Rounded once, at the subnormal's own spacing: a hair above half the smallest subnormal goes
  // up to it (rounded to 53 bits first, it would become the tie and go to zero).
  EXPECT_EQ(StoreDouble(Ext(kOne | 1, -1075 - 63)), kMinSubnormal);
  EXPECT_EQ(StoreDouble(Ext(kOne | 1, -1075 - 63, true)), -kMinSubnormal);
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
  Extended q;
  ASSERT_NO_THROW(q = Divide(1e300, 1e-300));
  EXPECT_EQ(rtl::KindOf(q), rtl::Kind::kFinite);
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
  EXPECT_EQ(Divide(0.0, 0.0), rtl::kIndefinite);
  EXPECT_EQ(
      Divide(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()),
      rtl::kIndefinite);
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("1e400", '.')), std::numeric_limits<double>::infinity());
  rtl::Set8087CW(rtl::kDefault8087CW);
  EXPECT_THROW(Divide(1.0, 0.0), rtl::EZeroDivide);
  // Each condition follows its own mask only.
  rtl::Set8087CW(rtl::kDefault8087CW | rtl::kFpuZeroDivide);
  EXPECT_EQ(Divide(-1.0, 0.0), rtl::kInfinity.Negated());
  EXPECT_THROW(Divide(0.0, 0.0), rtl::EInvalidOp);
  EXPECT_THROW(StoreDouble(rtl::StrToFloat("1e400", '.')), rtl::EOverflow);
  rtl::Set8087CW(rtl::kDefault8087CW | rtl::kFpuOverflow);
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("-1e400", '.')), -std::numeric_limits<double>::infinity());
  // Underflow, denormal operands and inexact results stay quiet with their masks cleared too.
  rtl::Set8087CW(0x1300);
  EXPECT_EQ(StoreDouble(Divide(kMinSubnormal, 3.0)), 0.0);
  EXPECT_EQ(StoreDouble(rtl::StrToFloat("1e-320", '.')), 0x1.fap-1064);
}

// A signalling NaN is an invalid operand to the store and to the division; a quiet one passes.
TEST(Settings, SignallingNaNsAreInvalidOperands) {
  test::Fpu8087CWGuard guard;
  const double signalling = std::bit_cast<double>(0x7FF4000000000000ULL);
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(Divide(signalling, 1.0), rtl::EInvalidOp);
#if !defined(__i386__) || defined(__SSE2_MATH__)
  // (Where doubles are moved through the x87 stack, as i386 code without SSE arithmetic moves
  // some arguments, the compiler's own load makes the NaN quiet before Divide sees it.)
  EXPECT_THROW(Divide(1.0, signalling), rtl::EInvalidOp);
#endif
  EXPECT_THROW(StoreDouble(Extended(0xA000000000000000ULL, 0x7FFF)), rtl::EInvalidOp);
  EXPECT_EQ(Divide(quiet, 0.0), Extended(quiet));
  EXPECT_EQ(exact::BitsOf(StoreDouble(Extended(0xE000000000000800ULL, 0xFFFF))),
            0xFFFC000000000001ULL);
  // Masked, a signalling NaN comes through quieted.
  rtl::Set8087CW(rtl::kAllMasked8087CW);
  EXPECT_EQ(Divide(1.0, signalling), Extended(0xE000000000000000ULL, 0x7FFF));
}

// The rounding control governs the store, and an overflow is one whenever the rounded
// magnitude passes the largest double, even where the rounding then gives that largest double.
TEST(Settings, TheRoundingControlGovernsTheStoreAndItsOverflow) {
  test::Fpu8087CWGuard guard;
  const Extended above_one = Ext(kOne | 1, -63);       // 1 + 2^-63
  const Extended past_largest = Ext(kOne, 1024 - 63);  // 2^1024
  struct Row {
    std::uint16_t cw;
    double one_up, minus_one_up, past;  // past: 0 for an overflow
  };
  const double up = 1.0 + 0x1p-52;
  for (const Row& row : {Row{0x1332, 1.0, -1.0, 0}, Row{0x1732, 1.0, -up, 0},
                         Row{0x1B32, up, -1.0, 0}, Row{0x1F32, 1.0, -1.0, 0}}) {
    rtl::Set8087CW(row.cw);
    EXPECT_EQ(StoreDouble(above_one), row.one_up) << std::hex << row.cw;
    EXPECT_EQ(StoreDouble(above_one.Negated()), row.minus_one_up) << std::hex << row.cw;
    EXPECT_THROW(StoreDouble(past_largest), rtl::EOverflow) << std::hex << row.cw;
  }
  // Masked, the overflow gives the largest double where the rounding points away from infinity.
  const auto masked = [](std::uint16_t cw) { return static_cast<std::uint16_t>(cw | 0x3F); };
  rtl::Set8087CW(masked(0x1F32));
  EXPECT_EQ(StoreDouble(past_largest), DBL_MAX);
  rtl::Set8087CW(masked(0x1732));
  EXPECT_EQ(StoreDouble(past_largest), DBL_MAX);
  EXPECT_EQ(StoreDouble(past_largest.Negated()), -std::numeric_limits<double>::infinity());
  // Below 2^1024 and above the largest double, rounding toward zero gives it without overflow.
  rtl::Set8087CW(0x1F32);
  EXPECT_EQ(StoreDouble(Ext(~0ULL, 1024 - 64)), DBL_MAX);
}

TEST(Settings, PrecisionControlOfTheSettingsAppliesToTheDivision) {
  test::Fpu8087CWGuard guard;
  // 1/3 = 0.010101...: each precision keeps its count of bits, rounded to nearest (up: the bit
  // after the last kept one is 1, with more after it) or down under the rounding control.
  struct Row {
    std::uint16_t cw;
    std::uint64_t significand;
  };
  for (const Row& row : {Row{0x1332, 0xAAAAAAAAAAAAAAABULL}, Row{0x1132, 0xAAAAAAAAAAAAAAABULL},
                         Row{0x1232, 0xAAAAAAAAAAAAA800ULL}, Row{0x1032, 0xAAAAAB0000000000ULL},
                         Row{0x1F32, 0xAAAAAAAAAAAAAAAAULL}, Row{0x1E32, 0xAAAAAAAAAAAAA800ULL},
                         Row{0x1C32, 0xAAAAAA0000000000ULL}}) {
    rtl::Set8087CW(row.cw);
    EXPECT_EQ(Divide(1.0, 3.0), Ext(row.significand, -65)) << std::hex << row.cw;
  }
  // The double nearest 1/3 is the 53-bit quotient.
  rtl::Set8087CW(0x1232);
  EXPECT_EQ(Divide(1.0, 3.0), Extended(0x1.5555555555555p-2));
}

TEST(Settings, StartUpDefaultIs0x1332) {
  test::Fpu8087CWGuard guard;
  EXPECT_EQ(rtl::Get8087CW(), 0x1332);
  rtl::Set8087CW(0x0A7F);
  EXPECT_EQ(rtl::Get8087CW(), 0x0A7F);
}

// Nothing in the core reads the unit's own word: whatever another part of the process loads
// into it, the results are those of the program's settings, and the unit's word is left alone.
TEST(Settings, TheUnitsOwnWordTakesNoPart) {
  if (!x87::kHaveX87) GTEST_SKIP() << "no x87 unit on this processor: nothing that could take part";
  test::Fpu8087CWGuard guard;
  const x87::ForeignWord foreign(0x0A7F);  // rounding up, 53 bits, all masked
  EXPECT_EQ(StoreDouble(Divide(220.0, 100.0)), 2.2);
  EXPECT_EQ(Divide(1.0, 3.0), Ext(0xAAAAAAAAAAAAAAABULL, -65));
  EXPECT_THROW(Divide(1.0, 0.0), rtl::EZeroDivide);
  EXPECT_THROW(StoreDouble(rtl::StrToFloat("1e400", '.')), rtl::EOverflow);
  EXPECT_TRUE(foreign.Kept());
}

}  // namespace
