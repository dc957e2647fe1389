// Reading typed numbers: the accepted form, the value built from it, and the settings it runs
// under.
#include "rtl/str_to_float.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "exact.h"
#include "guards.h"
#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "rtl/fpu.h"
#include "x87.h"

namespace {

using rtl::Extended;
using rtl::StrToFloat;

struct ReadCase {
  const char* name;
  std::string text;
  char separator;
  std::optional<Extended> value;  // nothing: the text fails
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingTable : public testing::TestWithParam<ReadCase> {};

void ExpectTheValueOrFailure(const ReadCase& c) {
  if (!c.value) {
    EXPECT_THROW(StrToFloat(c.text, c.separator), rtl::EConvertError) << '"' << c.text << '"';
    return;
  }
  Extended got;
  ASSERT_NO_THROW(got = StrToFloat(c.text, c.separator)) << '"' << c.text << '"';
  EXPECT_EQ(got, *c.value) << '"' << c.text << '"';
}

TEST_P(ReadingTable, GivesTheValueOrFails) { ExpectTheValueOrFailure(GetParam()); }

constexpr auto kFails = std::nullopt;

// Each row runs once with the comma and once with the full stop as separator, the text's "#"
// standing for the separator in force.
const ReadCase kBothSeparators[] = {
    {"Empty", "", 0, kFails},
    {"BlanksOnly", "   ", 0, kFails},
    {"LonePlus", "+", 0, kFails},
    {"LoneMinus", "-", 0, kFails},
    {"BlankAfterSign", "- 5", 0, kFails},
    {"SignTwice", "--5", 0, kFails},
    {"PlusMinus", "+-5", 0, kFails},
    {"SignAfterDigits", "5-", 0, kFails},
    {"SeparatorAlone", "#", 0, 0.0},
    {"MinusSeparator", "-#", 0, -0.0},
    {"TrailingSeparator", "5#", 0, 5.0},
    {"LeadingSeparator", "#5", 0, 0.5},
    {"TwoAndAHalf", "2#5", 0, 2.5},
    {"SecondSeparator", "1#2#3", 0, kFails},
    {"Plus", "+5", 0, 5.0},
    {"Minus", "-5", 0, -5.0},
    {"MinusZero", "-0", 0, -0.0},
    {"MinusZeroExponent", "-0e5", 0, -0.0},
    {"SurroundingBlanks", "   12  ", 0, 12.0},
    {"LeadingTab", "\t12", 0, kFails},
    {"TrailingTab", "12\t", 0, kFails},
    {"LeadingNewline", "\n12", 0, kFails},
    {"TrailingNewline", "12\n", 0, kFails},
    {"NonBreakingSpaceLatin1",
     "\xA0"
     "12",
     0, kFails},
    {"NonBreakingSpaceUtf8", "12\xC2\xA0", 0, kFails},
    {"BlankInside", "1 2", 0, kFails},
    {"BlankBeforeExponent", "1 e5", 0, kFails},
    {"BlankAfterExponentLetter", "1e 5", 0, kFails},
    {"ExponentLetterAlone", "1e", 0, 1.0},
    {"ExponentLetterPlus", "1e+", 0, 1.0},
    {"ExponentLetterMinus", "1E-", 0, 1.0},
    {"ExponentWithoutMantissa", "e5", 0, kFails},
    {"SeparatorThenExponent", "#e5", 0, 0.0},
    {"CapitalExponent", "25E-1", 0, 2.5},
    {"ExponentLeadingZeros", "1e0000000000000000000000000001", 0, 10.0},
    {"ExponentSignTwice", "1e+-5", 0, kFails},
    {"FractionalExponent", "1e5#5", 0, kFails},
    {"CyrillicExponentLetter",
     "1\xD0\x95"
     "5",
     0, kFails},
    {"Infinity", "inf", 0, kFails},
    {"NotANumber", "nan", 0, kFails},
    {"Hexadecimal", "0x10", 0, kFails},
    {"FullwidthDigit", "\xEF\xBC\x91", 0, kFails},
    {"EmbeddedNul",
     std::string("1\0"
                 "2",
                 3),
     0, kFails},
    {"TrailingNul", std::string("12\0", 3), 0, kFails},
    {"ExponentAtItsLimit", "1e5000", 0, kFails},
    {"ExponentAtItsLimitLeadingZero", "1e05000", 0, kFails},
    {"ExponentPastTheRange", "1e4999", 0, kFails},
    {"ExponentBelowTheRange", "1e-4999", 0, 0.0},
    {"NegativeBelowTheRange", "-1e-4999", 0, -0.0},
    {"JustPastTheExtendedRange", "1e4933", 0, kFails},
    {"NinesPastTheExtendedRange", "9e4932", 0, kFails},
    // 2^64 + 1 needs 65 bits: the accumulator rounds it to even, 2^64.
    {"AccumulatorTieToEven", "18446744073709551617", 0, 0x1p64},
    {"AccumulatorExact", "18446744073709551615", 0, rtl::FromInteger(18446744073709551615ULL)},
    {"ThousandsSeparatorBlank", "1 000", 0, kFails},
};

std::vector<ReadCase> WithBothSeparators() {
  std::vector<ReadCase> cases;
  for (const char separator : {',', '.'}) {
    for (ReadCase c : kBothSeparators) {
      for (char& ch : c.text) {
        if (ch == '#') ch = separator;
      }
      c.separator = separator;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, ReadingTable, testing::ValuesIn(WithBothSeparators()),
                         [](const testing::TestParamInfo<ReadCase>& p) {
                           return std::string(p.param.name) +
                                  (p.param.separator == ',' ? "_Comma" : "_FullStop");
                         });

// Only the separator in force separates the fraction.
INSTANTIATE_TEST_SUITE_P(
    OneSeparator, ReadingTable,
    testing::Values(ReadCase{"CommaUnderComma", "2,5", ',', 2.5},
                    ReadCase{"FullStopUnderComma", "2.5", ',', kFails},
                    ReadCase{"FullStopUnderFullStop", "2.5", '.', 2.5},
                    ReadCase{"CommaUnderFullStop", "2,5", '.', kFails},
                    ReadCase{"ThousandsGroupingUnderComma", "1.000,5", ',', kFails},
                    ReadCase{"ThousandsGroupingUnderFullStop", "1,000.5", '.', kFails}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// The significand of `got` is within `units` of `nearest`'s, at the same exponent.
testing::AssertionResult WithinUnits(Extended got, Extended nearest, std::uint64_t units) {
  const std::uint64_t apart = got.significand > nearest.significand
                                  ? got.significand - nearest.significand
                                  : nearest.significand - got.significand;
  if (got.sign_exponent == nearest.sign_exponent && apart <= units) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << exact::Bits(got) << " against the nearest " << exact::Bits(nearest);
}

TEST(Reading, ExtremesInsideTheRangeAreAccepted) {
  // Ten to the 499th and 4932nd are read within the extended range; each comes to within a
  // unit or two in the last place of the power (the scaling rounds at each of its factors). The
  // nearest extended values were computed with MPFR.
  for (const auto& [text, nearest] :
       {std::pair{"1e0499", Extended(0xC7C265EA160544ACULL, 0x4678)},
        std::pair{"1e4932", Extended(0xD72CB2A95C7EF6CDULL, 0x7FFE)},
        std::pair{"1e-4900", Extended(0xBBB4DF56BAF62972ULL, 0x0069)}}) {
    EXPECT_TRUE(WithinUnits(StrToFloat(text, '.'), nearest, 2)) << text;
  }
}

TEST(Reading, ManyFractionDigitsScaleToZeroUnlessTheDigitsOverflowed) {
  // 5120 digits after the separator give a scale of -5120 or below: the value becomes zero...
  EXPECT_EQ(StrToFloat("0." + std::string(5119, '0') + "5", '.'), Extended(0.0));
  EXPECT_EQ(StrToFloat("-0." + std::string(6000, '0') + "7", '.'), Extended(-0.0));
  // ...unless gathering the digits overflowed the extended range: then the text fails.
  EXPECT_THROW(StrToFloat("0." + std::string(5120, '1'), '.'), rtl::EConvertError);
  // An exponent brings the same fraction digits back into range (a scale of 4999 - 5120).
  EXPECT_TRUE(WithinUnits(StrToFloat("0." + std::string(5119, '0') + "5e4999", '.'),
                          Extended(0xA54394FE1EEDB8FFULL, 0x3E6F), 2));
}

TEST(Reading, OverflowWhileGatheringFailsEvenWhenTheScaleWouldBringItBack) {
  // 4940 digits overflow the accumulator; the exponent of -4000 would bring the value into range.
  EXPECT_THROW(StrToFloat(std::string(4940, '9') + "e-4000", '.'), rtl::EConvertError);
  // 4930 digits do not overflow, and the same scale gives a finite value.
  EXPECT_EQ(rtl::KindOf(StrToFloat(std::string(4930, '9') + "e-4000", '.')), rtl::Kind::kFinite);
}

// A change of the separator (the user's regional settings changed) takes effect at the next
// conversion that reads it; one given explicitly is unaffected.
TEST(Reading, UsesTheSeparatorOfTheFormatSettingsInForceAtEachCall) {
  const test::SeparatorGuard guard(',');
  EXPECT_EQ(StrToFloat("2,5"), Extended(2.5));
  EXPECT_THROW(StrToFloat("2.5"), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("0.25", '.'), Extended(0.25));
  rtl::CurrentFormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(StrToFloat("2.5"), Extended(2.5));
  EXPECT_THROW(StrToFloat("2,5"), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("0,25", ','), Extended(0.25));
}

// 53-bit precision and rounding towards zero in the program's settings and, where there is one,
// in the x87 unit: the conversion must not compute under them, and leaves both as they were.
TEST(Reading, RunsAtFullPrecisionWhateverTheSettingsAreAndLeavesThem) {
  test::Fpu8087CWGuard guard;
  constexpr std::uint16_t kForeign = 0x0E7F;
  rtl::Set8087CW(kForeign);
  {
    const x87::ForeignWord foreign(kForeign);
    EXPECT_EQ(StrToFloat("18446744073709551615", '.'), rtl::FromInteger(18446744073709551615ULL));
    // 0.1 in the last place: to nearest 0xCCCCCCCCCCCCCCCD; toward zero it would end in C.
    EXPECT_EQ(StrToFloat("0.1", '.'), Extended(0xCCCCCCCCCCCCCCCDULL, 0x3FFB));
    EXPECT_THROW(StrToFloat("junk", '.'), rtl::EConvertError);
    EXPECT_THROW(StrToFloat("1e4999", '.'), rtl::EConvertError);
    EXPECT_TRUE(foreign.Kept());
  }
  EXPECT_EQ(rtl::Get8087CW(), kForeign);
}

TEST(FormatSettings, TheFullStopUntilTheDesktopLayerSetsOne) {
  // rtl reads no locale itself (the desktop layer sets the user's separator): whatever the
  // process environment names, the separator is the full stop until then.
  const test::SeparatorGuard guard;
  const test::EnvironmentGuard environment{"LC_ALL", "LC_NUMERIC", "LANG"};
  for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8", "C"}) {
    setenv("LC_ALL", locale, 1);
    setenv("LC_NUMERIC", locale, 1);
    setenv("LANG", locale, 1);
    EXPECT_EQ(rtl::DecimalSeparator(), '.') << locale;
    EXPECT_EQ(StrToFloat("0.25"), Extended(0.25)) << locale;
  }
}

}  // namespace
