// Writing the current: four characters at least, two decimals, the full stop.
#include "rtl/format_fixed.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "exact.h"
#include "guards.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/str_to_float.h"
#include "x87.h"

namespace {

using rtl::FormatFixed;

// The text follows from the double nearest to the decimal in the row: 2.675 is stored slightly
// below itself and so shows as 2.67.
struct FormatCase {
  const char* name;
  double value;
  std::string text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

std::string Digits(const char* head, int zeros) {
  return head + std::string(static_cast<std::size_t>(zeros), '0');
}

class FormattingTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormattingTable, WritesTheText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatFixed(c.value, 4, 2), c.text) << c.name;
}

// Ties go away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13, and a minus survives
// rounding to zero. The double for 0.015 is about 5.6e-19 below it and still shows as 0.02,
// because the digits are first rounded to a limited form in which that gap is lost. Below 2^120 in
// magnitude a value is written out in full, with zeros after the digits kept; from there on the
// exponent form takes over, with a blank or a minus in front and four exponent digits.
INSTANTIATE_TEST_SUITE_P(
    ShownCurrents, FormattingTable,
    testing::Values(
        FormatCase{"StartValues", 220.0 / 100.0, "2.20"}, FormatCase{"Half", 0.5, "0.50"},
        FormatCase{"Zero", 0.0, "0.00"}, FormatCase{"NegativeZero", -0.0, "-0.00"},
        FormatCase{"NegativeRoundingToZero", -0.001, "-0.00"},
        FormatCase{"SmallestSubnormal", 0x1p-1074, "0.00"},
        FormatCase{"NegativeSmallestSubnormal", -0x1p-1074, "-0.00"},
        FormatCase{"NearestToFiveThousandthsIsAbove", 0.005, "0.01"},
        FormatCase{"ExactTieRoundsUp", 0.125, "0.13"},
        FormatCase{"NegativeExactTieRoundsAway", -0.125, "-0.13"},
        FormatCase{"JustBelowATieThatNShowsAsTheTie", 0.015, "0.02"},
        FormatCase{"FurtherBelowATie", 2.675, "2.67"},
        FormatCase{"NearestTo9995IsBelow", 9.995, "9.99"},
        FormatCase{"CarryAddsAnIntegerDigit", 9.996, "10.00"},
        FormatCase{"NearestTo99995IsAbove", 99.995, "100.00"},
        FormatCase{"TwoTwentyOverSeven", 220.0 / 7.0, "31.43"},
        FormatCase{"MinusTwoTwentyOverSeven", -220.0 / 7.0, "-31.43"},
        FormatCase{"BelowTenScaledToTwelveDigits", 123456789012.345, "123456789012.35"},
        FormatCase{"TenToThe14th", 1e14, "100000000000000.00"},
        FormatCase{"TenToThe15thNothingDropped", 1e15, "1000000000000000.00"},
        FormatCase{"TenToThe16th", 1e16, "10000000000000000.00"},
        FormatCase{"TenToThe17th", 1e17, Digits("1", 17) + ".00"},
        // Sixteen nines, 6 and 9, seventeen zeros: 35 integer digits.
        FormatCase{"NearestToTenToThe35th", 1e35,
                   std::string(16, '9') + "69" + std::string(17, '0') + ".00"},
        // A 1, sixteen zeros, 42, eighteen zeros: 37 integer digits, 40 characters.
        FormatCase{"NearestToTenToThe36th", 1e36,
                   "1" + std::string(16, '0') + "42" + std::string(18, '0') + ".00"},
        FormatCase{"MinusTenToThe36thIsTheLongestText", -1e36,
                   "-1" + std::string(16, '0') + "42" + std::string(18, '0') + ".00"},
        FormatCase{"TwoTo120", 0x1p120, " 1.3E+0036"},
        FormatCase{"NearestToTenToThe40th", 1e40, " 1.0E+0040"},
        FormatCase{"NearestToMinusTenToThe40th", -1e40, "-1.0E+0040"},
        FormatCase{"LargestFiniteDouble", DBL_MAX, " 1.8E+0308"},
        FormatCase{"NegativeLargestFiniteDouble", -DBL_MAX, "-1.8E+0308"},
        FormatCase{"TenToTheMinus20th", 1e-20, "0.00"},
        // The exponent form's digits come from N's 19-digit form: a leading 1 (a scaled value of
        // 10 or more) shows with the first of the two rounded digits and the next exponent.
        FormatCase{"ScaledValueOfTenPointNine", 1.09e41, " 1.0E+0041"},
        FormatCase{"ScaledValueOfOnePointOhNine", 1.09e40, " 1.1E+0040"},
        FormatCase{"RoundingCarriesIntoTheLeadingPlace", 9.96e40, " 1.0E+0041"},
        FormatCase{"ExponentOfThreeDigits", 2.5e100, " 2.5E+0100"}),
    [](const testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

TEST(Formatting, JustBelow2To120IsStillTheFixedForm) {
  const std::string text = FormatFixed(std::nextafter(0x1p120, 0.0), 4, 2);
  // 2^120 is about 1.33e36, so the text has 37 integer digits, the full stop and two decimals: 40
  // characters.
  EXPECT_EQ(text.size(), 40u) << text;
  EXPECT_EQ(text.find('E'), std::string::npos) << text;
  // Nineteen significant digits are kept here and the other 18 integer places are zeros; those and
  // ".00" make the last 21 characters.
  EXPECT_EQ(text.substr(text.size() - 21), std::string(18, '0') + ".00") << text;
}

TEST(Formatting, RunsAtFullPrecisionWhateverTheSettingsAre) {
  // 53-bit precision and rounding upwards in the program's settings and, where there is one, in
  // the x87 unit: every rounding of the formatting would differ if it ran under them.
  const double values[] = {220.0 / 7.0, 0.015, 2.675,   9.995,         1e35,   1e36,
                           0x1p120,     1e40,  DBL_MAX, 123456789.125, 0.1 * 3};
  std::vector<std::string> expected;
  for (const double v : values) expected.push_back(FormatFixed(v, 4, 2));
  test::Fpu8087CWGuard guard;
  constexpr std::uint16_t kForeign = 0x0A7F;
  rtl::Set8087CW(kForeign);
  std::vector<std::string> got;
  {
    const x87::ForeignWord foreign(kForeign);
    for (const double v : values) got.push_back(FormatFixed(v, 4, 2));
    EXPECT_TRUE(foreign.Kept());
  }
  EXPECT_EQ(rtl::Get8087CW(), kForeign);
  EXPECT_EQ(got, expected);
}

TEST(Formatting, NonFiniteValues) {
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 4, 2), " Nan");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::quiet_NaN(), 4, 2), " Nan");
  EXPECT_EQ(FormatFixed(rtl::kIndefinite, 4, 2), " Nan");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 4, 2), "+Inf");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::infinity(), 4, 2), "-Inf");
  // Encodings the unit rejects (an unnormal, a pseudo-infinity) are NaNs to it.
  EXPECT_EQ(FormatFixed(rtl::Extended(0x4000000000000000ULL, 0x3FFF), 4, 2), " Nan");
  EXPECT_EQ(FormatFixed(rtl::Extended(0, 0x7FFF), 4, 2), " Nan");
}

TEST(Formatting, MinimumWidthPadsOnTheLeftAndNeverCuts) {
  EXPECT_EQ(FormatFixed(2.2, 8, 2), "    2.20");
  // The exponent form's own leading blank counts towards the width: " 1.0E+0040" is 10 characters,
  // so a width of 12 adds two.
  EXPECT_EQ(FormatFixed(1e40, 12, 2), "   1.0E+0040");
  EXPECT_EQ(FormatFixed(12345.678, 4, 2), "12345.68");
  EXPECT_EQ(FormatFixed(2.2, 0, 2), "2.20");
}

TEST(Formatting, ExtendedValuesBeyondTheDoubleRange) {
  EXPECT_EQ(FormatFixed(rtl::StrToFloat("1e4000", '.'), 4, 2), " 1.0E+4000");
  // 1.1897...e4932 scales to v = 11.897: a leading 1, so the first rounded digit (1) is shown.
  EXPECT_EQ(FormatFixed(exact::kLargestExtended, 4, 2), " 1.1E+4932");
  EXPECT_EQ(FormatFixed(exact::kLargestExtended.Negated(), 4, 2), "-1.1E+4932");
  // The smallest subnormal extended value, 3.6e-4951, and the smallest normal one.
  EXPECT_EQ(FormatFixed(rtl::Extended(1, 0x8000), 4, 2), "-0.00");
  EXPECT_EQ(FormatFixed(rtl::Extended(1ULL << 63, 1), 4, 2), "0.00");
}

// Runs with LOCPATH pointing at a comma locale built for the tests (see CMakeLists.txt).
TEST(LocaleIndependence, TheCoreIgnoresTheProcessLocaleOfTheCLibrary) {
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
    GTEST_FAIL() << "the comma locale for the tests is missing (LOCPATH="
                 << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "") << ")";
  }
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.2f", 2.2);
  ASSERT_STREQ(printed, "2,20") << "the locale is not a comma locale";
  EXPECT_EQ(FormatFixed(2.2, 4, 2), "2.20");
  EXPECT_EQ(FormatFixed(1e40, 4, 2), " 1.0E+0040");
  EXPECT_EQ(rtl::StrToFloat("2.5", '.'), rtl::Extended(2.5));
  EXPECT_THROW(rtl::StrToFloat("2,5", '.'), rtl::EConvertError);
  EXPECT_EQ(rtl::StrToFloat("2,5", ','), rtl::Extended(2.5));
  std::setlocale(LC_ALL, "C");
}

}  // namespace
